// The hover question of feed discovery: whether the image under the pointer
// belongs to a discovered feed, asked of a live gallery page whose feed's
// first page has been recorded. It runs on every pointer move, so it should
// stay far below a frame. The page's feed really starts loading, and its
// answer comes on the application thread, so the benchmark runs there.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/browser/page.h"
#include "src/core/app/page_element_info.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/rss_content_feed.h"
#include "src/core/feeds/rss_page_handler.h"
#include "src/core/feeds/web_page.h"
#include "src/ie/dom_document_ie.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

constexpr char kPageUrl[] = "http://127.0.0.1/gallery.html";

std::string GalleryPage(int items) {
  std::string html =
      "<html><head><link rel='alternate' type='application/rss+xml' href='/feed.xml'></head>"
      "<body>";
  for (int i = 0; i < items; ++i) {
    const std::string n = std::to_string(i);
    html += "<div><a href='/photo/" + n + "'><img id='i" + n + "' src='/thumbs/" + n +
            ".jpg'></a></div>";
  }
  return html + "</body></html>";
}

void HoverOverDiscoveredImage(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  auto live = ovp::Page::FromMarkup(GalleryPage(items), kPageUrl);
  WebPage page(Utf8ToWideString(kPageUrl), nullptr,
               std::make_shared<DomDocumentIE>(live->document_object(), nullptr));
  RssPageHandler handler;
  handler.pageLoaded(&page);
  if (page.feeds.size() != 1) {
    state.SkipWithError("the feed link was not found");
    return;
  }
  // The feed's first page, answered by hand as its reader would.
  ContentFeedPtr feed = page.feeds[0];
  for (int i = 0; i < items; ++i) {
    auto item = std::make_shared<ContentItem>(feed);
    const std::u16string n = Utf8ToWideString(std::to_string(i));
    item->guid = u"photo-" + n;
    item->link = u"http://127.0.0.1/other/" + n;
    MediaContent thumbnail;
    thumbnail.url = u"http://127.0.0.1/thumbs/" + n + u".jpg";
    item->thumbnails.push_back(thumbnail);
    feed->AddItem(feed->GetUrl(), item, true);
  }
  feed->feedChanged(feed);

  std::vector<PageElementInfo> elements;
  for (int i = 0; i < items; i += std::max(1, items / 16))
    elements.emplace_back(page.document->GetElementById(Utf8ToWideString("i" + std::to_string(i))),
                          page.url);
  size_t next = 0;
  int64_t accepted = 0;
  for (auto _ : state) {
    accepted += handler.CanHandle(&page, elements[next]);
    next = (next + 1) % elements.size();
  }
  if (accepted != state.iterations())
    state.SkipWithError("an image of the feed was not recognised");
  handler.pageUnloaded(&page);
}

void BM_HoverOverDiscoveredImage(benchmark::State& state) {
  ovtest::RunOnAppThread([&] { HoverOverDiscoveredImage(state); });
}
BENCHMARK(BM_HoverOverDiscoveredImage)->Arg(50)->Arg(1000)->UseRealTime();

}  // namespace
}  // namespace lumetra
