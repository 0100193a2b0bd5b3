/*
 * Links a web page's images to items of the feeds that the page advertises. Loading a page reads
 * its link elements, requests the start of each accepted feed and keeps a pending entry until the
 * page unloads. When a feed reports, its items go into the page's context, where they are indexed
 * on first use by link, media address and guid. Matching an image then looks up a marker span, the
 * surrounding link and the image source in that index, and can fall back to a feed named by
 * element id. The handler's entry points expect the application thread, since they share the
 * pending map and the page contexts.
 */
#include "src/core/feeds/rss_page_handler.h"

#include <cstdio>
#include <set>

#include "src/core/app/application_thread.h"
#include "src/core/app/page_element_info.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/feeds/site_hosts.h"
#include "src/core/feeds/web_page.h"

namespace lumetra {

namespace {

// Delivered items are recorded under this key as well as under their feed's own key, so an image
// can be matched without knowing which feed it came from.
constexpr char16_t kAnyFeedKey[] = u"*";
constexpr char16_t kLinkUrl[] = u"linkUrl";
constexpr char16_t kContentUrl[] = u"contentUrl";
constexpr char16_t kThumbnailUrl[] = u"thumbnailUrl";
constexpr char16_t kUid[] = u"uid";

constexpr const char16_t* kFeedTypes[] = {u"application/rss+xml", u"application/atom+xml",
                                          u"text/xml"};

// Compiled on first use and never deleted, so no destructor runs for it at program exit.
const RegexPtr& SpanPattern() {
  static const RegexPtr* pattern = new RegexPtr(CompileRegex(kFeedMarkerPattern));
  return *pattern;
}

// The setting may separate its labels with commas, spaces or both. The comparison is exact and
// case-sensitive, and empty entries are skipped so that a doubled separator cannot match a page
// whose label is empty.
bool IsExcludedSite(const std::u16string& page_url) {
  std::u16string label = Url(page_url).GetSecondLevelDomain();
  std::u16string excluded =
      GetSettingValue(kSiteHostsSettingsGroup, kFeedDiscoveryExcludedLabelsKey, u"");
  for (char16_t& c : excluded) {
    if (c == u',')
      c = u' ';
  }
  std::vector<std::u16string> labels;
  SplitAtChar(excluded, u' ', labels);
  for (const std::u16string& entry : labels) {
    if (!entry.empty() && entry == label)
      return true;
  }
  return false;
}

// The flag is set before the delegate is told, so a delegate that leads back here returns at once
// and the change is reported a single time.
void MakeLaunchable(WebPage* page) {
  if (page->launchable)
    return;
  page->launchable = true;
  if (page->delegate)
    page->delegate->LaunchableChanged(page);
}

bool IsUrlAttribute(const std::u16string& attribute) {
  return attribute == kLinkUrl || attribute == kContentUrl || attribute == kThumbnailUrl;
}

// Stored and looked-up values must both pass through this, or escaped and plain spellings would
// not meet: "a%20b" and "a b" in a linkUrl both become "a b". A uid is left untouched because it
// need not be an address.
std::u16string RecordValue(const std::u16string& attribute, const std::u16string& value) {
  return IsUrlAttribute(attribute) ? UrlDecode(value) : value;
}

// The feed of an advertised URL, through the factory's gate: the page's own
// scope decides whether a local feed file may be read (none for a page from
// the web). Empty when it may not be opened.
ContentFeedPtr NewFeed(const WebPage& page, const std::u16string& url, std::string* why = nullptr) {
  return ContentFeed::Create(url, ContentSources::kRss, page.localScope, why);
}

// Said once per link and page visit, so that a person who wonders why a
// page offers nothing learns it.
void ReportRefusedFeed(const WebPage& page, const std::u16string& url, const std::string& why) {
  std::fprintf(stderr, "orvella: the feed %s advertised by %s is not opened: %s\n",
               WideToUtf8String(url).c_str(), WideToUtf8String(page.url).c_str(), why.c_str());
}

}  // namespace

// Only queues the items. The cost of indexing them is put off until the first Find or Add, so a
// page on which no image is ever matched doesn't pay it.
void FeedItemRecords::AddFeedItems(const ContentFeedPtr& feed,
                                   const std::u16string& key,
                                   bool urls_decoded) {
  delivered_.push_back(DeliveredItems{feed, feed->GetItems(), key, urls_decoded});
}

// Queued items are indexed first because emplace keeps an existing entry: whatever was delivered
// earlier wins over a record added later under the same key.
void FeedItemRecords::Add(FeedItemRecordKey key, FeedItemRecord record) {
  IndexDelivered();
  records_.emplace(std::move(key), std::move(record));
}

// Const for callers, yet it may move queued items into the index first. Returns null when nothing
// matches.
const FeedItemRecord* FeedItemRecords::Find(const FeedItemRecordKey& key) const {
  IndexDelivered();
  auto found = records_.find(key);
  return found == records_.end() ? nullptr : &found->second;
}

// Each value is stored twice, under the feed's key and under "*". An item with one link, two
// contents, one thumbnail and a guid therefore makes five values and ten insertions. Where two
// items share a value, such as the same thumbnail under "*", the first one delivered keeps it.
void FeedItemRecords::IndexDelivered() const {
  for (const DeliveredItems& delivered : delivered_) {
    for (const ContentItemPtr& item : delivered.items) {
      const auto add = [&](const char16_t* attribute, const std::u16string& value) {
        const std::u16string recorded =
            delivered.urlsDecoded ? value : RecordValue(attribute, value);
        for (const std::u16string& record_key : {delivered.key, std::u16string(kAnyFeedKey)})
          records_.emplace(FeedItemRecordKey{record_key, attribute, recorded},
                           FeedItemRecord{delivered.feed, item});
      };
      add(kLinkUrl, item->link);
      for (const MediaContent& content : item->contents)
        add(kContentUrl, content.url);
      for (const MediaContent& thumbnail : item->thumbnails)
        add(kThumbnailUrl, thumbnail.url);
      add(kUid, item->guid);
    }
  }
  // Emptying the queue means a delivery is indexed once, and later lookups go straight to the map.
  delivered_.clear();
}

RssPageHandler::RssPageHandler() {
  keywords = {u"mediarss"};
}

// The cast is unchecked, so the context stored for this handler must be an RssContext. It is null
// for a page on which pageLoaded stopped early, and callers have to test for that.
RssPageHandler::RssContext* RssPageHandler::ContextOf(WebPage* page) const {
  return static_cast<RssContext*>(GetContext(page));
}

void RssPageHandler::pageLoaded(WebPage* page) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!page || IsExcludedSite(page->url))
    return;
  DomNodeList links = DomDocumentGetElementsByTagName(page->document, u"link");
  if (links.empty())
    return;
  RssContext* context = ContextOf(page);
  if (!context) {
    auto made = std::make_unique<RssContext>();
    // The raw pointer is taken before ownership moves to the page; afterwards "made" is empty.
    context = made.get();
    SetContext(page, std::move(made));
  }
  // Holds resolved addresses, so a relative and an absolute link to the same feed count as one,
  // and the first in document order supplies the id and class.
  std::set<std::u16string> seen;
  for (const DomNodePtr& link : links) {
    std::u16string type = link->GetAttribute(u"type");
    bool feed_link = false;
    // A substring test, so a type with parameters such as "application/rss+xml; charset=utf-8" is
    // accepted too.
    for (const char16_t* feed_type : kFeedTypes)
      feed_link = feed_link || ContainsNoCase(type, feed_type);
    if (!feed_link)
      continue;
    std::u16string href = ResolveUrl(page->url, link->GetAttribute(u"href"));
    if (!seen.insert(href).second)
      continue;
    // A link the page may not open (a local file seen from the web, script,
    // data) is passed over whole: it names no feed, no gallery, no launch.
    std::string why;
    ContentFeedPtr feed = NewFeed(*page, href, &why);
    if (!feed) {
      ReportRefusedFeed(*page, href, why);
      continue;
    }
    std::u16string id = link->GetAttribute(u"id");
    // The first link of this class becomes the page's exclusive feed and makes the page launchable
    // without waiting for items. If it has an id, it is only noted in idMap and not requested now;
    // FindRecord opens it when a marker names that id. Without an id it goes on to be loaded like
    // any other link.
    if (ContainsNoCase(link->GetAttribute(u"class"), u"mbf-only")) {
      if (context->exclusiveFeedUrl.empty()) {
        MakeLaunchable(page);
        context->exclusiveFeedUrl = href;
      }
      if (!id.empty()) {
        context->idMap[id] = href;
        continue;
      }
    }
    if (page->FindFeed(href))
      continue;
    // The entry and the connection must be in place before RequestRange, because OnFeedChanged
    // ignores a feed it cannot find here. The page is kept by id rather than by pointer, as it may
    // be gone when the answer comes.
    pendingFeeds[feed] = Pending{id, page->pageId};
    feed->feedChanged.connect(this, &RssPageHandler::OnFeedChanged);
    page->AddFeed(feed);
    // A feed that answers at once (a failure, a cached page) reports here.
    feed->RequestRange({0, 1});
  }
}

