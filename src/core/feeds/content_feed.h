#pragma once

// The ordered list of content items that the wall shows, with where it comes
// from (its URL and content source), which part of it is loaded, how far it
// may extend, its titles and the property group through which layouts and
// page script see it. Every source of items is a subclass; the factories
// make a feed from a content-source id or from a feed URL.
//
// Threading: feeds are made, changed and read on the application thread.
// The one exception is the feed data, which a paged feed's parse thread may
// store while layout requests copy it; it alone is guarded by a lock (one
// process-wide mutex, not re-entrant, held only for the store or the copy).

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "src/core/app/dom_document.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/signals.h"
#include "src/core/feeds/content_item.h"
#include "src/core/feeds/java_script_property_group.h"

namespace lumetra {

class ContentItemActions;

// The numbering of feed kinds; written into launch URLs as "cs".
struct ContentSources {
  enum : uint32_t {
    kAskImages = 4,
    kFriendster = 7,
    kBebo = 10,
    kRss = 11,
    kEmpty = 12,  // a plain feed, made only by CreateEmpty
    kLiveSearchImages = 14,
    kAolImages = 15,
    kHi5 = 18,
    kLocalFile = 21,
    kKodak = 29,
    kAttachment = 30,
    kOrvellaQuick = 32,
    kJavaScript = 35,  // feeds written in page script
    // Ids no feed class serves; they count only for their feed origin.
    kUnservedMediaRss16 = 16,
    kUnservedMediaRss22 = 22,
    kUnservedLocal33 = 33,
  };
};

// A half-open range of item indexes.
struct IndexRange {
  int32_t begin = 0;
  int32_t end = 0;
  bool operator==(const IndexRange&) const = default;
};

// The side-menu category a feed was opened from, and its item.
struct FeedCategory {
  std::u16string name;
  std::u16string item;
};

inline constexpr char16_t kFeedUrlKey[] = u"com.orvella.feed.url";
inline constexpr char16_t kNavBarIconKey[] = u"com.orvella.nav-bar.icon";
inline constexpr char16_t kNavBarTextKey[] = u"com.orvella.nav-bar.text";

class ContentFeed : public std::enable_shared_from_this<ContentFeed> {
 public:
  static constexpr int32_t kMaxItems = 10000;

  ContentFeed(uint32_t type, const std::u16string& feed_url);
  virtual ~ContentFeed();
  ContentFeed(const ContentFeed&) = delete;
  ContentFeed& operator=(const ContentFeed&) = delete;

  // The feed of a content-source id with |source| as its URL, initialised;
  // empty for ids without a class and for a source the caller may not open
  // (|error| then says why). This is the one way in for feeds made from
  // outside text. Input from outside (pages, launch URLs, feeds, service
  // answers) comes with the empty scope and may name web feeds only; a local
  // feed file needs a |local| scope that allows it, and a local folder
  // (content source 21) one that allows the folder. A local feed reads with
  // the caller's scope, a folder feed with its folder's, a web feed with none.
  static std::shared_ptr<ContentFeed> Create(const std::u16string& source,
                                             uint32_t type,
                                             const LocalReadScope& local = LocalReadScope(),
                                             std::string* error = nullptr);
  // The gate of Create for a feed its maker built itself, with what only the
  // maker knows (a page's images): its URL is checked as Create checks a
  // source of the feed's type, it gets the scope its loads read with, and it
  // is initialised. False (with |error|) when the caller may not open it;
  // the feed is then left as it was.
  static bool Admit(const std::shared_ptr<ContentFeed>& feed,
                    const LocalReadScope& local = LocalReadScope(),
                    std::string* error = nullptr);
  // "jsfeed:" gives a script feed, "feed:" (any case) and plain URLs an RSS
  // feed, through Create; empty for an empty or unusable URL.
  static std::shared_ptr<ContentFeed> CreateForUrl(const std::u16string& url,
                                                   const LocalReadScope& local = LocalReadScope(),
                                                   std::string* error = nullptr);
  // A plain initialised feed without URL whose ranges are closed at [0, 0).
  static std::shared_ptr<ContentFeed> CreateEmpty();

