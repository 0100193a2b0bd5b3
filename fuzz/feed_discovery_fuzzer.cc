// Runs random pages (links, markers, base elements, images) through the page
// handlers as a page from the web and as a local page reached from the web,
// asks for every feed they offer, and checks that no request for anything
// but a web address is ever started: every request is seen before it is made
// (and refused, so nothing goes out).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "src/core/app/dom_loader.h"
#include "src/core/app/http_request.h"
#include "src/core/app/page_element_info.h"
#include "src/core/feeds/web_page.h"
#include "src/core/feeds/web_page_handler.h"
#include "src/ie/thread_queue_ie.h"

namespace {

bool OnlyTheWeb(const std::u16string& url, const lumetra::LocalReadScope& local) {
  if (!lumetra::IsWebUrl(url) || local.AllowsAny())
    std::abort();
  return false;
}

// The pages and handlers live on the application thread, as in the browser.
void VisitOnApplicationThread(const std::vector<uint8_t>& bytes) {
  auto document = lumetra::ParseDocumentBytes(bytes, true);
  for (const char16_t* url : {u"http://site.example/photos/page.html", u"file:///tmp/page.html"}) {
    lumetra::WebPage page(url, nullptr, document);
    page.NotifyPageLoaded();
    page.NotifyPageReady();
    std::vector<lumetra::ContentFeedPtr> feeds = page.feeds;
    lumetra::ContentFeedPtr whole;
    if (lumetra::GetFeedForPage(&page, whole))
      feeds.push_back(whole);
    for (const lumetra::DomNodePtr& image :
         lumetra::DomDocumentGetElementsByTagName(document, u"img")) {
      lumetra::ContentFeedPtr feed;
      lumetra::ContentItemPtr item;
      if (lumetra::CreateFeedForElement(&page, lumetra::PageElementInfo(image, page.url), feed,
                                        item))
        feeds.push_back(feed);
    }
    for (const lumetra::ContentFeedPtr& feed : feeds) {
      if (feed)
        feed->RequestRange({-10, 10});
    }
    page.NotifyPageUnloaded();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lumetra::SetHttpRequestWatchForTesting(&OnlyTheWeb);
  const std::vector<uint8_t> bytes(data, data + size);
  std::promise<void> done;
  lumetra::ThreadQueueIE::Instance()->Post([&] {
    VisitOnApplicationThread(bytes);
    done.set_value();
  });
  done.get_future().wait();
  return 0;
}
