/*
 * Maps a photo, an album image or a profile picture of this site to a feed address and an item
 * key, which OpenElementFeed then opens. The image tests and the number and key readers come from
 * the feed's own file, so handler and feed agree on what a photo is.
 */
#include "src/core/feeds/hi5_page_handler.h"

#include <optional>

#include "src/core/app/page_element_info.h"
#include "src/core/feeds/hi5_content_feed.h"
#include "src/core/feeds/site_content_feed.h"
#include "src/core/feeds/web_page.h"

namespace lumetra {

Hi5PageHandler::Hi5PageHandler() : SitePageHandler(ContentSources::kHi5, u"hi5") {}

bool Hi5PageHandler::CanHandle(WebPage*, const PageElementInfo& element) {
  return IsSitePage(element.page_url) &&
         (IsHi5PhotoLink(element) || IsHi5AlbumLink(element) || IsHi5ProfileImage(element));
}

bool Hi5PageHandler::CreateFeedForElement(WebPage* page,
                                          const PageElementInfo& element,
                                          ContentFeedPtr& feed,
                                          ContentItemPtr& item) {
  if (!page || !IsSitePage(element.page_url))
    return false;
  FeedChoice choice;
  if (IsHi5PhotoLink(element)) {
    choice.feedUrl = page->url;
    choice.fromThisPage = true;
  }
  if (IsHi5AlbumLink(element)) {
    choice.feedUrl = element.link;
  } else if (IsHi5ProfileImage(element)) {
    std::u16string member = GetHi5MemberNumber(element.link);
    if (member.empty())
      return false;
    // The album list is addressed by member number: a link with "/friend/777-" gives an address on
    // the configured host ending in "ownerId=777".
    choice.feedUrl = u"http://" + GetSiteSetting(kHi5AlbumHostKey, kDefaultHi5AlbumHost) +
                     u"/friend/photos/displayUserAlbum.do?ownerId=" + member;
  }
  choice.itemKey = GetHi5PhotoKey(element.source).value_or(std::u16string());
  return OpenElementFeed(page, choice, feed, item);
}

}  // namespace lumetra
