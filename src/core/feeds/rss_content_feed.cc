#include "src/core/feeds/rss_content_feed.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "src/core/app/dom_utils.h"
#include "src/core/app/flash_version.h"
#include "src/core/app/screen.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/app/xml_namespaces.h"

namespace lumetra {

namespace {

using namespace std::string_view_literals;

// Ranks of contents: a known size ranks by its distance from the screen,
// below these.
constexpr int32_t kMaxDistanceRank = 0x7FFFFFFB;
constexpr int32_t kDefaultContentRank = 0x7FFFFFFC;
constexpr int32_t kUnsizedContentRank = 0x7FFFFFFD;
constexpr int32_t kEnclosureRank = 0x7FFFFFFE;

// Atom 0.3 feeds were written under several dated namespaces; all begin so.
constexpr char16_t kAtom03NamespacePrefix[] = u"http://purl.org/atom/";
// Media RSS without its final slash, as some feeds write it.
constexpr char16_t kMediaRssNamespaceNoSlash[] = u"http://search.yahoo.com/mrss";

constexpr char16_t kFeedsSettingsGroup[] = u"Feeds";
constexpr char16_t kBlogHostLabelsKey[] = u"BlogHostLabels";
constexpr char16_t kDefaultBlogHostLabels[] = u"blogspot blogger";

struct BlogImageSize {
  const char16_t* format;
  const char16_t* width;
  const char16_t* height;
};
constexpr BlogImageSize kBlogImageSizes[] = {
    {u"$1s1600-h$3", u"1600", u"773"},
    {u"$1s400$3", u"400", u"293"},
    {u"$1s320$3", u"320", u"234"},
    {u"$1s200$3", u"200", u"146"},
};

const RegexPtr& BlogThumbnailPattern() {
  // Never destroyed: parse threads may still read feeds while the process
  // exits.
  static const RegexPtr* pattern = new RegexPtr(CompileRegex(u"(.*?)(s72-c)(.*)"));
  return *pattern;
}

struct Candidate {
  int32_t rank;
  MediaContent entry;
  DomNodePtr element;
};
using CandidateList = std::vector<Candidate>;

// The attributes a Media RSS thumbnail or content is read from.
enum MediaAttribute { kMediaUrl, kMediaReferer, kMediaType, kMediaWidth, kMediaHeight,
                      kMediaIsDefault, kMediaAttributeCount };
constexpr DomAttributeName kMediaAttributes[kMediaAttributeCount] = {
    {{}, u"url"}, {kLayoutNamespaceUri, u"referer"}, {{}, u"type"},
    {{}, u"width"}, {{}, u"height"}, {{}, u"isDefault"},
};
// Those of an enclosure, whose referer is the layout namespace's "url".
enum EnclosureAttribute { kEnclosureUrl, kEnclosureReferer, kEnclosureType,
                          kEnclosureAttributeCount };
constexpr DomAttributeName kEnclosureAttributes[kEnclosureAttributeCount] = {
    {{}, u"url"}, {kLayoutNamespaceUri, u"url"}, {{}, u"type"},
};
// Those of an Atom link.
enum LinkAttribute { kLinkRel, kLinkHref, kLinkAttributeCount };
constexpr DomAttributeName kLinkAttributes[kLinkAttributeCount] = {
    {{}, u"rel"}, {{}, u"href"},
};

// The primary screen's size, asked for once per document read.
struct ScreenSize {
  bool known = false;
  float width = 0;
  float height = 0;
};

// What reading one item needs besides the item: texts and lists whose room
// the next item of the document uses again, so that reading a page of
// items does not allocate for its passing values.
struct ItemScratch {
  CandidateList candidates;
  std::u16string namespace_uri;
  std::u16string local_name;
  std::u16string entry_namespace_uri;  // a media:group's child
  std::u16string entry_local_name;
  std::u16string values[kMediaAttributeCount];
  ScreenSize screen;
};

// Every child of every item is asked for its namespace: the long URIs are
// views whose lengths are known when compiled, compared a block at a time.
constexpr std::u16string_view kMediaRss = kMediaRssNamespaceUri;
constexpr std::u16string_view kMediaRssNoSlash = kMediaRssNamespaceNoSlash;
constexpr std::u16string_view kLayout = kLayoutNamespaceUri;
constexpr std::u16string_view kAtom = kAtomNamespaceUri;
constexpr std::u16string_view kAtom03Prefix = kAtom03NamespacePrefix;

bool SameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

bool IsAtomNamespace(std::u16string_view ns) {
  return SameText(ns, kAtom) || SameText(ns.substr(0, kAtom03Prefix.size()), kAtom03Prefix);
}

bool IsMediaRssNamespace(std::u16string_view ns) {
  return SameText(ns, kMediaRss) || SameText(ns, kMediaRssNoSlash);
}

DomNodePtr FindMediaRssChild(const DomNodePtr& parent, const std::u16string& local_name) {
  if (DomNodePtr found = DomFindChildElementNS(parent, kMediaRssNamespaceUri, local_name))
    return found;
  return DomFindChildElementNS(parent, kMediaRssNamespaceNoSlash, local_name);
}

std::u16string Resolve(const std::u16string& base, const std::u16string& reference) {
  if (reference.empty())
    return {};
  return ResolveUrl(base, reference);
}

std::u16string MediaType(const std::u16string& text) {
  if (text.empty())
    return u"image";
  std::u16string type = text;
  ToLowerWide(type);
  return type;
}

// The whole text as a decimal integer with an optional sign, else -1.
int32_t ParseDimension(const std::u16string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  if (i == text.size())
    return -1;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9')
      return -1;
    value = value * 10 + (text[i] - u'0');
    if (value > INT32_MAX)
      return -1;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t ScreenDistance(ScreenSize& screen_size, int32_t width, int32_t height) {
  if (!screen_size.known) {
    screen_size.known = true;
    if (std::shared_ptr<Screen> screen = Screen::GetPrimary()) {
      LmRect bounds = screen->GetBounds();
      screen_size.width = bounds.width;
      screen_size.height = bounds.height;
    }
  }
  const float screen_width = screen_size.width;
  const float screen_height = screen_size.height;
  double distance = std::fabs(double{screen_width} - width) + std::fabs(double{screen_height} - height);
  // Huge sizes from a feed must not reach the ranks of unsized contents (or
  // overflow the conversion).
  if (!(distance < kMaxDistanceRank))
    return kMaxDistanceRank;
  return static_cast<int32_t>(distance);
}

// The local files the reading on this thread may keep as media: those of
// the paged feed whose page is being read, none for every other reader (ad
// answers, script items), so media outside the web are dropped by default.
const LocalReadScope*& ReadingScope() {
  thread_local const LocalReadScope* scope = nullptr;
  return scope;
}

class ReadingScopeGuard {
 public:
  explicit ReadingScopeGuard(const LocalReadScope& scope)
      : previous_(std::exchange(ReadingScope(), &scope)) {}
  ~ReadingScopeGuard() { ReadingScope() = previous_; }
  ReadingScopeGuard(const ReadingScopeGuard&) = delete;
  ReadingScopeGuard& operator=(const ReadingScopeGuard&) = delete;

 private:
  const LocalReadScope* previous_;
};

bool MayFetchMedia(const std::u16string& url) {
  const LocalReadScope* scope = ReadingScope();
  return scope ? scope->MayFetch(url) : IsWebUrl(url);
}

// The reference is checked as written too, since resolution reads some
// schemes ("data:") as relative paths.
bool IsAllowedMediaUrl(const std::u16string& reference, const std::u16string& url) {
  if (!reference.empty() && HasUrlScheme(reference) && !MayFetchMedia(reference))
    return false;
  return url.empty() || MayFetchMedia(url);
}

bool IsBlogHost(const std::u16string& base_url) {
  std::u16string label = Url(base_url).GetSecondLevelDomain();
  if (label.empty())
    return false;
  ToLowerWide(label);
  std::u16string labels =
      GetSettingValue(kFeedsSettingsGroup, kBlogHostLabelsKey, kDefaultBlogHostLabels);
  ToLowerWide(labels);
  std::vector<std::u16string> parts;
  SplitAtChar(labels, u' ', parts);
  return std::find(parts.begin(), parts.end(), label) != parts.end();
}

void ParseMediaEntry(ContentItem& item,
                     ItemScratch& scratch,
                     const DomNodePtr& element,
                     const std::u16string& base_url,
                     RssContentFeed::MediaKind kind) {
  std::u16string* values = scratch.values;
  const uint32_t present = element->GetAttributes(kMediaAttributes, {values, kMediaAttributeCount});
  MediaContent entry;
  const std::u16string& reference = values[kMediaUrl];
  entry.url = Resolve(base_url, reference);
  if (!IsAllowedMediaUrl(reference, entry.url))
    return;
  entry.referer = Resolve(base_url, values[kMediaReferer]);
  entry.type = MediaType(values[kMediaType]);
  entry.width = ParseDimension(values[kMediaWidth]);
  entry.height = ParseDimension(values[kMediaHeight]);
  if (kind == RssContentFeed::kThumbnail) {
    item.thumbnails.push_back(std::move(entry));
    return;
  }
  if (ContainsNoCase(entry.type, u"x-shockwave-flash") && !IsFlashInstalled())
    return;
  bool is_default = (present & (uint32_t{1} << kMediaIsDefault)) &&
                    values[kMediaIsDefault] == u"true";
  int32_t rank;
  if (entry.width != -1 && entry.height != -1)
    rank = ScreenDistance(scratch.screen, entry.width, entry.height);
  else
    rank = is_default ? kDefaultContentRank : kUnsizedContentRank;
  scratch.candidates.push_back(Candidate{rank, std::move(entry), element});
}

void ParseEnclosure(ItemScratch& scratch,
                    const DomNodePtr& element,
                    const std::u16string& base_url) {
  std::u16string* values = scratch.values;
  element->GetAttributes(kEnclosureAttributes, {values, kEnclosureAttributeCount});
  MediaContent entry;
  const std::u16string& reference = values[kEnclosureUrl];
  entry.url = Resolve(base_url, reference);
  if (!IsAllowedMediaUrl(reference, entry.url))
    return;
  entry.referer = Resolve(base_url, values[kEnclosureReferer]);
  entry.type = MediaType(values[kEnclosureType]);
  scratch.candidates.push_back(Candidate{kEnclosureRank, std::move(entry), nullptr});
}

void ParseMediaRssChild(ContentItem& item,
                        ItemScratch& scratch,
                        const DomNodePtr& child,
                        std::u16string_view local,
                        const std::u16string& base_url) {
  if (local == u"title"sv) {
    if (item.title.empty())
      item.title = child->GetText();
  } else if (local == u"description"sv) {
    item.SetDescription(child->GetText());
  } else if (local == u"thumbnail"sv) {
    ParseMediaEntry(item, scratch, child, base_url, RssContentFeed::kThumbnail);
  } else if (local == u"content"sv) {
    ParseMediaEntry(item, scratch, child, base_url, RssContentFeed::kContent);
  } else if (local == u"group"sv) {
    std::u16string& ns = scratch.entry_namespace_uri;
    std::u16string& name = scratch.entry_local_name;
    for (DomNodePtr entry = child->GetFirstChildElement(); entry;
         entry = entry->GetNextSiblingElement()) {
      entry->GetNames(ns, name);
      if (!IsMediaRssNamespace(ns))
        continue;
      if (std::u16string_view(name) == u"content"sv)
        ParseMediaEntry(item, scratch, entry, base_url, RssContentFeed::kContent);
      else if (std::u16string_view(name) == u"thumbnail"sv)
        ParseMediaEntry(item, scratch, entry, base_url, RssContentFeed::kThumbnail);
    }
  } else if (local == u"category"sv) {
    if (child->GetAttribute(u"scheme") == kAdCategoryScheme && child->GetText() == u"ad")
      item.advertisement = 1;
  }
}

void ParseOtherChild(ContentItem& item,
                     ItemScratch& scratch,
                     const DomNodePtr& child,
                     std::u16string_view ns,
                     std::u16string_view local,
                     const std::u16string& base_url) {
  if (local == u"enclosure"sv) {
    ParseEnclosure(scratch, child, base_url);
  } else if (local == u"title"sv) {
    item.title = child->GetText();
  } else if (local == u"link"sv) {
    if (IsAtomNamespace(ns)) {
      std::u16string* values = scratch.values;
      child->GetAttributes(kLinkAttributes, {values, kLinkAttributeCount});
      const std::u16string& rel = values[kLinkRel];
      std::u16string href = Resolve(base_url, values[kLinkHref]);
      if (rel == u"alternate" || (rel.empty() && item.link.empty()))
        item.SetLink(std::move(href));
      else if (rel == u"stylesheet")
        item.stylesheetUrl = std::move(href);
    } else {
      item.SetLink(Resolve(base_url, child->GetText()));
    }
  } else if (local == u"guid"sv || local == u"id"sv) {
    item.guid = child->GetText();
  } else if (local == u"description"sv || local == u"summary"sv) {
    item.SetDescription(child->GetText());
  }
}

// Best rank first, equal ranks in document order. Items name a few
// contents, which are sorted in place without the buffer std::stable_sort
// takes; a hostile item of many still sorts in n log n.
void SortByRank(CandidateList& candidates) {
  const auto by_rank = [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; };
  constexpr size_t kFew = 16;
  if (candidates.size() > kFew) {
    std::stable_sort(candidates.begin(), candidates.end(), by_rank);
    return;
  }
  for (size_t i = 1; i < candidates.size(); ++i) {
    for (size_t j = i; j > 0 && by_rank(candidates[j], candidates[j - 1]); --j)
      std::swap(candidates[j], candidates[j - 1]);
  }
}

// ParseItem, with the host test made once per document and the room of
// |scratch| used again for every item.
ContentItemPtr ReadItem(const DomNodePtr& item_element,
                        const DomDocumentPtr& document,
                        const std::u16string& base_url,
                        bool blog_host,
                        ItemScratch& scratch);

}  // namespace

RssContentFeed::RssContentFeed(const std::u16string& feed_url)
    : RelativePagingContentFeed(feed_url, ContentSources::kRss) {}

RssContentFeed::~RssContentFeed() = default;

bool RssContentFeed::IsHtml() {
  return false;
}

void RssContentFeed::ApplyPageIcon(const std::u16string&, const std::u16string& icon_url) {
  SetNavBarIcon(icon_url);
}

PageResult RssContentFeed::ParsePage(const DomDocumentPtr& document,
                                     const std::u16string& page_url) {
  PageResult page;
  RssDocument rss;
  const ReadingScopeGuard reading(GetLocalReadScope());
  if (!ParseDocument(page_url, document, rss))
    return page;
  page.parseResult = true;
  page.previousPageUrl = std::move(rss.previousUrl);
  page.nextPageUrl = std::move(rss.nextUrl);
  page.items = std::move(rss.items);
  page.iconUrl = std::move(rss.iconUrl);
  page.title = std::move(rss.title);
  if (rss.stylesheetUrl.empty())
    rss.stylesheetUrl = GetSettingValue(u"Layout", u"Stylesheet-Override", std::u16string());
  // The feed item belongs to the application thread; it takes this value
  // there, before the page's items are added.
  page.feedStylesheetUrl = rss.stylesheetUrl;
  if (rss.feedData)
    SetFeedData(rss.feedData);
  AdoptItems(shared_from_this(), page.items, rss);
  return page;
}

bool RssContentFeed::ParseDocument(const std::u16string& base_url,
                                   const DomDocumentPtr& document,
                                   RssDocument& out) {
  if (!document)
    return false;
  DomNodePtr root = document->GetDocumentElement();
  if (!root)
    return false;
  std::u16string root_name = root->GetNodeName();
  DomNodePtr container;
  if (root_name == u"rss")
    container = DomFindChildNamed(root, u"channel");
  else if (root_name == u"feed")
    container = root;
  if (!container)
    return false;

  int32_t items_read = 0;
  const bool blog_host = IsBlogHost(base_url);
  ItemScratch scratch;
  // Only elements count: the walk skips the text between them.
  for (DomNodePtr child = container->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    const std::u16string local_text = child->GetLocalName();
    const std::u16string_view local = local_text;
    if (local == u"item"sv || local == u"entry"sv) {
      // No feed holds more; a hostile page of millions of tiny items would
      // otherwise cost an item each.
      if (items_read == ContentFeed::kMaxItems)
        continue;
      ++items_read;
      if (ContentItemPtr item = ReadItem(child, document, base_url, blog_host, scratch)) {
        // The item's markup is written while its nodes are fresh in the
        // cache, unless AdoptItems will add the feed's stylesheet link to it.
        if (!out.stylesheetLink || !item->stylesheetUrl.empty())
          item->mediaRss = child->GetXmlOfDeepCopy();
        out.itemElements[item.get()] = child;
        out.items.push_back(std::move(item));
      }
    } else if (local == u"link") {
      if (!IsAtomNamespace(child->GetNamespaceURI()))
        continue;
      std::u16string rel = child->GetAttribute(u"rel");
      std::u16string href = Resolve(base_url, child->GetAttribute(u"href"));
      if (rel == u"previous") {
        out.previousUrl = href;
      } else if (rel == u"next") {
        out.nextUrl = href;
      } else if (rel == u"stylesheet") {
        out.stylesheetLink = child;
        out.stylesheetUrl = href;
      }
    } else if (local == u"title") {
      out.title = child->GetText();
    } else if (local == u"logo") {
      out.iconUrl = Resolve(base_url, child->GetAttribute(u"url"));
    } else if (local == u"icon") {
      out.iconUrl = Resolve(base_url, child->GetText());
    } else if (local == u"feedData" && child->GetNamespaceURI() == kLayoutNamespaceUri) {
      out.feedData = child->CloneNode(true);
    }
  }

  if (out.stylesheetUrl.empty()) {
    // Without a layout to show it, an item without media has nothing to show.
    std::erase_if(out.items, [](const ContentItemPtr& item) {
      return item->thumbnails.empty() && item->contents.empty() && item->stylesheetUrl.empty();
    });
  }
  out.document = document;
  return true;
}

void RssContentFeed::AdoptItems(const std::shared_ptr<ContentFeed>& feed,
                                const ContentItemList& items,
                                RssDocument& rss) {
  for (const ContentItemPtr& item : items) {
    item->feed = feed;
    auto it = rss.itemElements.find(item.get());
    DomNodePtr element = it != rss.itemElements.end() ? it->second : nullptr;
    bool changed = false;
    if (item->stylesheetUrl.empty()) {
      item->stylesheetUrl = rss.stylesheetUrl;
      if (rss.stylesheetLink && element) {
        element->AppendChild(rss.stylesheetLink->CloneNode(true));
        changed = true;
      }
    }
    if (element && (changed || item->mediaRss.empty()))
      item->mediaRss = element->GetXmlOfDeepCopy();
  }
}

ContentItemPtr RssContentFeed::ParseItem(const DomNodePtr& item_element,
                                         const DomDocumentPtr& document,
                                         const std::u16string& base_url) {
  ItemScratch scratch;
  return ReadItem(item_element, document, base_url, IsBlogHost(base_url), scratch);
}

namespace {

ContentItemPtr ReadItem(const DomNodePtr& item_element,
                        const DomDocumentPtr& document,
                        const std::u16string& base_url,
                        bool blog_host,
                        ItemScratch& scratch) {
  auto item = std::make_shared<ContentItem>();
  if (!item_element)
    return item;
  CandidateList& candidates = scratch.candidates;
  candidates.clear();
  if (blog_host)
    RssContentFeed::AddBlogImageSizes(base_url, item_element, document);

  // The walk notes the item's first media:group of each namespace form; the
  // contents are regrouped into it (the form with "/" first).
  DomNodePtr groups[2];
  std::u16string& ns = scratch.namespace_uri;
  std::u16string& local = scratch.local_name;
  for (DomNodePtr child = item_element->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    child->GetNames(ns, local);
    // Compared as views, which weigh the lengths first.
    const std::u16string_view ns_name = ns;
    const std::u16string_view local_name = local;
    if (IsMediaRssNamespace(ns_name)) {
      DomNodePtr& group = groups[SameText(ns_name, kMediaRss) ? 0 : 1];
      if (!group && local_name == u"group"sv)
        group = child;
      ParseMediaRssChild(*item, scratch, child, local_name, base_url);
    } else if (SameText(ns_name, kLayout)) {
      if (local_name == u"propertyGroupUrl"sv)
        item->propertyGroupUrl = child->GetText();
    } else {
      ParseOtherChild(*item, scratch, child, ns_name, local_name, base_url);
    }
  }

  SortByRank(candidates);
  DomNodePtr group;
  if (candidates.size() > 1) {
    group = groups[0] ? groups[0] : groups[1];
    if (!group && document) {
      group = document->CreateElementNS(kMediaRssNamespaceUri, u"media:group");
      if (group)
        item_element->AppendChild(group);
    }
  }
  item->contents.reserve(candidates.size());
  for (Candidate& candidate : candidates) {
    item->contents.push_back(std::move(candidate.entry));
    if (!group || !candidate.element)
      continue;
    // Appending moves the element from where it is.
    if (candidate.element->GetParentNode())
      group->AppendChild(candidate.element);
  }
  candidates.clear();
  if (item->guid.empty())
    item->guid = item->link;
  return item;
}

}  // namespace

void RssContentFeed::AddBlogImageSizes(const std::u16string& base_url,
                                       const DomNodePtr& item_element,
                                       const DomDocumentPtr& document) {
  if (!document || !item_element)
    return;
  DomNodePtr thumb = FindMediaRssChild(item_element, u"thumbnail");
  if (!thumb)
    return;
  std::u16string url = Resolve(base_url, thumb->GetAttribute(u"url"));
  const RegexPtr& pattern = BlogThumbnailPattern();
  if (!RegexMatches(pattern, url))
    return;
  for (const BlogImageSize& size : kBlogImageSizes) {
    DomNodePtr content = document->CreateElementNS(kMediaRssNamespaceUri, u"media:content");
    if (!content)
      return;
    content->SetAttribute(u"url", RegexReplace(pattern, url, size.format));
    content->SetAttribute(u"width", size.width);
    content->SetAttribute(u"height", size.height);
    item_element->AppendChild(content);
  }
}

}  // namespace lumetra