  // Why a feed ended without loading: its source could not be fetched, or
  // what came was nothing this feed reads. Tells a failed load from a source
  // that holds no pictures.
  enum class LoadFailure { kNone, kNotLoaded, kUnreadable };
  virtual LoadFailure GetLoadFailure() const { return LoadFailure::kNone; }

  virtual void RequestRange(IndexRange range);
  // A document load of this feed went away before its last report.
  virtual void LoaderReleased();
  virtual void LoadFromDocument(const DomDocumentPtr& document, const std::u16string& url);
  // Makes the feed item; subclasses call this first.
  virtual void Initialize();
  // Empties the list; the guid index keeps its entries.
  virtual void ClearItems();

  // Drops |item| when it is empty or the list is full; the caller updates
  // the ranges and emits feedChanged.
  void AddItem(const std::u16string& source_url, const ContentItemPtr& item, bool append);
  ContentItemPtr FindItemByGuid(const std::u16string& guid) const;
  ContentItemPtr GetPreviousItem(const ContentItemPtr& item) const;
  ContentItemPtr GetNextItem(const ContentItemPtr& item) const;
  const ContentItemList& GetItems() const { return items; }

  const std::u16string& GetUrl() const { return feedUrl; }
  // The local files this feed's loads may read; set only by Create.
  const LocalReadScope& GetLocalReadScope() const { return localScope; }
  void SetUrl(const std::u16string& url);
  void SetNavBarIcon(const std::u16string& url);
  void SetNavBarText(const std::u16string& text);
  std::u16string GetDisplayTitle() const;
  // The query text that names this feed in a launch URL; remembered in
  // launchParameters.
  std::u16string GetLaunchParameters(const std::u16string& url_override);

  JavaScriptPropertyGroup* GetPropertyGroup() const { return propertyGroup.get(); }
  // The script feed brings its own group.
  void SetPropertyGroup(std::unique_ptr<JavaScriptPropertyGroup> group);

  void SetFeedData(const DomNodePtr& data);
  // A deep copy of the feed data, or empty.
  DomNodePtr CloneFeedData() const;

  // Emitted with the feed itself whenever its items, ranges or bounds
  // changed.
  signal1<std::shared_ptr<ContentFeed>> feedChanged;

  std::u16string title;
  std::u16string webLink;
  std::u16string searchQuery;
  // The name of the search provider whose results these are; empty otherwise.
  std::u16string searchProvider;
  std::u16string siteName;
  FeedCategory category;
  // Set by the UI while the feed is shown (its controller's
  // ContentItemUIDelegate); not owned.
  ContentItemActions* itemDelegate = nullptr;
  ContentItemPtr feedItem;
  const uint32_t type;
  IndexRange loadedRange;
  IndexRange bounds{INT32_MIN, INT32_MAX};
  IndexRange pendingRange;
  const int32_t origin;
  int32_t maxItems = kMaxItems;
  bool initialized = false;
  std::u16string launchParameters;
  // The location fragment a side-menu layout gave the feed it opened, which
  // names it for the host page in place of its address; empty otherwise.
  std::u16string embedFragment;

 protected:
  ContentItemList items;

 private:
  std::u16string feedUrl;
  LocalReadScope localScope;
  std::map<std::u16string, ContentItemPtr> guidIndex;
  std::unique_ptr<JavaScriptPropertyGroup> propertyGroup;
  DomNodePtr feedData;
};

using ContentFeedPtr = std::shared_ptr<ContentFeed>;

// The usage log's origin of a content-source id.
int32_t GetFeedOrigin(uint32_t type);

// The image of a feed icon ("site.aol") on the product's static host.
std::u16string MakeFeedIconUrl(const std::string& icon_name);

// A decimal signed 64-bit id; 0 for an empty or malformed text.
int64_t ParseInt64Id(const std::u16string& text);

}  // namespace lumetra
