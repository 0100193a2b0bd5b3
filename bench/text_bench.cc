// URL parsing and resolution run for every link of every page and feed; the
// raw Xpressive match of the same pattern shows what the wrapper costs.

#include <string>

#include <benchmark/benchmark.h>
#include <boost/xpressive/xpressive_dynamic.hpp>

#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"

namespace {

const std::u16string kLink = u"http://images.example.com/albums/2008/summer/photo_0042.jpg?size=l#top";

void BM_UrlParse(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(lumetra::Url(kLink));
}
BENCHMARK(BM_UrlParse);

void BM_RawXpressiveUrlMatch(benchmark::State& state) {
  using namespace boost::xpressive;
  const sregex re = sregex::compile(
      "^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\\?([^#]*))?(#(.*))?");
  const std::string subject = lumetra::WideToUtf8String(kLink);
  smatch match;
  for (auto _ : state)
    benchmark::DoNotOptimize(regex_match(subject, match, re));
}
BENCHMARK(BM_RawXpressiveUrlMatch);

void BM_ResolveRelativeUrl(benchmark::State& state) {
  for (auto _ : state) {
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
