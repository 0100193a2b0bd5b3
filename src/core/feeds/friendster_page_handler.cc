/*
 * Decides whether an image on one of this site's pages can open a feed, and prepares that feed.
 * CanHandle and CreateFeedForElement apply the same page and image tests. CreateFeedForElement
 * only fills a FeedChoice with an address and an item key; OpenElementFeed does the opening.
 */
#include "src/core/feeds/friendster_page_handler.h"

#include <optional>

#include "src/core/app/page_element_info.h"
#include "src/core/feeds/friendster_content_feed.h"
#include "src/core/feeds/site_content_feed.h"
#include "src/core/feeds/web_page.h"

namespace lumetra {

namespace {

RegexPtr ProfilePattern() {
  static SitePattern* pattern = new SitePattern;
  // The host goes in as configured; its dots match any character.
  return pattern->Get(u".*" +
                      GetSiteSetting(kFriendsterProfileHostKey, kDefaultFriendsterProfileHost) +
                      u"/(\\d+)");
}

}  // namespace

FriendsterPageHandler::FriendsterPageHandler()
    : SitePageHandler(ContentSources::kFriendster, u"friendster") {}

std::u16string GetFriendsterMemberNumber(const std::u16string& link) {
  RegexMatchResult match;
  std::u16string number;
  if (RegexMatchWithGroups(ProfilePattern(), match, link))
    match.GetGroup(1, number);
  return number;
}

bool FriendsterPageHandler::CanHandle(WebPage*, const PageElementInfo& element) {
  return IsSitePage(element.page_url) &&
         (IsFriendsterPhotoImage(element) || IsFriendsterProfileImage(element));
}

bool FriendsterPageHandler::CreateFeedForElement(WebPage* page,
                                                 const PageElementInfo& element,
                                                 ContentFeedPtr& feed,
                                                 ContentItemPtr& item) {
  if (!page || !IsSitePage(element.page_url))
    return false;
  FeedChoice choice;
  if (IsFriendsterPhotoImage(element)) {
    choice.feedUrl = page->url;
    choice.fromThisPage = true;
  } else if (!feed && IsFriendsterProfileImage(element)) {
    // Reached only when the caller brought no feed. A profile link ending in "/12345" gives the
    // photos address followed by "12345/0"; a link without a number ends the attempt before
    // anything is opened.
    std::u16string member = GetFriendsterMemberNumber(element.link);
    if (member.empty())
      return false;
    choice.feedUrl = GetSiteSetting(kFriendsterPhotosAddressKey, kDefaultFriendsterPhotosAddress) +
                     member + u"/0";
  }
  // Without a photo key the item key is empty, and the chosen address is still passed on.
  choice.itemKey = GetFriendsterPhotoKey(element).value_or(std::u16string());
  return OpenElementFeed(page, choice, feed, item);
}

}  // namespace lumetra
