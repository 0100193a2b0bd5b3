/*
 * Makes feeds from a source text and a content-source id, and holds the behaviour feeds share: the
 * item list with its guid index, the titles, the launch query and the feed data. CreateForUrl
 * turns a prefixed address into a call of Create, which decides the local read scope, builds the
 * subclass, stores the scope and only then initialises the feed. Admit runs the same scope check
 * for a feed built elsewhere. A feed must be owned by a shared_ptr before Initialize, because its
 * feed item points back to it weakly.
 */
#include "src/core/feeds/content_feed.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>

#include "src/core/app/file_utils.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/feeds/aol_images_content_feed.h"
#include "src/core/feeds/ask_images_content_feed.h"
#include "src/core/feeds/attachment_content_feed.h"
#include "src/core/feeds/bebo_content_feed.h"
#include "src/core/feeds/friendster_content_feed.h"
#include "src/core/feeds/hi5_content_feed.h"
#include "src/core/feeds/java_script_content_feed.h"
#include "src/core/feeds/kodak_content_feed.h"
#include "src/core/feeds/live_search_images_content_feed.h"
#include "src/core/feeds/local_file_content_feed.h"
#include "src/core/feeds/orvella_quick_content_feed.h"
#include "src/core/feeds/rss_content_feed.h"
#include "src/core/service/stats_log.h"

