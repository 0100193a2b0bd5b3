/*
 * Makes feeds from a page's quick links, then answers which feed and item show a given picture.
 * pageLoaded parks each new feed in pendingFeeds and asks it to load; its first report reaches
 * OnFeedChanged, which files the items in the page's context. CanHandle and CreateFeedForElement
 * search only that context, so they find nothing until a feed has reported. pageUnloaded drops the
 * feeds still waiting for that page.
 */
#include "src/core/feeds/orvella_quick_page_handler.h"

#include <cstdio>
#include <set>

#include "src/core/app/application_thread.h"
#include "src/core/app/page_element_info.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/feeds/orvella_quick_content_feed.h"
#include "src/core/feeds/web_page.h"

namespace lumetra {

namespace {

// These build the keys for itemRecords.Find. They must equal the names the records are stored
// under, or each lookup misses.
constexpr char16_t kAnyFeedKey[] = u"*";
constexpr char16_t kLinkUrl[] = u"linkUrl";
constexpr char16_t kContentUrl[] = u"contentUrl";
constexpr char16_t kThumbnailUrl[] = u"thumbnailUrl";

}  // namespace

OrvellaQuickPageHandler::OrvellaQuickPageHandler() {
  keywords = {u"orvellaquick"};
}

OrvellaQuickPageHandler::~OrvellaQuickPageHandler() = default;

// Null until pageLoaded has found a link element on the page. The cast relies on pageLoaded
// storing this very type.
OrvellaQuickPageHandler::OrvellaQuickContext* OrvellaQuickPageHandler::ContextOf(
    WebPage* page) const {
  return static_cast<OrvellaQuickContext*>(GetContext(page));
}

void OrvellaQuickPageHandler::pageLoaded(WebPage* page) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!page)
    return;
  DomNodeList links = DomDocumentGetElementsByTagName(page->document, u"link");
  if (links.empty())
    return;
  DomNodeList images = DomDocumentGetElementsByTagName(page->document, u"img");
  if (!ContextOf(page))
    SetContext(page, std::make_unique<OrvellaQuickContext>());
  // Two links that resolve to one URL give one feed, and FindFeed skips a URL the page already has
  // a feed for.
  std::set<std::u16string> seen;
  for (const DomNodePtr& link : links) {
    if (!ContainsNoCase(link->GetAttribute(u"type"), kOrvellaQuickType))
      continue;
    std::u16string href = ResolveUrl(page->url, link->GetAttribute(u"href"));
    if (!seen.insert(href).second || page->FindFeed(href))
      continue;
    auto feed = std::make_shared<OrvellaQuickContentFeed>(href, images, page->url);
    std::string why;
    if (!ContentFeed::Admit(feed, page->localScope, &why)) {
      std::fprintf(stderr, "orvella: the quick feed %s of %s is not opened: %s\n",
                   WideToUtf8String(href).c_str(), WideToUtf8String(page->url).c_str(),
                   why.c_str());
      continue;
    }
    // Entered before the request, since RequestRange can report a failed start before it returns
    // and OnFeedChanged ignores a feed it does not find here. The map also keeps the feed alive
    // while it loads.
    pendingFeeds[feed] = Pending{link->GetAttribute(u"id"), page->pageId};
    // Connected first: a feed that cannot load reports at once.
    feed->feedChanged.connect(this, &OrvellaQuickPageHandler::OnFeedChanged);
    page->AddFeed(feed);
    // Asking for one item is enough: the first load delivers the whole document's items.
    feed->RequestRange({0, 1});
  }
}

