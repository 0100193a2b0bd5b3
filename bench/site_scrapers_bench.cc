// Reading one parsed result page of 2,000 results, as a site scraper does on
// the loader's parse thread: the Ask reader (each image's nearest anchor,
// found in one walk over the tree) and the Bebo reader (a pattern on every
// image address, four sizes built per photo). The floor is the bare walk a
// reader cannot do without: every image of the document with its "src" and
// its parent's "href". Rates are results per second.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "src/core/app/dom_loader.h"
#include "src/core/feeds/ask_images_content_feed.h"
#include "src/core/feeds/bebo_content_feed.h"
#include "src/core/feeds/web_page_handler.h"

namespace lumetra {
namespace {

constexpr int kResults = 2000;
constexpr char16_t kAskPage[] = u"http://www.ask.com/pictures?q=x&jss=0";
constexpr char16_t kBeboPage[] = u"http://www.bebo.com/PhotoAlbum.jsp?PhotoAlbumId=5";

using Result = std::string (*)(const std::string& n);

DomDocumentPtr ResultPage(Result result) {
  std::string html = "<html><body><table>";
  for (int i = 0; i < kResults; ++i)
    html += "<tr><td>" + result(std::to_string(i)) + "</td></tr>";
  html += "</table></body></html>";
  return ParseDocumentBytes(std::vector<uint8_t>(html.begin(), html.end()), true);
}

std::string AskResult(const std::string& n) {
  return "<a href=\"/fr?imagesrc=http%3A%2F%2Fi.example%2F" + n +
        ".jpg&amp;desturi=x\"><img src=\"/t/" + n + ".jpg\"></a>";
}

std::string BeboResult(const std::string& n) {
  return "<a href=\"/PhotoView.jsp?PhotoAlbumID=5&amp;PhotoID=" + n +
        "\"><img src=\"http://i3.bebo.com/017/small/" + n + "s.jpg\"></a>";
}

void Report(benchmark::State& state, size_t found) {
  if (found != kResults)
    state.SkipWithError("a result was not read");
  state.SetItemsProcessed(state.iterations() * kResults);
}

void BM_BareImageWalk(benchmark::State& state) {
  DomDocumentPtr document = ResultPage(&BeboResult);
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const DomNodePtr& image : DomDocumentGetElementsByTagName(document, u"img")) {
      std::u16string source = image->GetAttribute(u"src");
      DomNodePtr parent = image->GetParentNode();
      std::u16string link = parent ? parent->GetAttribute(u"href") : std::u16string();
      found += !source.empty() && !link.empty();
      benchmark::DoNotOptimize(link);
    }
  }
  Report(state, found);
}
BENCHMARK(BM_BareImageWalk)->Unit(benchmark::kMillisecond);

template <typename Feed>
void ReadPage(benchmark::State& state,
              Result result,
              const char16_t* page_url) {
  DomDocumentPtr document = ResultPage(result);
  auto feed = std::make_shared<Feed>(page_url);
  size_t found = 0;
  for (auto _ : state) {
    PageResult page = feed->ParsePage(document, page_url);
    found = page.items.size();
    benchmark::DoNotOptimize(page);
  }
  Report(state, found);
}

void BM_AskResultPage(benchmark::State& state) {
  ReadPage<AskImagesContentFeed>(state, &AskResult, kAskPage);
}
BENCHMARK(BM_AskResultPage)->Unit(benchmark::kMillisecond);

void BM_BeboAlbumPage(benchmark::State& state) {
  ReadPage<BeboContentFeed>(state, &BeboResult, kBeboPage);
}
BENCHMARK(BM_BeboAlbumPage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumetra
