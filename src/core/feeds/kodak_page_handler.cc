/*
 * Decides which images on the gallery's pages can open a feed and which album address that feed
 * gets. CanHandle answers for an element alone; CreateFeedForElement repeats the page checks,
 * fills a FeedChoice and leaves the opening to OpenElementFeed.
 */
#include "src/core/feeds/kodak_page_handler.h"

#include <optional>

#include "src/core/app/page_element_info.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/kodak_content_feed.h"
#include "src/core/feeds/web_page.h"

namespace lumetra {

namespace {

// The album of the viewed photo: the first breadcrumb that leads to one.
std::u16string FindBreadcrumbAlbum(WebPage* page, const PageElementInfo& element) {
  DomNodePtr breadcrumbs = DomDocumentGetElementById(page->document, u"breadcrumbs");
  if (!breadcrumbs)
    return {};
  DomNodeList links;
  breadcrumbs->GetElementsByTagName(u"a", links);
  for (const DomNodePtr& link : links) {
    // Relative links are resolved against the shown page first, so the album address can be used
    // as a feed URL as it is.
    std::u16string album = ResolveUrl(element.GetPageUrlText(), link->GetAttribute(u"href"));
    if (ContainsNoCase(album, u"BrowsePhotos.jsp?"))
      return album;
  }
  return {};
}

}  // namespace

KodakPageHandler::KodakPageHandler() : SitePageHandler(ContentSources::kKodak, u"kodakgallery") {}

bool KodakPageHandler::CanHandle(WebPage*, const PageElementInfo& element) {
  return IsSitePage(element.page_url) && !IsKodakExcludedPage(element) &&
         (IsKodakAlbumThumbnail(element) || IsKodakAlbumLink(element));
}

bool KodakPageHandler::CreateFeedForElement(WebPage* page,
                                            const PageElementInfo& element,
                                            ContentFeedPtr& feed,
                                            ContentItemPtr& item) {
  if (!page || !IsSitePage(element.page_url) || IsKodakExcludedPage(element))
    return false;
  FeedChoice choice;
  // The order matters. An album link wins on whatever page it stands, and the photo view test
  // comes before the thumbnail test, because otherwise a thumbnail there would open the view page
  // itself as the album.
  if (IsKodakAlbumLink(element)) {
    choice.feedUrl = element.link;
  } else if (IsKodakPhotoViewPage(element)) {
    choice.feedUrl = FindBreadcrumbAlbum(page, element);
  } else if (IsKodakAlbumThumbnail(element)) {
    choice.feedUrl = page->url;
    choice.fromThisPage = true;
  }
  // The same key that KodakContentFeed stores as guid; it is empty when the source has no ".jpg".
  choice.itemKey = GetKodakImageKey(element.source).value_or(std::u16string());
  return OpenElementFeed(page, choice, feed, item);
}

}  // namespace lumetra
