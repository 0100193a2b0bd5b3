// Reads random pages as the result and album pages of every outside site:
// each site's feed takes the page as one of its pages, and every site
// handler looks at the page and at each image and link on it under the
// site's addresses. No request may go out: each one is refused before it is
// made, and one for anything but a web address aborts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <vector>

#include "src/core/app/dom_loader.h"
#include "src/core/app/http_request.h"
#include "src/core/app/page_element_info.h"
#include "src/core/feeds/web_page.h"
#include "src/core/feeds/web_page_handler.h"
#include "src/ie/thread_queue_ie.h"

namespace {

using lumetra::ContentSources;

constexpr struct {
  uint32_t type;
  const char16_t* url;
} kSitePages[] = {
    {ContentSources::kAolImages, u"http://search.aol.com/aol/image?q=x&gbv=1"},
    {ContentSources::kAolImages, u"http://search.aol.com/aol/imageDetails?query=red%20car"},
    {ContentSources::kAskImages, u"http://www.ask.com/pictures?q=x&jss=0"},
    {ContentSources::kAskImages, u"http://www.ask.com/fr?ftburi=http%3A%2F%2Fwww.ask.com%2Fx"},
    {ContentSources::kAskImages, u"http://www.ask.com/web?q=x"},
    {ContentSources::kBebo, u"http://www.bebo.com/PhotoAlbum.jsp?PhotoAlbumId=5"},
    {ContentSources::kFriendster, u"http://www.friendster.com/photos/55/2"},
    {ContentSources::kFriendster, u"http://www.friendster.com/viewphotos.php?page=3"},
    {ContentSources::kHi5, u"http://www.hi5.com/friend/photos/displayUserAlbum.do?ownerId=5"},
    {ContentSources::kKodak, u"http://www.kodakgallery.com/BrowsePhotos.jsp?collid=7"},
    {ContentSources::kKodak, u"http://www.kodakgallery.com/Slideshow.jsp?collid=7"},
    {ContentSources::kKodak, u"http://www.kodakgallery.com/PhotoView.jsp?photoid=1"},
};

bool NothingGoesOut(const std::u16string& url, const lumetra::LocalReadScope&) {
  if (!lumetra::IsWebUrl(url))
    std::abort();
  return false;
}

void ReadOnApplicationThread(const std::vector<uint8_t>& bytes) {
  lumetra::DomDocumentPtr document = lumetra::ParseDocumentBytes(bytes, true);
  if (!document)
    return;
  lumetra::DomNodeList elements = lumetra::DomDocumentGetElementsByTagName(document, u"img");
  for (const lumetra::DomNodePtr& anchor :
       lumetra::DomDocumentGetElementsByTagName(document, u"a"))
    elements.push_back(anchor);
  for (const auto& site : kSitePages) {
    if (lumetra::ContentFeedPtr feed = lumetra::ContentFeed::Create(site.url, site.type)) {
      feed->LoadFromDocument(document, site.url);
      for (const lumetra::ContentItemPtr& item : feed->GetItems())
        item->WriteMediaRss(u"", u"");
    }

    lumetra::WebPage page(site.url, nullptr, document);
    page.NotifyPageLoaded();
    lumetra::ContentFeedPtr whole;
    lumetra::GetFeedForPage(&page, whole);
    for (const lumetra::DomNodePtr& element : elements) {
      lumetra::PageElementInfo info(element, page.url);
      for (const auto& handler : lumetra::GetPageHandlers()) {
        lumetra::ContentFeedPtr opened;
        lumetra::ContentItemPtr item;
        if (handler->CanHandle(&page, info))
          handler->CreateFeedForElement(&page, info, opened, item);
      }
    }
    page.NotifyPageUnloaded();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lumetra::SetHttpRequestWatchForTesting(&NothingGoesOut);
  const std::vector<uint8_t> bytes(data, data + size);
  std::promise<void> done;
  lumetra::ThreadQueueIE::Instance()->Post([&] {
    ReadOnApplicationThread(bytes);
    done.set_value();
  });
  done.get_future().wait();
  return 0;
}
