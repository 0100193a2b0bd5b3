/*
 * Reads the photos of a gallery page into feed items and supplies the element tests that the page
 * handler uses to decide what it can open. ParsePage chooses one test by the kind of page, reduces
 * each image address to its key, and builds the addresses of the other sizes from that key. The
 * key is also the item's guid, which ties an image clicked on a page to its item in the feed.
 */
#include "src/core/feeds/kodak_content_feed.h"

#include "src/core/app/page_element_info.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

namespace {

constexpr char16_t kPhotoPath[] = u"/photos";
constexpr char16_t kAlbumLink[] = u"/BrowsePhotos.jsp?";
constexpr char16_t kSlideshowPage[] = u"/Slideshow.jsp";
constexpr char16_t kPhotoViewPage[] = u"/PhotoView.jsp";
constexpr char16_t kSlideshowPhotoId[] = u"well_img_";
constexpr char16_t kScriptLink[] = u"javascript:";

constexpr const char16_t* kExcludedPages[] = {
    u"/GiftStoreDetail.jsp", u"/ViewCart.jsp",     u"/PPSavedProjects.jsp", u"/ViewOrder.jsp",
    u"/SendPhotosTo.jsp",    u"/OrderAlbums.jsp",  u"/OrderPhotos.jsp",     u"/PPSelectAlbums.jsp",
    u"/PPSelectPhotos.jsp",  u"/SelectPhotos.jsp", u"/Slideshow.jsp",
};

const RegexPtr& KeyPattern() {
  // The first group is lazy, so it stops before a size suffix if there is one: "/photos/12_SM.jpg"
  // and "/photos/12.jpg" both give "/photos/12". Whatever follows "jpg", such as a query, is left
  // out of the key.
  static const RegexPtr* pattern = new RegexPtr(CompileRegex(u"(.*?)(?:(_SM|_BG|_ALB))?.jpg.*"));
  return *pattern;
}

bool IsImageHostImage(const PageElementInfo& element) {
  // With an empty prefix setting no image counts as the site's; without that check an empty text
  // would be found in every source.
  std::u16string prefix = GetSiteSetting(kKodakImageHostPrefixKey, kDefaultKodakImageHostPrefix);
  return EqualsNoCase(element.tag_name, u"img") && !prefix.empty() &&
         ContainsNoCase(element.source, prefix);
}

bool IsSlideshowPage(const Url& page_url) {
  return StartsWithNoCase(page_url.path(), kSlideshowPage);
}

}  // namespace

KodakContentFeed::KodakContentFeed(const std::u16string& feed_url)
    : SiteContentFeed(feed_url, ContentSources::kKodak, "site.kodak") {}

bool IsKodakAlbumThumbnail(const PageElementInfo& element) {
  return IsImageHostImage(element) && ContainsNoCase(element.source, kPhotoPath);
}

// The source need not lie under "/photos" here; the image host and the link decide.
bool IsKodakAlbumLink(const PageElementInfo& element) {
  return IsImageHostImage(element) && ContainsNoCase(element.link, kAlbumLink);
}

bool IsKodakSlideshowPhoto(const PageElementInfo& element) {
  // The node is tested before its attributes are read, so an element without a node is simply no
  // photo.
  return IsSlideshowPage(element.page_url) && EqualsNoCase(element.tag_name, u"img") &&
         ContainsNoCase(element.source, kPhotoPath) && element.node &&
         element.node->HasAttribute(u"id") &&
         StartsWithNoCase(element.node->GetAttribute(u"id"), kSlideshowPhotoId);
}

bool IsKodakPhotoViewPage(const PageElementInfo& element) {
  return ContainsNoCase(element.page_url.path(), kPhotoViewPage);
}

bool IsKodakExcludedPage(const PageElementInfo& element) {
  // The leading slash keeps similar names apart: "/SelectPhotos.jsp" does not occur in
  // "/PPSelectPhotos.jsp", which is why both are listed.
  for (const char16_t* excluded : kExcludedPages) {
    if (ContainsNoCase(element.page_url.path(), excluded))
      return true;
  }
  return false;
}

std::optional<std::u16string> GetKodakImageKey(const std::u16string& source) {
  RegexMatchResult match;
  std::u16string key;
  if (!RegexMatchWithGroups(KeyPattern(), match, source))
    return std::nullopt;
  match.GetGroup(1, key);
  return key;
}

PageResult KodakContentFeed::ParsePage(const DomDocumentPtr& document,
                                       const std::u16string& page_url) {
  PageResult page;
  // Set before the loop, so a page without photos still counts as read.
  page.parseResult = true;
  bool slideshow = IsSlideshowPage(Url(page_url));
  for (const DomNodePtr& image : DomDocumentGetElementsByTagName(document, u"img")) {
    if (PageFull(page))
      break;
    PageElementInfo element(image, page_url);
    // Just one test applies per page: a slideshow photo is known by its id and need not come from
    // the image host.
    if (slideshow ? !IsKodakSlideshowPhoto(element) : !IsKodakAlbumThumbnail(element))
      continue;
    std::optional<std::u16string> key = GetKodakImageKey(element.source);
    if (!key)
      continue;
    ContentItemPtr item = NewItem();
    item->guid = *key;
    item->title = image->GetAttribute(u"alt");
    // A script link opens nothing; the photo's page is the shown one.
    item->link = ContainsNoCase(element.link, kScriptLink) ? page_url : element.link;
    // Any shown size leads to the same addresses: a key ending in "/12" gives "/12_ALB.jpg",
    // "/12_SM.jpg" and "/12_BG.jpg", with the larger picture first in each list.
    item->thumbnails = {Media(*key + u"_ALB.jpg"), Media(*key + u"_SM.jpg")};
    item->contents = {Media(*key + u"_BG.jpg"), Media(*key + u"_ALB.jpg")};
    KeepItem(page, item);
  }
  return page;
}

}  // namespace lumetra
