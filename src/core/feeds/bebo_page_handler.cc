/*
 * Turns a clicked element on a Bebo page into a feed. CanHandle tells whether the element is one
 * of three kinds of thumbnail link, and CreateFeedForElement repeats the page check, picks the
 * feed address by kind and hands the choice to OpenElementFeed. The photo kind is tested first and
 * is the only one that reuses the shown page instead of another address.
 */
#include "src/core/feeds/bebo_page_handler.h"

#include <map>
#include <optional>

#include "src/core/app/page_element_info.h"
#include "src/core/feeds/bebo_content_feed.h"
#include "src/core/feeds/web_page.h"

namespace lumetra {

BeboPageHandler::BeboPageHandler() : SitePageHandler(ContentSources::kBebo, u"bebo") {}

bool BeboPageHandler::CanHandle(WebPage*, const PageElementInfo& element) {
  return IsSitePage(element.page_url) &&
         (IsBeboPhotoLink(element) || IsBeboAlbumLink(element) || IsBeboProfileLink(element));
}

bool BeboPageHandler::CreateFeedForElement(WebPage* page,
                                           const PageElementInfo& element,
                                           ContentFeedPtr& feed,
                                           ContentItemPtr& item) {
  if (!page || !IsSitePage(element.page_url))
    return false;
  FeedChoice choice;
  if (IsBeboPhotoLink(element)) {
    choice.feedUrl = page->url;
    choice.fromThisPage = true;
  } else if (IsBeboAlbumLink(element)) {
    choice.feedUrl = element.link;
  } else if (IsBeboProfileLink(element)) {
    // The query is looked up by the lower-case name, while the built address spells it MemberID. A
    // value of 42 gives /PhotoAlbums.jsp?ProfilePhoto=Y&MemberID=42, and a link without the value
    // opens nothing.
    std::map<std::u16string, std::u16string> query = QueryOf(element.link);
    auto member = query.find(u"memberid");
    if (member == query.end())
      return false;
    // The member's profile photo albums, on the link's own scheme and host.
    choice.feedUrl =
        ResolveUrl(element.link, u"/PhotoAlbums.jsp?ProfilePhoto=Y&MemberID=" + member->second);
  }
  // An element whose thumbnail yields no photo id leaves the key empty.
  choice.itemKey = GetBeboPhotoId(element).value_or(std::u16string());
  return OpenElementFeed(page, choice, feed, item);
}

}  // namespace lumetra