namespace lumetra {

namespace {

constexpr char16_t kFeedSettingsGroup[] = u"Feeds";
// Launch parameters are the query of a URL built on this base.
constexpr char16_t kLaunchBaseKey[] = u"LaunchParametersBase";
constexpr char16_t kDefaultLaunchBase[] = u"https://www.orvella.com/launch";
constexpr char16_t kFeedIconBaseKey[] = u"FeedIconBase";
constexpr char16_t kDefaultFeedIconBase[] = u"https://static.orvella.com/static/images/";
constexpr char16_t kTitleSeparator[] = u" \u00BB ";
constexpr char16_t kJsFeedPrefix[] = u"jsfeed:";
constexpr char16_t kFeedPrefix[] = u"feed:";

// Allocated once and never freed, so a parse thread that outlives static destruction at exit still
// finds a valid mutex.
std::mutex& FeedDataLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Callers that don't want the reason pass null, so each failure path can report without testing
// the pointer itself.
void Fail(std::string* error, std::string reason) {
  if (error)
    *error = std::move(reason);
}

// Gives a bare feed with neither scope nor feed item; Create adds both. Ids served another way
// (empty, attachment, script) have no case here and give null, as unknown ids do, so a new feed
// kind needs its case here as well as its id.
std::shared_ptr<ContentFeed> MakeFeedOfType(const std::u16string& source, uint32_t type) {
  switch (type) {
    case ContentSources::kAskImages:
      return std::make_shared<AskImagesContentFeed>(source);
    case ContentSources::kFriendster:
      return std::make_shared<FriendsterContentFeed>(source);
    case ContentSources::kBebo:
      return std::make_shared<BeboContentFeed>(source);
    case ContentSources::kRss:
      return std::make_shared<RssContentFeed>(source);
    case ContentSources::kLiveSearchImages:
      return std::make_shared<LiveSearchImagesContentFeed>(source);
    case ContentSources::kAolImages:
      return std::make_shared<AolImagesContentFeed>(source);
    case ContentSources::kHi5:
      return std::make_shared<Hi5ContentFeed>(source);
    case ContentSources::kLocalFile:
      return std::make_shared<LocalFileContentFeed>(source);
    case ContentSources::kKodak:
      return std::make_shared<KodakContentFeed>(source);
    case ContentSources::kOrvellaQuick:
      return std::make_shared<OrvellaQuickContentFeed>(source);
    default:
      return nullptr;
  }
}

// The scope a feed of |type| for |source| reads with, or none (and |error|)
// when the caller may not open it: outside input names web feeds only.
std::optional<LocalReadScope> ScopeForSource(const std::u16string& source,
                                             uint32_t type,
                                             const LocalReadScope& local,
                                             std::string* error) {
  if (type == ContentSources::kLocalFile) {
    if (!local.AllowsFolder(source)) {
      Fail(error, "a local folder opens only when the person asked for it");
      return std::nullopt;
    }
    // The scope is narrowed to the folder being opened, even when the caller's own scope allows
    // more.
    return LocalReadScope::ForFolder(source);
  }
  if (!IsWebUrl(source)) {
    if (!local.Allows(source)) {
      Fail(error, "a feed from outside must have an http or https URL");
      return std::nullopt;
    }
    return local;
  }
  // A web feed gets the empty scope whatever the caller holds, so a caller's local rights don't
  // pass to content fetched from the web.
  return LocalReadScope();
}

}  // namespace

// Ids not listed count as scraped pages, which takes in the site feeds and also script feeds (35).
// A new kind that reads Media RSS or local files therefore needs a case of its own.
int32_t GetFeedOrigin(uint32_t type) {
  switch (type) {
    case ContentSources::kRss:
    case ContentSources::kEmpty:
    case ContentSources::kUnservedMediaRss16:
    case ContentSources::kUnservedMediaRss22:
    case ContentSources::kAttachment:
      return kOriginMediaRss;
    case ContentSources::kLocalFile:
    case ContentSources::kUnservedLocal33:
      return kOriginLocal;
    case ContentSources::kOrvellaQuick:
      return kOriginOrvellaQuick;
    default:
      return kOriginScraper;
  }
}

ContentFeed::ContentFeed(uint32_t type, const std::u16string& feed_url)
    : type(type),
      origin(GetFeedOrigin(type)),
      propertyGroup(std::make_unique<JavaScriptPropertyGroup>(std::u16string(), nullptr)) {
  // SetUrl writes into the property group as well as the member, so the group has to exist by now;
  // the initialiser list has made it.
  SetUrl(feed_url);
}

ContentFeed::~ContentFeed() = default;

std::shared_ptr<ContentFeed> ContentFeed::Create(const std::u16string& source,
                                                 uint32_t type,
                                                 const LocalReadScope& local,
                                                 std::string* error) {
  // For an attachment the source is a decimal id, not an address: "512" asks for attachment 512,
  // and malformed text asks for id 0.
  if (type == ContentSources::kAttachment)
    return GetAttachmentFeed(ParseInt64Id(source));
  if (type == ContentSources::kJavaScript) {
    if (source.empty()) {
      Fail(error, "a script feed needs a feed URL");
      return nullptr;
    }
    // Its page would be loaded from that address.
    if (StartsWithNoCase(source, u"file:") && !local.Allows(source)) {
      Fail(error, "a script feed from outside may not name a local file");
      return nullptr;
    }
    return JavaScriptContentFeed::Create(source);
  }
  std::optional<LocalReadScope> scope = ScopeForSource(source, type, local, error);
  if (!scope)
    return nullptr;
  std::shared_ptr<ContentFeed> feed = MakeFeedOfType(source, type);
  if (!feed) {
    Fail(error, "no feed kind for content source " + std::to_string(type));
    return nullptr;
  }
  // The scope goes in before Initialize, so that an override which starts reading there already
  // has it.
  feed->localScope = std::move(*scope);
  feed->Initialize();
  return feed;
}

bool ContentFeed::Admit(const std::shared_ptr<ContentFeed>& feed,
                        const LocalReadScope& local,
                        std::string* error) {
  if (!feed) {
    Fail(error, "no feed");
    return false;
  }
  // The kinds Create serves without a scope of their own have no such maker.
  if (feed->type == ContentSources::kAttachment || feed->type == ContentSources::kJavaScript) {
    Fail(error, "content source " + std::to_string(feed->type) + " is made only by Create");
    return false;
  }
  // The check uses the URL the feed carries at this moment. Until it passes nothing on the feed is
  // touched, which keeps the promise that a refused feed stays as it was.
  std::optional<LocalReadScope> scope = ScopeForSource(feed->GetUrl(), feed->type, local, error);
  if (!scope)
    return false;
  feed->localScope = std::move(*scope);
  feed->Initialize();
  return true;
}

std::shared_ptr<ContentFeed> ContentFeed::CreateForUrl(const std::u16string& url,
                                                       const LocalReadScope& local,
                                                       std::string* error) {
  if (url.empty()) {
    Fail(error, "no feed URL");
    return nullptr;
  }
  if (StartsWithNoCase(url, kJsFeedPrefix))
    return Create(url.substr(std::char_traits<char16_t>::length(kJsFeedPrefix)),
                  ContentSources::kJavaScript, local, error);
  std::u16string feed_url = url;
  if (StartsWithNoCase(url, kFeedPrefix))
    feed_url = url.substr(std::char_traits<char16_t>::length(kFeedPrefix));
  if (feed_url.empty()) {
    Fail(error, "no feed URL after \"feed:\"");
    return nullptr;
  }
  return Create(feed_url, ContentSources::kRss, local, error);
}

std::shared_ptr<ContentFeed> ContentFeed::CreateEmpty() {
  auto feed = std::make_shared<ContentFeed>(ContentSources::kEmpty, std::u16string());
  feed->Initialize();
  // Bounds start out as the full int32 range, meaning the extent is unknown. Closing both ranges
  // at [0, 0) marks the feed as fully loaded with nothing before or after.
  feed->loadedRange = IndexRange{0, 0};
  feed->bounds = IndexRange{0, 0};
  return feed;
}

void ContentFeed::RequestRange(IndexRange) {}

void ContentFeed::LoaderReleased() {}

void ContentFeed::LoadFromDocument(const DomDocumentPtr&, const std::u16string&) {}

void ContentFeed::Initialize() {
  // weak_from_this is empty until a shared_ptr owns the feed, so this can't move into the
  // constructor: the feed item would never find its feed.
  feedItem = std::make_shared<ContentItem>(weak_from_this());
  initialized = true;
}

void ContentFeed::ClearItems() {
  items.clear();
}

// With the default limit the 10000th item is still taken and the next one dropped without notice.
// Adding at the front shifts the index of every item already listed, which is why the caller has
// to adjust the ranges.
void ContentFeed::AddItem(const std::u16string& source_url, const ContentItemPtr& item,
                          bool append) {
  if (!item || static_cast<int64_t>(items.size()) >= maxItems)
    return;
  if (append)
    items.push_back(item);
  else
    items.insert(items.begin(), item);
  // A later item with the same guid replaces the earlier one in the index, though both stay in the
  // list. Items without a guid can't be found by it.
  if (!item->guid.empty())
    guidIndex[item->guid] = item;
  if (item->sourceUrl.empty())
    item->sourceUrl = source_url;
  // Fixes the item's XML as it is now, so title, link and media should be complete before the item
  // is added.
  item->CacheMediaRss();
}

// The index owns its items and outlives ClearItems, so the result may be an item that is no longer
// in the list.
ContentItemPtr ContentFeed::FindItemByGuid(const std::u16string& guid) const {
  auto it = guidIndex.find(guid);
  return it == guidIndex.end() ? nullptr : it->second;
}

// Searches by pointer, not by guid, in linear time. Null means the item is the first one or isn't
// in this list, so the two cases can't be told apart; GetNextItem does the same at the other end.
ContentItemPtr ContentFeed::GetPreviousItem(const ContentItemPtr& item) const {
  auto it = std::find(items.begin(), items.end(), item);
  if (it == items.end() || it == items.begin())
    return nullptr;
  return *(it - 1);
}

ContentItemPtr ContentFeed::GetNextItem(const ContentItemPtr& item) const {
  auto it = std::find(items.begin(), items.end(), item);
  if (it == items.end() || it + 1 == items.end())
    return nullptr;
  return *(it + 1);
}

// The address is kept twice, as a member for native code and as a property for layouts and script.
// Changing it through here keeps the two equal.
void ContentFeed::SetUrl(const std::u16string& url) {
  feedUrl = url;
  propertyGroup->Set(kFeedUrlKey, url, PropertyGroup::kChangeProgram);
}

void ContentFeed::SetNavBarIcon(const std::u16string& url) {
  propertyGroup->Set(kNavBarIconKey, url, PropertyGroup::kChangeProgram);
}

void ContentFeed::SetNavBarText(const std::u16string& text) {
  propertyGroup->Set(kNavBarTextKey, text, PropertyGroup::kChangeProgram);
}

void ContentFeed::SetPropertyGroup(std::unique_ptr<JavaScriptPropertyGroup> group) {
  // Ignoring null keeps propertyGroup non-null, which the setters above rely on. The old group is
  // destroyed with its values, so a pointer taken earlier from GetPropertyGroup ends here.
  if (group)
    propertyGroup = std::move(group);
}

// The first rule that fits wins. A site name with a search query gives "Site » cats"; a Local
// category shows the folder path, a Channels category the feed title, and other categories their
// name alone. The plain title is used only when there is no category name.
std::u16string ContentFeed::GetDisplayTitle() const {
  if (!siteName.empty() && !searchQuery.empty())
    return siteName + kTitleSeparator + searchQuery;
  if (!category.name.empty()) {
    if (EqualsNoCase(category.name, u"Local"))
      return category.name + kTitleSeparator + FileUrlToPath(feedUrl);
    if (EqualsNoCase(category.name, u"Channels"))
      return category.name + kTitleSeparator + title;
    return category.name;
  }
  return title;
}

// A category takes precedence over the address, so a feed opened from the side menu is named by
// "f" and, for Local and Channels, "c". Without one, an RSS feed is named by its url and cs=11.
// With neither category nor address the parameter map stays empty.
std::u16string ContentFeed::GetLaunchParameters(const std::u16string& url_override) {
  const std::u16string& url = url_override.empty() ? feedUrl : url_override;
  std::map<std::u16string, std::u16string> parameters;
  if (!category.name.empty()) {
    parameters[u"f"] = category.name;
    if (EqualsNoCase(category.name, u"Local")) {
      parameters[u"c"] = category.item;
    } else if (EqualsNoCase(category.name, u"Channels")) {
      std::map<std::u16string, std::u16string> channel;
      // A channel's item is itself an address, and only its "c" value is carried over: an item
      // ending in "?c=7" gives c=7.
      Url(category.item).GetQueryParameters(channel);
      auto it = channel.find(u"c");
      if (it != channel.end())
        parameters[u"c"] = it->second;
    }
  } else if (!url.empty()) {
    if (type == ContentSources::kJavaScript) {
      // Putting the prefix back lets CreateForUrl recognise the address as a script feed again;
      // that is why no "cs" is written for it.
      parameters[u"url"] = EnsurePrefix(url, kJsFeedPrefix);
    } else {
      parameters[u"url"] = url;
      parameters[u"cs"] = Utf8ToWideString(std::to_string(type));
    }
  }
  Url launch(GetSettingValue(kFeedSettingsGroup, kLaunchBaseKey, kDefaultLaunchBase));
  // Dropping any query the configured base has leaves just the parameters set here in the result.
  launch.clear_query();
  launch.SetQueryParameters(parameters);
  launchParameters = launch.query();
  return launchParameters;
}

void ContentFeed::SetFeedData(const DomNodePtr& data) {
  std::lock_guard<std::mutex> hold(FeedDataLock());
  feedData = data;
}

DomNodePtr ContentFeed::CloneFeedData() const {
  std::lock_guard<std::mutex> hold(FeedDataLock());
  // The deep copy is made while the lock is held, so a store from the parse thread can't replace
  // the tree midway. The caller then reads its own tree without the lock.
  return feedData ? feedData->CloneNode(true) : nullptr;
}

// The parts are joined as they are, so a configured base has to end in a slash: "site.aol" becomes
// the base followed by "site.aol.png".
std::u16string MakeFeedIconUrl(const std::string& icon_name) {
  return GetSettingValue(kFeedSettingsGroup, kFeedIconBaseKey, kDefaultFeedIconBase) +
         Utf8ToWideString(icon_name) + u".png";
}

int64_t ParseInt64Id(const std::u16string& text) {
  if (text.empty())
    return 0;
  std::string utf8;
  if (!WideToUtf8(text, utf8))
    return 0;
  int64_t value = 0;
  const char* end = utf8.data() + utf8.size();
  auto [stop, status] = std::from_chars(utf8.data(), end, value);
  // The whole text must be consumed: "-5" gives -5, while "12x", " 5", "+5" and a number beyond 64
  // bits all give 0. A result of 0 therefore doesn't tell a real zero from bad text.
  if (status != std::errc() || stop != end)
    return 0;
  return value;
}

}  // namespace lumetra