void RssPageHandler::OnFeedChanged(std::shared_ptr<ContentFeed> feed) {
  DCHECK_ON_APPLICATION_THREAD();
  auto pending = pendingFeeds.find(feed);
  if (pending == pendingFeeds.end())
    return;
  // Once per feed: only the items of its first page are recorded.
  feed->feedChanged.disconnect(this);
  // A marker span can name the feed by the link's id or, where the link has none, by the feed's
  // webLink.
  std::u16string key = pending->second.elementId;
  if (key.empty())
    key = feed->webLink;
  WebPage* page = WebPage::FromId(pending->second.pageId);
  if (!page)
    return;
  // False because the addresses are as the feed gave them, so indexing still has to decode them.
  if (RssContext* context = ContextOf(page))
    context->itemRecords.AddFeedItems(feed, key, false);
  // An answer without items, such as a failure, leaves the launchable state as it was.
  if (!feed->GetItems().empty())
    MakeLaunchable(page);
}

void RssPageHandler::pageUnloaded(WebPage* page) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!page)
    return;
  // Only this page's entries go. The disconnect comes before the erase, which invalidates the
  // iterator and returns the next one.
  for (auto it = pendingFeeds.begin(); it != pendingFeeds.end();) {
    if (it->second.pageId == page->pageId) {
      it->first->feedChanged.disconnect(this);
      it = pendingFeeds.erase(it);
    } else {
      ++it;
    }
  }
}

