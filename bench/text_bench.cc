// URL parsing and resolution run for every link of every page and feed. The
// URL pattern is matched three ways side by side: through the program's
// regular expressions (PCRE2 with its limits), by PCRE2 alone (the floor),
// and by the Xpressive engine the program used before.

#include <string>

#include <benchmark/benchmark.h>
#include <boost/xpressive/xpressive_dynamic.hpp>
// Must stand before the include of pcre2.h: it makes the generic names such as pcre2_match mean
// the 8-bit functions, which is why the raw case feeds UTF-8 bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "src/core/app/regex.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/feeds/rss_page_handler.h"

namespace {

const std::u16string kLink = u"http://images.example.com/albums/2008/summer/photo_0042.jpg?size=l#top";

void BM_UrlParse(benchmark::State& state) {
  // The temporary is built and destroyed in each pass, so the time covers both.
  for (auto _ : state)
    benchmark::DoNotOptimize(lumetra::Url(kLink));
}
BENCHMARK(BM_UrlParse);

// For kLink, group 2 is "http", 4 "images.example.com", 5 the path, 7 "size=l" and 9 "top". Each
// part may be missing, so even an empty string matches.
constexpr char kUrlPattern[] = "^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\\?([^#]*))?(#(.*))?";

void BM_UrlRegexProgram(benchmark::State& state) {
  const lumetra::RegexPtr re = lumetra::CompileRegex(lumetra::Utf8ToWideString(kUrlPattern));
  lumetra::RegexMatchResult match;
  for (auto _ : state)
    benchmark::DoNotOptimize(lumetra::RegexMatchWithGroups(re, match, kLink));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UrlRegexProgram);

void BM_UrlRegexRawPcre2(benchmark::State& state) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Anchoring at both ends demands a match of the whole subject, as regex_match does in the
  // Xpressive case.
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kUrlPattern), PCRE2_ZERO_TERMINATED,
                                 PCRE2_ANCHORED | PCRE2_ENDANCHORED, &error, &offset, nullptr);
  // pcre2_match uses the JIT code by itself once it exists; without this step it would run the
  // interpreter.
  pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
  // Sized from the pattern, ten offset pairs for the whole match and nine groups, and reused so
  // that no pass allocates it.
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(re, nullptr);
  // Converted ahead of the loop, so the change from UTF-16 is not in the measured time.
  const std::string subject = lumetra::WideToUtf8String(kLink);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                         subject.size(), 0, 0, data, nullptr));
  }
  state.SetItemsProcessed(state.iterations());
  pcre2_match_data_free(data);
  pcre2_code_free(re);
}
BENCHMARK(BM_UrlRegexRawPcre2);

void BM_UrlRegexXpressiveBefore(benchmark::State& state) {
  using namespace boost::xpressive;
  const sregex re = sregex::compile(kUrlPattern);
  // The match results hold iterators into this string, so it has to outlive them.
  const std::string subject = lumetra::WideToUtf8String(kLink);
  smatch match;
  for (auto _ : state)
    benchmark::DoNotOptimize(regex_match(subject, match, re));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UrlRegexXpressiveBefore);

// A feed marker with a long run of white space inside its value: linear now,
// quadratic in the run with the lazy form of before (same engine).
std::u16string MarkerWithRun(int64_t run) {
  return u"#gallery a" + std::u16string(static_cast<size_t>(run), u' ') + u"b";
}

void MatchMarkers(benchmark::State& state, const std::u16string& pattern) {
  const lumetra::RegexPtr re = lumetra::CompileRegex(pattern);
  const std::u16string text = MarkerWithRun(state.range(0));
  lumetra::RegexMatchResult match;
  for (auto _ : state)
    benchmark::DoNotOptimize(lumetra::RegexMatchWithGroups(re, match, text));
  // Counts one byte per space of the run: a level rate over the three lengths means linear time, a
  // tenfold drop per step quadratic.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_FeedMarkerWithWhiteSpaceRun(benchmark::State& state) {
  MatchMarkers(state, lumetra::kFeedMarkerPattern);
}
BENCHMARK(BM_FeedMarkerWithWhiteSpaceRun)->Arg(200)->Arg(2000)->Arg(20000);

void BM_FeedMarkerLazyFormBefore(benchmark::State& state) {
  // Each space the lazy group takes makes \s* scan the rest of the run again before it fails at
  // the "b": for 200 spaces about 200 + 199 + ... + 1 = 20,100 looks.
  MatchMarkers(state, u"\\s*#([A-Za-z0-9_:.,\\-]+) (.+?)\\s*");
}
BENCHMARK(BM_FeedMarkerLazyFormBefore)->Arg(200)->Arg(2000)->Arg(20000);

void BM_ResolveRelativeUrl(benchmark::State& state) {
  for (auto _ : state) {
    // Under the standard rules this gives /albums/winter/photo_0007.jpg on the same host,
    // exercising both kinds of dot segment.
    benchmark::DoNotOptimize(
        lumetra::ResolveUrl(kLink, u"../../winter/./photo_0007.jpg"));
  }
}
BENCHMARK(BM_ResolveRelativeUrl);

void BM_DecodeHtmlEntities(benchmark::State& state) {
  std::u16string text;
  for (int i = 0; i < 100; ++i)
    text += u"Caf&eacute; &amp; cr&#232;me &#x1F600; &mdash; plain words ";
  for (auto _ : state)
    benchmark::DoNotOptimize(lumetra::DecodeHtmlEntities(text));
  // Input size, at two bytes per UTF-16 unit.
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_DecodeHtmlEntities);

void BM_Sha256Hex(benchmark::State& state) {
  const std::u16string text(4096, u'x');
  for (auto _ : state)
    benchmark::DoNotOptimize(lumetra::Sha256Hex(text));
  state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_Sha256Hex);

}  // namespace
