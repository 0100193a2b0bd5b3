/*
 * Recognises the site's photo images by their address and derives the other sizes from it.
 * MatchBeboImageUrl splits an address into base, size folder and photo id; the link tests combine
 * that with keys in the element's link, and ParsePage builds an item from the parts of each photo
 * it accepts.
 */
#include "src/core/feeds/bebo_content_feed.h"

#include "src/core/app/page_element_info.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

namespace {

// "PhotoAlbumID" does not contain "PhotoID", so an album link does not pass for a photo link in
// the substring tests.
constexpr char16_t kAlbumKey[] = u"PhotoAlbumID";
constexpr char16_t kPhotoKey[] = u"PhotoID";
constexpr char16_t kProfilePage[] = u"Profile.jsp";

// The label is read from the settings on every call and escaped, so that a dot in it stands for
// itself. "medium" coming before "mediuml" does no harm, as a slash must follow the folder name.
RegexPtr ImagePattern() {
  static SitePattern* pattern = new SitePattern;
  std::u16string label =
      RegexEscape(GetSiteSetting(kBeboImageHostLabelKey, kDefaultBeboImageHostLabel));
  // Group 1 is as short as it can be, so it ends before the first size
  // folder; group 4 takes the whole run of letters before ".jpg".
  return pattern->Get(u"(http://i\\d+\\." + label +
                      u"\\.[[:alpha:]]+/.*?)/(small|medium|mediuml|large)/(.*?)([[:alpha:]]+)"
                      u"\\.jpg");
}

bool IsPhotoPage(const std::u16string& link) {
  return ContainsNoCase(link, kAlbumKey) && ContainsNoCase(link, kPhotoKey);
}

}  // namespace

BeboContentFeed::BeboContentFeed(const std::u16string& feed_url)
    : SiteContentFeed(feed_url, ContentSources::kBebo, "site.bebo") {}

// An address ending in "/small/123s.jpg" gives size "small" and id "123". The size letters, here
// "s", are left out of the result because they change with the folder.
std::optional<BeboImageUrl> MatchBeboImageUrl(const std::u16string& url) {
  RegexMatchResult match;
  if (!RegexMatchWithGroups(ImagePattern(), match, url))
    return std::nullopt;
  BeboImageUrl parts;
  match.GetGroup(1, parts.base);
  match.GetGroup(2, parts.size);
  match.GetGroup(3, parts.photoId);
  return parts;
}

bool IsBeboPhotoLink(const PageElementInfo& element) {
  return MatchBeboImageUrl(element.source) && IsPhotoPage(element.link);
}

// Excludes what IsBeboPhotoLink accepts. IsBeboProfileLink does not look at the keys, so it can
// overlap with either.
bool IsBeboAlbumLink(const PageElementInfo& element) {
  return MatchBeboImageUrl(element.source) && ContainsNoCase(element.link, kAlbumKey) &&
         !ContainsNoCase(element.link, kPhotoKey);
}

bool IsBeboProfileLink(const PageElementInfo& element) {
  return MatchBeboImageUrl(element.source) && ContainsNoCase(element.link, kProfilePage);
}

std::optional<std::u16string> GetBeboPhotoId(const PageElementInfo& element) {
  std::optional<BeboImageUrl> parts = MatchBeboImageUrl(element.source);
  if (!parts)
    return std::nullopt;
  return parts->photoId;
}

PageResult BeboContentFeed::ParsePage(const DomDocumentPtr& document,
                                      const std::u16string& page_url) {
  PageResult page;
  page.parseResult = true;
  for (const DomNodePtr& image : DomDocumentGetElementsByTagName(document, u"img")) {
    if (PageFull(page))
      break;
    // Supplies the image's source and its link in the same form the link tests take.
    PageElementInfo element(image, page_url);
    std::optional<BeboImageUrl> parts = MatchBeboImageUrl(element.source);
    if (!parts || !IsPhotoPage(element.link))
      continue;
    const std::u16string& base = parts->base;
    const std::u16string& id = parts->photoId;
    // All sizes are built from base and id, whichever one the page shows: id "123" gives
    // "123m.jpg", "123s.jpg", "123l.jpg" and "123ml.jpg", each in its own folder. Letters and
    // folder must change together.
    std::u16string medium = base + u"/medium/" + id + u"m.jpg";
    ContentItemPtr item = NewItem();
    // The id without its size letters, so the same photo has one guid at every size.
    item->guid = id;
    item->link = element.link;
    item->thumbnails = {Media(medium), Media(base + u"/small/" + id + u"s.jpg")};
    // Listed from the large picture down; the medium one also stands first among the thumbnails.
    item->contents = {Media(base + u"/large/" + id + u"l.jpg"),
                      Media(base + u"/mediuml/" + id + u"ml.jpg"), Media(medium)};
    KeepItem(page, item);
  }
  // No neighbouring page addresses are set, so the result carries items only.
  return page;
}

}  // namespace lumetra
