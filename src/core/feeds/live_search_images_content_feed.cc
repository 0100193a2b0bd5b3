/*
 * Builds the image service's request URLs and reads its answers into feed items. The constructor
 * takes the query text out of the feed URL, and ParsePage sends each page to the XML or the HTML
 * reader by its host. Both readers name the next page through MakeRequestUrl with that same query
 * text. The position in the results is kept in the request URL alone: the XML reader gets it back
 * with OffsetOfRequest and adds the results it has read.
 */
#include "src/core/feeds/live_search_images_content_feed.h"

#include <map>

#include "src/core/app/dom_utils.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"

namespace lumetra {

namespace {

constexpr char16_t kApiPath[] = u"/xml.aspx";
constexpr char16_t kApiHostMark[] = u"api.";
constexpr char16_t kThumbnailPage[] = u"/thumbnail.aspx";
constexpr char16_t kOffsetKey[] = u"Image.Offset";

// The patterns are ours, so they compile; they are made once and only read.
const RegexPtr& ThumbnailPathPattern() {
  static const RegexPtr* pattern = new RegexPtr(CompileRegex(u".*/(thumbnail.aspx.*)"));
  return *pattern;
}

// Where a results page's link names the full image, in the order tried.
const std::vector<RegexPtr>& FullImagePatterns() {
  // Each pattern takes the value after its "&name=" up to the next "&", and just a value that
  // begins with "http". It is still percent-encoded at this point.
  static const auto* patterns = new std::vector<RegexPtr>{
      CompileRegex(u".*&furl=(http[^&]*).*"),
      CompileRegex(u".*&imgurl=(http[^&]*).*"),
      CompileRegex(u".*&iu=(http[^&]*).*"),
  };
  return *patterns;
}

std::u16string QueryOfFeedUrl(const std::u16string& feed_url) {
  std::map<std::u16string, std::u16string> parameters;
  Url(feed_url).GetQueryParameters(parameters);
  // Both keys are read decoded: MakeRequestUrl encodes the text again, and
  // a "q" that stayed encoded would be encoded twice.
  auto q = parameters.find(u"q");
  // A "q" that is present wins even when it is empty; "query" is then not looked at.
  if (q != parameters.end())
    return UrlDecode(q->second);
  auto query = parameters.find(u"query");
  return query == parameters.end() ? std::u16string() : UrlDecode(query->second);
}

// The offset a request asked for; 0 when the URL names none.
int32_t OffsetOfRequest(const std::u16string& page_url) {
  std::map<std::u16string, std::u16string> parameters;
  Url(page_url).GetQueryParameters(parameters);
  // The key is looked up in lower case, so "Image.Offset" is sought as "image.offset".
  std::u16string key = kOffsetKey;
  ToLowerWide(key);
  auto it = parameters.find(key);
  if (it == parameters.end())
    return 0;
  // The whole value must be digits: "60" gives 60, while "60x" or an empty value gives 0.
  size_t end = 0;
  int32_t offset = ParseDecimalDigits(it->second, &end);
  // Past nine digits the value would wrap; no service pages that far.
  return end == 0 || end > 9 || end != it->second.size() ? 0 : offset;
}

std::u16string LocalName(const DomNodePtr& node) {
  return StripNamespacePrefix(node->GetNodeName());
}

// Looks at direct children by local name, with no check of the namespace, which is tested later on
// the results themselves.
DomNodePtr FirstChildNamedNoCase(const DomNodePtr& parent, const std::u16string& name) {
  for (const DomNodePtr& child : DomGetChildNodes(parent)) {
    if (child->GetNodeType() == kDomNodeElement && EqualsNoCase(LocalName(child), name))
      return child;
  }
  return nullptr;
}

bool InNamespace(const DomNodePtr& node, const std::u16string& ns) {
  // The node type is tested first, so text between elements is passed over without asking for its
  // namespace. The URI is compared by its beginning.
  return node->GetNodeType() == kDomNodeElement && StartsWith(node->GetNamespaceURI(), ns);
}

MediaContent Media(const std::u16string& url) {
  MediaContent media;
  media.url = url;
  return media;
}

}  // namespace

LiveSearchImagesContentFeed::LiveSearchImagesContentFeed(const std::u16string& feed_url)
    : RelativePagingContentFeed(feed_url, ContentSources::kLiveSearchImages),
      queryText(QueryOfFeedUrl(feed_url)) {
  SetNavBarIcon(MakeFeedIconUrl("site.live"));
}

LiveSearchImagesContentFeed::~LiveSearchImagesContentFeed() = default;

std::u16string LiveSearchImagesContentFeed::MakeRequestUrl(const std::u16string& query,
                                                           int32_t offset) {
  const std::map<std::u16string, std::u16string> parameters = {
      {u"AppId", GetSettingValue(kLiveSearchSettingsGroup, kLiveSearchAppIdKey,
                                 kDefaultLiveSearchAppId)},
      {u"Image.Count", IntToWString(kResultsPerRequest)},
      {kOffsetKey, IntToWString(offset)},
      {u"Mkt", Utf8ToWideString(GetDefaultLocale())},
      {u"Query", query},
      {u"Sources", u"Image"},
      {u"Version", u"2.0"},
  };
  Url api(GetSettingValue(kLiveSearchSettingsGroup, kLiveSearchApiBaseKey,
                          kDefaultLiveSearchApiBase) +
          kApiPath);
  // The map's key order is the order the service documents.
  api.SetQueryParameters(parameters);
  return api.ToString();
}

std::u16string LiveSearchImagesContentFeed::MultimediaNamespace() {
  return GetSettingValue(kLiveSearchSettingsGroup, kLiveSearchNamespaceBaseKey,
                         kDefaultLiveSearchNamespaceBase) +
         kLiveSearchMultimediaPath;
}

bool LiveSearchImagesContentFeed::IsHtml() {
  return false;
}

PageResult LiveSearchImagesContentFeed::ParsePage(const DomDocumentPtr& document,
                                                  const std::u16string& page_url) {
  // The page's address decides, not its content. A configured service base must therefore have
  // "api." in its host, or its XML answers would be searched for img elements.
  if (ContainsNoCase(Url(page_url).authority(), kApiHostMark))
    return ParseXmlPage(document, page_url);
  return ParseHtmlPage(document, page_url);
}

PageResult LiveSearchImagesContentFeed::ParseXmlPage(const DomDocumentPtr& document,
                                                     const std::u16string& page_url) {
  PageResult page;
  DomNodePtr root = document ? document->GetDocumentElement() : nullptr;
  // Without a root, or below without the Image or Results element, the page goes back with
  // parseResult untouched.
  if (!root)
    return page;
  DomNodePtr image = FirstChildNamedNoCase(root, u"Image");
  DomNodePtr results = image ? FirstChildNamedNoCase(image, u"Results") : nullptr;
  if (!results)
    return page;
  const std::u16string ns = MultimediaNamespace();
  const LocalReadScope& scope = GetLocalReadScope();
  int32_t results_read = 0;
  for (const DomNodePtr& result : DomGetChildNodes(results)) {
    if (!InNamespace(result, ns) || LocalName(result) != u"ImageResult")
      continue;
    // Counted before the checks below. If a request from offset 30 brings 30 results and 4 are
    // dropped, the next one starts at 60, not 56.
    ++results_read;
    std::u16string title, media_url, page_address, thumbnail;
    for (const DomNodePtr& field : DomGetChildNodes(result)) {
      if (!InNamespace(field, ns))
        continue;
      const std::u16string name = LocalName(field);
      if (name == u"Title") {
        title = field->GetText();
      } else if (name == u"MediaUrl") {
        media_url = field->GetText();
      } else if (name == u"Url") {
        page_address = field->GetText();
      } else if (name == u"Thumbnail") {
        // The thumbnail's address sits one level deeper, in a "Url" of its own. As each loop sees
        // direct children alone, it is not mixed up with the result's "Url".
        for (const DomNodePtr& part : DomGetChildNodes(field)) {
          if (InNamespace(part, ns) && LocalName(part) == u"Url")
            thumbnail = part->GetText();
        }
      }
    }
    // The title may be missing; the three addresses may not.
    if (thumbnail.empty() || media_url.empty() || page_address.empty())
      continue;
    // The answer comes from outside: it names web addresses or nothing.
    if (!scope.MayFetch(thumbnail) || !scope.MayFetch(media_url) || !IsWebUrl(page_address))
      continue;
    auto item = std::make_shared<ContentItem>(weak_from_this());
    // The full image's address identifies the item here, while the HTML reader uses the
    // thumbnail's path.
    item->guid = media_url;
    item->title = title;
    item->link = page_address;
    item->thumbnails.push_back(Media(thumbnail));
    item->contents.push_back(Media(media_url));
    page.items.push_back(std::move(item));
  }
  // An answer with no usable result is still read successfully, but it gets no next page, so
  // paging has nowhere to go on.
  page.parseResult = true;
  // The next request starts after every result of this one, usable or not,
  // so a skipped result never brings back results already shown.
  if (!page.items.empty())
    page.nextPageUrl = MakeRequestUrl(queryText, OffsetOfRequest(page_url) + results_read);
  return page;
}

PageResult LiveSearchImagesContentFeed::ParseHtmlPage(const DomDocumentPtr& document,
                                                      const std::u16string& page_url) {
  PageResult page;
  if (!document)
    return page;
  DomNodeList images;
  document->GetElementsByTagName(u"img", images);
  for (const DomNodePtr& node : images) {
    PageElementInfo element(node, page_url);
    std::u16string path;
    if (!IsLiveSearchThumbnail(element) || !ExtractLiveSearchThumbnailPath(element, path))
      continue;
    std::u16string full_image;
    // The first pattern that matches decides; later ones are not tried even if the decoded address
    // proves unusable.
    for (const RegexPtr& pattern : FullImagePatterns()) {
      RegexMatchResult match;
      if (RegexMatchWithGroups(pattern, match, element.link)) {
        match.GetGroup(1, full_image);
        full_image = UrlDecode(full_image);
        break;
      }
    }
    // Unlike in the XML reader, a missing or non-web full image does not drop the item. It stays,
    // with an empty content address beside its thumbnail.
    if (!IsWebUrl(full_image))
      full_image.clear();
    auto item = std::make_shared<ContentItem>(weak_from_this());
    // The path leaves out the host, so the same thumbnail served by two hosts has one guid.
    item->guid = path;
    item->title = node->GetAttribute(u"alt");
    item->link = element.link;
    item->thumbnails.push_back(Media(element.source));
    item->contents.push_back(Media(full_image));
    page.items.push_back(std::move(item));
  }
  page.parseResult = true;
  // The items found here stand for the results already shown: 20 thumbnails make the next request
  // start at offset 20. A page without any leads to a request from offset 0.
  page.nextPageUrl = MakeRequestUrl(queryText, static_cast<int32_t>(page.items.size()));
  return page;
}

bool IsLiveSearchThumbnail(const PageElementInfo& element) {
  const std::u16string host = GetSettingValue(kLiveSearchSettingsGroup, kLiveSearchThumbnailHostKey,
                                              kDefaultLiveSearchThumbnailHost);
  // An empty host setting matches no image, rather than each one with a thumbnail path.
  return !host.empty() && IsWebUrl(element.source) && ContainsNoCase(element.source, host) &&
         ContainsNoCase(element.source, kThumbnailPage);
}

bool ExtractLiveSearchThumbnailPath(const PageElementInfo& element, std::u16string& path) {
  RegexMatchResult match;
  // The path is left as it was when the source does not match.
  if (!RegexMatchWithGroups(ThumbnailPathPattern(), match, element.source))
    return false;
  return match.GetGroup(1, path);
}

}  // namespace lumetra
