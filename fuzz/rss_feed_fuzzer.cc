// Reads bytes as a feed page the way a paged feed does, on a blog host or
// not by the first byte, then applies the page and writes each item's text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "src/core/app/dom_loader.h"
#include "src/core/feeds/rss_content_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const std::u16string url = (data[0] & 1) ? u"http://someone.blogspot.com/feeds/posts/default"
                                           : u"http://feeds.example/photos/feed.xml";
  auto document = lumetra::ParseDocumentBytes(std::vector<uint8_t>(data + 1, data + size), false);
  auto feed = std::make_shared<lumetra::RssContentFeed>(url);
  feed->Initialize();
  feed->LoadFromDocument(document, url);
  for (const lumetra::ContentItemPtr& item : feed->GetItems())
    item->WriteMediaRss(u"", u"");
  feed->CloneFeedData();
  return 0;
}
