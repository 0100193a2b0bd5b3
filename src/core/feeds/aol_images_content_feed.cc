/*
 * Reads one result page in two passes: the first turns anchors into items, the second looks in
 * spans for the neighbouring pages. An item's data comes wholly from the anchor's link, which
 * ParseAolResultLink splits into image, thumbnail and holding page.
 */
#include "src/core/feeds/aol_images_content_feed.h"

#include <map>

#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/app/url_coding.h"
#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

AolImagesContentFeed::AolImagesContentFeed(const std::u16string& feed_url)
    : SiteContentFeed(feed_url, ContentSources::kAolImages, "site.aol") {}

std::optional<AolResultLink> ParseAolResultLink(const std::u16string& link) {
  static constexpr const char16_t* kNames[] = {u"img", u"thumburl", u"host", nullptr};
  std::map<std::u16string, std::u16string> query;
  if (!Url(link).HasQueryParameters(query, kNames))
    return std::nullopt;
  return AolResultLink{UrlDecode(query[u"img"]), UrlDecode(query[u"thumburl"]),
                       UrlDecode(query[u"host"])};
}

PageResult AolImagesContentFeed::ParsePage(const DomDocumentPtr& document,
                                           const std::u16string& page_url) {
  PageResult page;
  page.parseResult = true;
  for (const DomNodePtr& anchor : DomDocumentGetElementsByTagName(document, u"a")) {
    // A full page ends only this pass; the paging links below are still read.
    if (PageFull(page))
      break;
    // The images only tell a result from a text link. Their own addresses are not used.
    DomNodeList images;
    anchor->GetElementsByTagName(u"img", images);
    if (images.empty())
      continue;
    // The link is decoded once here and its values once more in ParseAolResultLink, so a value
    // encoded twice comes out plain: "%252F" becomes "%2F", then "/".
    std::optional<AolResultLink> result =
        ParseAolResultLink(UrlDecode(ResolveUrl(page_url, anchor->GetAttribute(u"href"))));
    if (!result)
      continue;
    ContentItemPtr item = NewItem();
    item->guid = result->img;
    // The link is read for no caption, so the authority of the holding page serves as the title.
    item->title = Url(result->host).authority();
    item->link = result->host;
    item->thumbnails.push_back(Media(result->thumburl));
    item->contents.push_back(Media(result->img));
    KeepItem(page, item);
  }
  for (const DomNodePtr& span : DomDocumentGetElementsByTagName(document, u"span")) {
    // Only the direct parent is asked for the address, as the span itself has the mark but not the
    // link.
    DomNodePtr parent = span->GetParentNode();
    if (!parent)
      continue;
    std::u16string marker = span->GetAttribute(u"class");
    // A later span wins; one marked both ways counts as the previous page.
    if (ContainsNoCase(marker, u"prevRes"))
      page.previousPageUrl = ResolveUrl(page_url, parent->GetAttribute(u"href"));
    else if (ContainsNoCase(marker, u"nextRes"))
      page.nextPageUrl = ResolveUrl(page_url, parent->GetAttribute(u"href"));
  }
  return page;
}

}  // namespace lumetra