void OrvellaQuickPageHandler::OnFeedChanged(std::shared_ptr<ContentFeed> feed) {
  DCHECK_ON_APPLICATION_THREAD();
  auto pending = pendingFeeds.find(feed);
  if (pending == pendingFeeds.end())
    return;
  // Only the first report counts; later ones no longer reach this handler.
  feed->feedChanged.disconnect(this);
  std::u16string key = pending->second.elementId;
  if (key.empty())
    key = feed->webLink;
  WebPage* page = WebPage::FromId(pending->second.pageId);
  // Ends the use of the iterator, so key and page are read before it. The by-value parameter still
  // holds the feed.
  pendingFeeds.erase(pending);
  if (!page)
    return;
  // The items hold their URLs decoded already.
  if (OrvellaQuickContext* context = ContextOf(page))
    context->itemRecords.AddFeedItems(feed, key, true);
  // With two feeds delivering, the delegate hears once; a failed or empty feed leaves the flag
  // alone.
  if (!feed->GetItems().empty() && !page->launchable) {
    page->launchable = true;
    if (page->delegate)
      page->delegate->LaunchableChanged(page);
  }
}

void OrvellaQuickPageHandler::pageUnloaded(WebPage* page) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!page)
    return;
  for (auto it = pendingFeeds.begin(); it != pendingFeeds.end();) {
    if (it->second.pageId == page->pageId) {
      // Disconnected before the erase, which may release the last reference to the feed.
      it->first->feedChanged.disconnect(this);
      it = pendingFeeds.erase(it);
    } else {
      ++it;
    }
  }
}

// Runs the full lookup and discards its results, so both answers agree.
bool OrvellaQuickPageHandler::CanHandle(WebPage* page, const PageElementInfo& element) {
  ContentFeedPtr feed;
  ContentItemPtr item;
  return CreateFeedForElement(page, element, feed, item);
}

bool OrvellaQuickPageHandler::CreateFeedForElement(WebPage* page,
                                                   const PageElementInfo& element,
                                                   ContentFeedPtr& feed,
                                                   ContentItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  OrvellaQuickContext* context = ContextOf(page);
  if (!context || !EqualsNoCase(element.tag_name, u"img"))
    return false;
  return MatchElement(page->url, element, *context, feed, item);
}

bool OrvellaQuickPageHandler::MatchElement(const std::u16string& page_url,
                                           const PageElementInfo& element,
                                           OrvellaQuickContext& context,
                                           ContentFeedPtr& feed,
                                           ContentItemPtr& item) {
  const DomNodePtr& node = element.node;
  if (!node)
    return false;
  // Only the direct parent counts as the link; an image nested deeper is matched by its source.
  DomNodePtr holder = EqualsNoCase(node->GetNodeName(), u"a") ? node : node->GetParentNode();
  if (holder && holder->HasAttribute(u"href") &&
      FindRecord(context, kAnyFeedKey, kLinkUrl,
                 UrlDecode(ResolveUrl(page_url, holder->GetAttribute(u"href"))), feed, item))
    return true;
  // Decoded once, after resolving: "a%2520b" is looked up as "a%20b". The thumbnail is tried
  // before the content.
  const std::u16string source = UrlDecode(ResolveUrl(page_url, node->GetAttribute(u"src")));
  return FindRecord(context, kAnyFeedKey, kThumbnailUrl, source, feed, item) ||
         FindRecord(context, kAnyFeedKey, kContentUrl, source, feed, item);
}

// On a miss feed and item stay untouched, so callers can chain lookups.
bool OrvellaQuickPageHandler::FindRecord(const OrvellaQuickContext& context,
                                         const std::u16string& key,
                                         const std::u16string& attribute,
                                         const std::u16string& value,
                                         ContentFeedPtr& feed,
                                         ContentItemPtr& item) {
  const FeedItemRecord* record = context.itemRecords.Find({key, attribute, value});
  if (!record)
    return false;
  feed = record->feed;
  item = record->item;
  return true;
}

// Takes the first link in document order whose feed has items. The link's type is not checked.
bool OrvellaQuickPageHandler::GetFeedForPage(WebPage* page, ContentFeedPtr& feed) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!page)
    return false;
  for (const DomNodePtr& link : DomDocumentGetElementsByTagName(page->document, u"link")) {
    ContentFeedPtr found = page->FindFeed(ResolveUrl(page->url, link->GetAttribute(u"href")));
    if (found && !found->GetItems().empty()) {
      feed = found;
      return true;
    }
  }
  return false;
}

}  // namespace lumetra
