/*
 * Turns a photo album page into feed items and finds the addresses of its neighbouring pages.
 * ParsePage first goes through the images, reduces each photo's address to a key without its size
 * letter, and builds the other sizes' addresses from that key. It then goes through the anchors
 * and passes each paging link to CheckFriendsterPagingLink, which compares page numbers and drops
 * links that lead the wrong way. The compiled patterns are shared by all calls and are never
 * freed.
 */
#include "src/core/feeds/friendster_content_feed.h"

#include <charconv>

#include "src/core/app/page_element_info.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

namespace {

constexpr char16_t kPhotosFolder[] = u"/photos/";

// The group is lazy so that the size letter stays out of it: "/photos/12m.jpg" and
// "/photos/12.jpg" both give "/photos/12". A greedy group would keep the "m".
const RegexPtr& KeyPattern() {
  // The dot before "jpg" is any character, as the site's old pages need.
  static const RegexPtr* pattern = new RegexPtr(CompileRegex(u"(.*?)[stml]?.jpg"));
  return *pattern;
}

// Group 1 is the page: "/photos/77/3" gives "3", while "/photos/77" matches with the group unset.
const RegexPtr& AlbumPattern() {
  static const RegexPtr* pattern = new RegexPtr(CompileRegex(u"(?:.*/photos/\\d+)(?:/(\\d+))?$"));
  return *pattern;
}

// Group 1 is the number after "page=" in the query of a ".php" address; the address matches
// without it too.
const RegexPtr& ScriptPattern() {
  static const RegexPtr* pattern =
      new RegexPtr(CompileRegex(u".*/.*\\.php\\?(?:.*?page=(\\d+))?.*"));
  return *pattern;
}

// kNone is an address of neither form, and kTooLarge one whose number does not fit in 32 bits.
enum class PageNumber { kNone, kTooLarge, kFound };

// The page number of an album or script address (0 when it names none).
PageNumber ReadPageNumber(const std::u16string& url, int32_t& number) {
  RegexMatchResult match;
  if (!RegexMatchWithGroups(AlbumPattern(), match, url) &&
      !RegexMatchWithGroups(ScriptPattern(), match, url))
    return PageNumber::kNone;
  std::u16string digits;
  number = 0;
  // An address of a known form without a number counts as page 0, so a link from "/photos/77" to
  // "/photos/77/1" leads onward.
  if (!match.GetGroup(1, digits) || digits.empty())
    return PageNumber::kFound;
  std::string text = WideToUtf8String(digits);
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The digits can fail only by range: 3000000000 is above 2147483647 and gives kTooLarge.
  if (status != std::errc() || end != text.data() + text.size())
    return PageNumber::kTooLarge;
  return PageNumber::kFound;
}

}  // namespace

FriendsterContentFeed::FriendsterContentFeed(const std::u16string& feed_url)
    : SiteContentFeed(feed_url, ContentSources::kFriendster, "site.friendster") {}

bool IsFriendsterPhotoImage(const PageElementInfo& element) {
  return EqualsNoCase(element.tag_name, u"img") && ContainsNoCase(element.source, kPhotosFolder) &&
         ContainsNoCase(element.link, kPhotosFolder);
}

bool IsFriendsterProfileImage(const PageElementInfo& element) {
  std::u16string prefix =
      GetSiteSetting(kFriendsterProfilePrefixKey, kDefaultFriendsterProfilePrefix);
  // An empty prefix setting matches no picture at all, rather than every link.
  return EqualsNoCase(element.tag_name, u"img") && ContainsNoCase(element.source, kPhotosFolder) &&
         !prefix.empty() && ContainsNoCase(element.link, prefix);
}

std::optional<std::u16string> GetFriendsterPhotoKey(const PageElementInfo& element) {
  RegexMatchResult match;
  std::u16string key;
  if (!RegexMatchWithGroups(KeyPattern(), match, element.source))
    return std::nullopt;
  match.GetGroup(1, key);
  return key;
}

std::u16string CheckFriendsterPagingLink(const std::u16string& link,
                                         const std::u16string& page_url,
                                         PagingDirection direction) {
  int32_t page_number = 0;
  int32_t link_number = 0;
  PageNumber page = ReadPageNumber(page_url, page_number);
  // Without a number on both sides there is no order to check, so the link passes unchanged. This
  // also holds for an unnumbered link on a page whose number is too large.
  if (page == PageNumber::kNone)
    return link;
  PageNumber linked = ReadPageNumber(link, link_number);
  if (linked == PageNumber::kNone)
    return link;
  // Numbers that cannot be read cannot be compared; dropping the link ends the walk instead of
  // risking a circle.
  if (page == PageNumber::kTooLarge || linked == PageNumber::kTooLarge)
    return {};
  // Strict comparisons: from page 3, next accepts 4 and previous accepts 2, and a link to page 3
  // itself is dropped either way.
  bool onward =
      direction == PagingDirection::kNext ? link_number > page_number : link_number < page_number;
  return onward ? link : std::u16string();
}

PageResult FriendsterContentFeed::ParsePage(const DomDocumentPtr& document,
                                            const std::u16string& page_url) {
  PageResult page;
  page.parseResult = true;
  std::u16string base = Url(page_url).GetSchemeAndAuthority();
  for (const DomNodePtr& image : DomDocumentGetElementsByTagName(document, u"img")) {
    // Ends only the image loop; the paging links below are still read on a full page.
    if (PageFull(page))
      break;
    PageElementInfo element(image, page_url);
    if (!IsFriendsterPhotoImage(element))
      continue;
    std::optional<std::u16string> key = GetFriendsterPhotoKey(element);
    if (!key)
      continue;
    std::u16string photo = ResolveUrl(base, *key);
    ContentItemPtr item = NewItem();
    // The key has no size letter, so the guid is the same whichever size the page shows.
    item->guid = *key;
    if (element.anchor)
      item->title = element.anchor->GetAttribute(u"title");
    item->link = element.link;
    // Built from the key, not found on the page: a source ending in "12m.jpg" gives "12m.jpg",
    // "12s.jpg" and "12t.jpg" here, and "12.jpg" as the primary content below. The order matters,
    // as both lists are kept best first.
    item->thumbnails = {Media(photo + u"m.jpg"), Media(photo + u"s.jpg"), Media(photo + u"t.jpg")};
    item->contents = {Media(photo + u".jpg"), Media(photo + u"l.jpg"), Media(photo + u"m.jpg")};
    KeepItem(page, item);
  }
  // A later anchor with the same text decides, also when it leads nowhere.
  for (const DomNodePtr& anchor : DomDocumentGetElementsByTagName(document, u"a")) {
    // The whole text must match, so an anchor with further words beside "next >" is not a paging
    // link.
    std::u16string text = anchor->GetText();
    if (EqualsNoCase(text, u"next >"))
      page.nextPageUrl = CheckFriendsterPagingLink(ResolveUrl(base, anchor->GetAttribute(u"href")),
                                                   page_url, PagingDirection::kNext);
    else if (EqualsNoCase(text, u"< prev"))
      page.previousPageUrl = CheckFriendsterPagingLink(
          ResolveUrl(base, anchor->GetAttribute(u"href")), page_url, PagingDirection::kPrevious);
  }
  return page;
}

}  // namespace lumetra