// Does the whole match and drops the result, so it can open a feed through idMap just as
// CreateFeedForElement does.
bool RssPageHandler::CanHandle(WebPage* page, const PageElementInfo& element) {
  DCHECK_ON_APPLICATION_THREAD();
  ContentFeedPtr feed;
  ContentItemPtr item;
  return CreateFeedForElement(page, element, feed, item);
}

bool RssPageHandler::CreateFeedForElement(WebPage* page,
                                          const PageElementInfo& element,
                                          ContentFeedPtr& feed,
                                          ContentItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  RssContext* context = ContextOf(page);
  if (!context || CompareNoCase(element.tag_name.c_str(), u"img") != 0)
    return false;
  return MatchElement(*page, element, *context, feed, item);
}

// Tries the most explicit evidence first: a marker span beside the image, then the address the
// holder links to, then the image's own source.
bool RssPageHandler::MatchElement(const WebPage& page,
                                  const PageElementInfo& element,
                                  RssContext& context,
                                  ContentFeedPtr& feed,
                                  ContentItemPtr& item) {
  const DomNodePtr& node = element.node;
  if (!node)
    return false;
  // The holder is the node itself if it is an anchor, otherwise its parent, which need not be an
  // anchor.
  DomNodePtr holder =
      CompareNoCase(node->GetNodeName().c_str(), u"a") == 0 ? node : node->GetParentNode();
  if (holder) {
    DomNodeList children;
    holder->GetChildNodes(children);
    for (const DomNodePtr& child : children) {
      if (CompareNoCase(child->GetNodeName().c_str(), u"span") != 0 ||
          !ContainsNoCase(child->GetAttribute(u"class"), u"mbf-item"))
        continue;
      RegexMatchResult match;
      if (!RegexMatchWithGroups(SpanPattern(), match, child->GetText()))
        continue;
      std::u16string key;
      std::u16string value;
      match.GetGroup(1, key);
      match.GetGroup(2, value);
      std::u16string attribute = kUid;
      // A key of "gallery,contentUrl" gives the attribute "contentUrl" and the key "gallery";
      // plain "gallery" keeps the attribute uid. The attribute is copied before erase cuts it off
      // the key.
      if (size_t comma = key.find(u','); comma != std::u16string::npos) {
        attribute = key.substr(comma + 1);
        key.erase(comma);
      }
      // The first span whose text fits the pattern decides. If its record is not found, the match
      // fails without trying the link or the source.
      return FindRecord(page, context, key, attribute, value, feed, item);
    }
    if (holder->HasAttribute(u"href") &&
        FindRecord(page, context, kAnyFeedKey, kLinkUrl,
                   ResolveUrl(page.url, holder->GetAttribute(u"href")), feed, item))
      return true;
  }
  std::u16string source = ResolveUrl(page.url, node->GetAttribute(u"src"));
  // An address recorded both as a thumbnail and as content resolves to the thumbnail's record.
  return FindRecord(page, context, kAnyFeedKey, kThumbnailUrl, source, feed, item) ||
         FindRecord(page, context, kAnyFeedKey, kContentUrl, source, feed, item);
}

