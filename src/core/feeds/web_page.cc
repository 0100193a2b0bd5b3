#include "src/core/feeds/web_page.h"

#include <algorithm>

#include "src/core/app/string_utils.h"

namespace lumetra {

WebPage::WebPage(const std::u16string& url, Delegate* delegate, DomDocumentPtr document)
    : url(url), document(std::move(document)), delegate(delegate) {
  if (delegate)
    delegate->LaunchableChanged(this);
}

WebPage::~WebPage() = default;

ContentFeedPtr WebPage::FindFeed(const std::u16string& feed_url) const {
  for (const ContentFeedPtr& feed : feeds) {
    if (CompareNoCase(feed->GetUrl().c_str(), feed_url.c_str()) == 0)
      return feed;
  }
  return nullptr;
}

void WebPage::AddFeed(const ContentFeedPtr& feed) {
  if (feed && std::find(feeds.begin(), feeds.end(), feed) == feeds.end())
    feeds.push_back(feed);
}

}  // namespace lumetra
