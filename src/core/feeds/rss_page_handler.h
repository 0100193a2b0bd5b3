#pragma once

// Finds the syndication feeds a visited page advertises with "link"
// elements, asks each for its first item, and once a feed delivers makes the
// page launchable and records its items' links, media URLs and guids, so that
// a picture on the page can be mapped to the feed and item that show it.
// Page authors steer it with two class markers: "mbf-only" on a link names
// the feed that launching the page opens, "mbf-item" on a span beside an
// image names the item the image stands for.
//
// Every feed it makes comes through ContentFeed::Create with the page's
// local-read scope, so a page from the web never opens a local feed file.
// Its pending feeds know their page by number only: a page destroyed before
// its feed answers is simply not found.
//
// Threading: the application thread only.

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "src/core/app/signals.h"
#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

// Space- or comma-separated second-level labels of sites whose pages get no
// feeds from discovery (in the "SiteHosts" settings group); none by default.
inline constexpr char16_t kFeedDiscoveryExcludedLabelsKey[] = u"FeedDiscoveryExcludedLabels";

// The text of an "mbf-item" span, "#key value": the key names a feed (and,
// after a comma, an attribute); the value is the rest without the white space
// that ends it (one white-space character when there is nothing else). The
// value is "everything up to the last non-space", not "as little as possible
// before trailing space": the lazy form retries the trailing match at every
// character and is quadratic on a long run of white space.
inline constexpr char16_t kFeedMarkerPattern[] =
    u"\\s*#([A-Za-z0-9_:.,\\-]+) (.*\\S|\\s)\\s*";

// What a page handler remembers of the items its feeds delivered:
// (key, attribute name, value) -> the first item that carried it.
struct FeedItemRecord {
  ContentFeedPtr feed;
  ContentItemPtr item;
};
using FeedItemRecordKey = std::tuple<std::u16string, std::u16string, std::u16string>;

// A feed's items are indexed at the first look-up, not when they arrive:
// most visits never look one up, and a 10,000-item feed made 80,000
// entries. The items delivered are kept as they were then, and everything
// is indexed in the order it was added, so an earlier record of the same
// triple stays.
class FeedItemRecords {
 public:
  // Records each item of |feed| under |key| and under "*": its link
  // ("linkUrl"), each content and thumbnail URL ("contentUrl",
  // "thumbnailUrl") and its guid ("uid"). URL values are recorded decoded:
  // |urls_decoded| says the items hold them so already (decoding twice
  // would change a "%25").
  void AddFeedItems(const ContentFeedPtr& feed, const std::u16string& key, bool urls_decoded);
  // One record, its value as it is to be found.
  void Add(FeedItemRecordKey key, FeedItemRecord record);
  const FeedItemRecord* Find(const FeedItemRecordKey& key) const;

 private:
  struct DeliveredItems {
    ContentFeedPtr feed;
    ContentItemList items;
    std::u16string key;
    bool urlsDecoded = false;
  };
  void IndexDelivered() const;

  mutable std::vector<DeliveredItems> delivered_;
  mutable std::map<FeedItemRecordKey, FeedItemRecord> records_;
};

class RssPageHandler : public WebPageHandler, public has_slots {
 public:
  // One page's records.
  class RssContext : public WebPageHandler::Context {
   public:
    FeedItemRecords itemRecords;
    // Element id -> feed URL, of "mbf-only" links that carry an id.
    std::map<std::u16string, std::u16string> idMap;
    std::u16string exclusiveFeedUrl;
  };

  RssPageHandler();

  void pageLoaded(WebPage* page) override;
  void pageUnloaded(WebPage* page) override;
  bool CanHandle(WebPage* page, const PageElementInfo& element) override;
  bool CreateFeedForElement(WebPage* page,
                            const PageElementInfo& element,
                            ContentFeedPtr& feed,
                            ContentItemPtr& item) override;
  bool GetFeedForPage(WebPage* page, ContentFeedPtr& feed) override;

  // A feed made by pageLoaded reported its first page (or its failure).
  void OnFeedChanged(std::shared_ptr<ContentFeed> feed);
  bool MatchElement(const WebPage& page,
                    const PageElementInfo& element,
                    RssContext& context,
                    ContentFeedPtr& feed,
                    ContentItemPtr& item);
  // URL values are compared in their decoded form on both sides. A feed made
  // for an id-map entry comes through the factory with the page's scope.
  bool FindRecord(const WebPage& page,
                  RssContext& context,
                  const std::u16string& key,
                  const std::u16string& attribute,
                  const std::u16string& value,
                  ContentFeedPtr& feed,
                  ContentItemPtr& item);
  // Keeps an earlier record of the same triple.
  void AddRecord(RssContext& context,
                 const ContentFeedPtr& feed,
                 const ContentItemPtr& item,
                 const std::u16string& key,
                 const std::u16string& attribute,
                 const std::u16string& value);

 private:
  struct Pending {
    std::u16string elementId;
    int32_t pageId = 0;
  };
  RssContext* ContextOf(WebPage* page) const;

  std::map<ContentFeedPtr, Pending> pendingFeeds;
};

}  // namespace lumetra