// Looks in the index first, then treats the key as a link id and opens that feed. On success the
// feed is set, but the item may not be.
bool RssPageHandler::FindRecord(const WebPage& page,
                                RssContext& context,
                                const std::u16string& key,
                                const std::u16string& attribute,
                                const std::u16string& value,
                                ContentFeedPtr& feed,
                                ContentItemPtr& item) {
  if (const FeedItemRecord* record =
          context.itemRecords.Find({key, attribute, RecordValue(attribute, value)})) {
    feed = record->feed;
    item = record->item;
    return true;
  }
  auto mapped = context.idMap.find(key);
  if (mapped == context.idMap.end())
    return false;
  ContentFeedPtr made = NewFeed(page, mapped->second);
  if (!made)
    return false;
  feed = std::move(made);
  // This feed has no indexed items to choose from, so a uid is carried in a bare item that holds
  // just the guid. For other attributes the caller's item is left as it was and the result is
  // still true.
  if (attribute == kUid) {
    item = std::make_shared<ContentItem>(feed);
    item->guid = value;
  }
  return true;
}

void RssPageHandler::AddRecord(RssContext& context,
                               const ContentFeedPtr& feed,
                               const ContentItemPtr& item,
                               const std::u16string& key,
                               const std::u16string& attribute,
                               const std::u16string& value) {
  context.itemRecords.Add({key, attribute, RecordValue(attribute, value)}, {feed, item});
}

// Goes through the links in document order. At each one, a feed already on the page that has items
// is preferred, then the exclusive feed, which is opened anew and may have no items yet. A page
// without link elements gives false.
bool RssPageHandler::GetFeedForPage(WebPage* page, ContentFeedPtr& feed) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!page)
    return false;
  for (const DomNodePtr& link : DomDocumentGetElementsByTagName(page->document, u"link")) {
    std::u16string href = ResolveUrl(page->url, link->GetAttribute(u"href"));
    ContentFeedPtr found = page->FindFeed(href);
    if (found && !found->GetItems().empty()) {
      feed = found;
      return true;
    }
    RssContext* context = ContextOf(page);
    if (context && !context->exclusiveFeedUrl.empty()) {
      if (ContentFeedPtr made = NewFeed(*page, context->exclusiveFeedUrl)) {
        feed = std::move(made);
        return true;
      }
    }
  }
  return false;
}

}  // namespace lumetra
