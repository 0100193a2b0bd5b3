/*
 * Turns the linked photo images of a page into feed items, and holds the link and address tests
 * that the page handler shares. ParsePage walks the images in document order, keeps those linked
 * to a photo page and derives each size's address from the one source the page shows. The patterns
 * live in function statics that are built on first use.
 */
#include "src/core/feeds/hi5_content_feed.h"

#include "src/core/app/page_element_info.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

namespace {

const RegexPtr& ProfilePattern() {
  static const RegexPtr* pattern = new RegexPtr(CompileRegex(u".*/friend/(\\d+)-.*"));
  return *pattern;
}

// Group 1 is the run of digits after a slash: ".../4821.img.small.jpg" gives 4821.
const RegexPtr& KeyPattern() {
  static const RegexPtr* pattern = new RegexPtr(CompileRegex(u".*/(\\d+)([\\w\\.]+.jpg)"));
  return *pattern;
}

// Group 1 reaches up to ".img", group 2 is the size word with its dots. Replacing
// ".../4821.img.small.jpg" with "$1.medium.jpg" gives ".../4821.img.medium.jpg".
const RegexPtr& SizePattern() {
  static const RegexPtr* pattern =
      new RegexPtr(CompileRegex(u"(.*/\\d+\\.img)?(\\.thumb\\.|\\.small\\.|\\.medium\\.|\\.)jpg"));
  return *pattern;
}

bool IsImage(const PageElementInfo& element) {
  return EqualsNoCase(element.tag_name, u"img");
}

}  // namespace

Hi5ContentFeed::Hi5ContentFeed(const std::u16string& feed_url)
    : SiteContentFeed(feed_url, ContentSources::kHi5, "site.hi5") {}

bool IsHi5PhotoLink(const PageElementInfo& element) {
  return IsImage(element) && ContainsNoCase(element.link, u"displayPhotoUser");
}

bool IsHi5AlbumLink(const PageElementInfo& element) {
  return IsImage(element) && ContainsNoCase(element.link, u"displayUserAlbum");
}

bool IsHi5ProfileImage(const PageElementInfo& element) {
  return IsImage(element) && RegexMatches(ProfilePattern(), element.link) &&
         EndsWith(element.link, u"--Profile-html");
}

std::optional<std::u16string> GetHi5PhotoKey(const std::u16string& source) {
  RegexMatchResult match;
  std::u16string key;
  if (!RegexMatchWithGroups(KeyPattern(), match, source) || !match.GetGroup(1, key))
    return std::nullopt;
  return key;
}

std::u16string GetHi5PhotoVariant(const std::u16string& source, const std::u16string& format) {
  return RegexReplace(SizePattern(), source, format);
}

std::u16string GetHi5MemberNumber(const std::u16string& link) {
  RegexMatchResult match;
  std::u16string number;
  if (RegexMatchWithGroups(ProfilePattern(), match, link))
    match.GetGroup(1, number);
  return number;
}

PageResult Hi5ContentFeed::ParsePage(const DomDocumentPtr& document,
                                     const std::u16string& page_url) {
  PageResult page;
  page.parseResult = true;
  for (const DomNodePtr& image : DomDocumentGetElementsByTagName(document, u"img")) {
    if (PageFull(page))
      break;
    PageElementInfo element(image, page_url);
    if (!IsHi5PhotoLink(element))
      continue;
    std::optional<std::u16string> key = GetHi5PhotoKey(element.source);
    if (!key)
      continue;
    const std::u16string& source = element.source;
    std::u16string medium = GetHi5PhotoVariant(source, u"$1.medium.jpg");
    ContentItemPtr item = NewItem();
    // Hi5PageHandler takes its item key from the same function, so both name a photo alike
    // whichever size the page shows.
    item->guid = *key;
    item->link = element.link;
    // Thumbnails run from medium down to the smallest; the contents start with the full size and
    // have medium second.
    item->thumbnails = {Media(medium), Media(GetHi5PhotoVariant(source, u"$1.small.jpg")),
                        Media(GetHi5PhotoVariant(source, u"$1.thumb.jpg"))};
    item->contents = {Media(GetHi5PhotoVariant(source, u"$1.jpg")), Media(medium)};
    KeepItem(page, item);
  }
  return page;
}

}  // namespace lumetra
