/*
 * Pins down what all feeds share: how a feed is made, what it may read, how it holds its items and
 * how it describes itself. The factory tests run tables of sources through ContentFeed::Create and
 * CreateForUrl, where a LocalReadScope decides whether a file URL is accepted, and a refusal gives
 * a null feed plus an error text. Later tests build feeds directly or through CreateEmpty, to look
 * at item order, the guid index, launch parameters, titles and properties without loading
 * anything. The last test crosses threads: a feed changes and ends on the application thread while
 * its watcher ends on the test thread.
 */
#include "src/core/feeds/content_feed.h"

#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "src/core/app/string_utils.h"
#include "src/core/app/xml_document.h"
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
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/app_thread.h"
#include "tests/support/feed_watcher.h"

namespace lumetra {
namespace {

// Scopes as the product's own callers make them: none for outside input,
// a folder of the person's for a local file they opened.
const LocalReadScope kNone;
LocalReadScope Home() {
  return LocalReadScope::ForFolder(u"file:///home/user");
}

// The result of Get is ignored, so callers compare the text alone.
std::u16string PropertyOf(ContentFeed& feed, const std::u16string& key) {
  std::u16string value;
  feed.GetPropertyGroup()->Get(key, value);
  return value;
}

// The source is left empty by default because AddItem fills in an empty one, and the item tests
// check just that.
ContentItemPtr Item(std::u16string guid, std::u16string source = {}) {
  auto item = std::make_shared<ContentItem>();
  item->guid = std::move(guid);
  item->sourceUrl = std::move(source);
  return item;
}

TEST(ContentFeed, FactoryPicksTheFeedKindOfAContentSource) {
  const std::u16string web = u"http://site.example/album?id=1";
  struct Case {
    uint32_t type;
    std::u16string source;
    LocalReadScope local;
    const std::type_info* kind;  // null: no feed
    int32_t origin;
  };
  // The scope matters as much as the type. With type 11, feed.xml below the home folder opens
  // under Home(), yet the home folder itself does not, although type 21 accepts that same URL as a
  // folder feed.
  const Case cases[] = {
      {4, web, kNone, &typeid(AskImagesContentFeed), kOriginScraper},
      {7, web, kNone, &typeid(FriendsterContentFeed), kOriginScraper},
      {10, web, kNone, &typeid(BeboContentFeed), kOriginScraper},
      {11, web, kNone, &typeid(RssContentFeed), kOriginMediaRss},
      {14, web, kNone, &typeid(LiveSearchImagesContentFeed), kOriginScraper},
      {15, web, kNone, &typeid(AolImagesContentFeed), kOriginScraper},
      {18, web, kNone, &typeid(Hi5ContentFeed), kOriginScraper},
      {29, web, kNone, &typeid(KodakContentFeed), kOriginScraper},
      {32, web, kNone, &typeid(OrvellaQuickContentFeed), kOriginOrvellaQuick},
      {35, u"http://site.example/spec", kNone, &typeid(JavaScriptContentFeed), kOriginScraper},
      {30, u"42", kNone, &typeid(AttachmentContentFeed), kOriginMediaRss},
      {21, u"file:///home/user/Pictures", Home(), &typeid(LocalFileContentFeed), kOriginLocal},
      {21, u"file:///home/user", Home(), &typeid(LocalFileContentFeed), kOriginLocal},
      {11, u"file:///home/user/feed.xml", Home(), &typeid(RssContentFeed), kOriginMediaRss},
      // No class for these ids.
      {0, web, Home(), nullptr, 0},
      {12, web, Home(), nullptr, 0},
      {36, web, Home(), nullptr, 0},
      {3, web, Home(), nullptr, 0},
      {0xFFFFFFFFu, web, Home(), nullptr, 0},
      // Outside input never opens local files or folders, and a scope opens
      // nothing outside it.
      {21, u"file:///home/user/Pictures", kNone, nullptr, 0},
      {21, u"file:///home", Home(), nullptr, 0},
      {11, u"file:///home/user/../other/feed.xml", Home(), nullptr, 0},
      {11, u"file:///home/user", Home(), nullptr, 0},
      {35, u"file:///home/user/page.html", kNone, nullptr, 0},
      {35, u"FILE:///etc/passwd", Home(), nullptr, 0},
      {11, u"file:///etc/passwd", kNone, nullptr, 0},
      {10, u"file:///etc/passwd", kNone, nullptr, 0},
      {11, u"javascript:alert(1)", kNone, nullptr, 0},
      {11, u"", kNone, nullptr, 0},
      {11, u"relative/feed.xml", kNone, nullptr, 0},
      // A folder feed needs a file URL.
      {21, u"http://site.example/", Home(), nullptr, 0},
      {21, u"", Home(), nullptr, 0},
      {35, u"", kNone, nullptr, 0},
  };
  ovtest::RunOnAppThread([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE("type " + std::to_string(c.type) + " " + WideToUtf8String(c.source));
      // Declared inside the loop so that each case starts without a message; one left by an
      // earlier refusal would otherwise satisfy the check for a non-empty error.
      std::string error;
      std::shared_ptr<ContentFeed> feed = ContentFeed::Create(c.source, c.type, c.local, &error);
      if (!c.kind) {
        EXPECT_EQ(feed, nullptr);
        EXPECT_FALSE(error.empty());
        continue;
      }
      // A failed ASSERT returns from the lambda, not from the test, so the remaining cases are
      // skipped. It has to come before the feed is dereferenced.
      ASSERT_NE(feed, nullptr) << error;
      // typeid of the dereferenced pointer names the object's own class, so a feed of a derived or
      // sibling class would not pass.
      EXPECT_EQ(typeid(*feed), *c.kind);
      EXPECT_EQ(feed->type, c.type);
      EXPECT_EQ(feed->origin, c.origin);
      EXPECT_TRUE(feed->initialized);
      ASSERT_NE(feed->feedItem, nullptr);
      // The feed's own item must lead back to this same feed object, not to an equal one.
      EXPECT_EQ(feed->feedItem->GetFeed(), feed);
      EXPECT_EQ(feed->GetUrl(), c.source);
      EXPECT_EQ(PropertyOf(*feed, kFeedUrlKey), c.source);
    }
  });
}

// A "feed:" or "jsfeed:" prefix is recognised in any letter case and picks the kind; the feed's
// URL is what follows it, unchanged.
TEST(ContentFeed, FactoryPicksTheFeedKindOfAUrl) {
  struct Case {
    std::u16string url;
    LocalReadScope local;
    const std::type_info* kind;  // null: no feed
    std::u16string feed_url;
  };
  const Case cases[] = {
      {u"http://site.example/rss.xml", kNone, &typeid(RssContentFeed),
       u"http://site.example/rss.xml"},
      {u"HTTPS://site.example/rss.xml", kNone, &typeid(RssContentFeed),
       u"HTTPS://site.example/rss.xml"},
      {u"feed:http://site.example/rss.xml", kNone, &typeid(RssContentFeed),
       u"http://site.example/rss.xml"},
      {u"FEED:http://site.example/rss.xml", kNone, &typeid(RssContentFeed),
       u"http://site.example/rss.xml"},
      {u"jsfeed:http://site.example/photos", kNone, &typeid(JavaScriptContentFeed),
       u"http://site.example/photos"},
      {u"JsFeed:album:17", kNone, &typeid(JavaScriptContentFeed), u"album:17"},
      {u"file:///home/user/feed.xml", Home(), &typeid(RssContentFeed),
       u"file:///home/user/feed.xml"},
      {u"feed:file:///home/user/feed.xml", Home(), &typeid(RssContentFeed),
       u"file:///home/user/feed.xml"},
      {u"", Home(), nullptr, {}},
      {u"feed:", Home(), nullptr, {}},
      {u"jsfeed:", Home(), nullptr, {}},
      {u"file:///home/user/feed.xml", kNone, nullptr, {}},
      {u"FILE:///home/user/feed.xml", kNone, nullptr, {}},
      {u"feed:file:///etc/passwd", kNone, nullptr, {}},
      {u"Feed:FILE:///home/user/feed.xml", kNone, nullptr, {}},
      {u"feed:file:///etc/passwd", Home(), nullptr, {}},
      {u"jsfeed:file:///home/user/page.html", kNone, nullptr, {}},
      {u"data:application/rss+xml,<rss/>", kNone, nullptr, {}},
      {u"FEED:javascript:alert(1)", kNone, nullptr, {}},
      {u"feed://site.example/rss.xml", kNone, nullptr, {}},
      {u"http:///no-host", kNone, nullptr, {}},
      {u"not a url at all", kNone, nullptr, {}},
      {std::u16string(u"http://x.example/\xD800"), kNone, nullptr, {}},
  };
  // Feeds are made on the application thread (a script feed looks there
  // for the page that serves it).
  ovtest::RunOnAppThread([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(WideToUtf8String(c.url));
      std::string error;
      std::shared_ptr<ContentFeed> feed = ContentFeed::CreateForUrl(c.url, c.local, &error);
      if (!c.kind) {
        EXPECT_EQ(feed, nullptr);
        EXPECT_FALSE(error.empty());
        continue;
      }
      ASSERT_NE(feed, nullptr) << error;
      EXPECT_EQ(typeid(*feed), *c.kind);
      EXPECT_TRUE(feed->initialized);
      EXPECT_EQ(feed->GetUrl(), c.feed_url);
    }
  });
}

TEST(ContentFeed, FeedsReadWithTheScopeTheirRequestAllowed) {
  const LocalReadScope home = Home();
  struct Case {
    const char* name;
    std::u16string url;
    uint32_t type;
    LocalReadScope want;
  } cases[] = {
      // A web feed never reads local files, whoever asked for it.
      {"web feed", u"http://site.example/rss.xml", ContentSources::kRss, kNone},
      {"local feed file", u"file:///home/user/feeds/a.xml", ContentSources::kRss, home},
      {"folder", u"file:///home/user/Pictures", ContentSources::kLocalFile,
       LocalReadScope::ForFolder(u"file:///home/user/Pictures")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case is given the same home scope, so the differences in the wanted scope come from
    // the URL and the type alone.
    std::shared_ptr<ContentFeed> feed = ContentFeed::Create(c.url, c.type, home);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->GetLocalReadScope(), c.want);
  }
  // A folder feed reads its folder, not the rest of the caller's.
  std::shared_ptr<ContentFeed> folder =
      ContentFeed::Create(u"file:///home/user/Pictures", ContentSources::kLocalFile, home);
  ASSERT_NE(folder, nullptr);
  // Subfolders at any depth count as inside: 2009/a.jpg is below Pictures. The notes file is
  // within the caller's home scope but beside Pictures, so the narrowed scope refuses it.
  EXPECT_TRUE(folder->GetLocalReadScope().Allows(u"file:///home/user/Pictures/2009/a.jpg"));
  EXPECT_FALSE(folder->GetLocalReadScope().Allows(u"file:///home/user/notes.txt"));
}

TEST(ContentFeed, EmptyFeedIsClosed) {
  std::shared_ptr<ContentFeed> feed = ContentFeed::CreateEmpty();
  EXPECT_EQ(typeid(*feed), typeid(ContentFeed));
  EXPECT_EQ(feed->type, ContentSources::kEmpty);
  EXPECT_EQ(feed->origin, kOriginMediaRss);
  EXPECT_TRUE(feed->initialized);
  // Loaded range and bounds agree at zero, which means that nothing is loaded and nothing is left
  // to load.
  EXPECT_EQ(feed->loadedRange, (IndexRange{0, 0}));
  EXPECT_EQ(feed->bounds, (IndexRange{0, 0}));
  EXPECT_TRUE(feed->GetUrl().empty());

  // Built by its constructor and not by the factory, so it shows the state before initialization:
  // bounds as wide as int32_t allows, because the ends of the list are not known yet.
  RssContentFeed fresh(u"http://x.example/");
  EXPECT_EQ(fresh.bounds, (IndexRange{INT32_MIN, INT32_MAX}));
  EXPECT_EQ(fresh.loadedRange, (IndexRange{0, 0}));
  EXPECT_EQ(fresh.pendingRange, (IndexRange{0, 0}));
  EXPECT_EQ(fresh.maxItems, 10000);
  EXPECT_FALSE(fresh.initialized);
}

// The origin depends on the id alone, whether or not the factory has a class for it. Type 12 gives
// no feed above but still has the Media RSS origin, and ids without a special rule, such as 0 or
// 36, count as scrapers.
TEST(ContentFeed, OriginOfEveryContentSource) {
  for (uint32_t id = 0; id <= 40; ++id) {
    SCOPED_TRACE(id);
    int32_t expected = kOriginScraper;
    if (id == 11 || id == 12 || id == 16 || id == 22 || id == 30)
      expected = kOriginMediaRss;
    else if (id == 21 || id == 33)
      expected = kOriginLocal;
    else if (id == 32)
      expected = kOriginOrvellaQuick;
    EXPECT_EQ(GetFeedOrigin(id), expected);
  }
}

TEST(ContentFeed, AttachmentFeedIsSharedPerThread) {
  std::shared_ptr<ContentFeed> first = ContentFeed::Create(u"9001", ContentSources::kAttachment);
  std::shared_ptr<ContentFeed> again = ContentFeed::Create(u"9001", ContentSources::kAttachment);
  std::shared_ptr<ContentFeed> other = ContentFeed::Create(u"9002", ContentSources::kAttachment);
  // Comparing shared pointers compares addresses, so this proves one shared object and not two
  // feeds with the same URL.
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  EXPECT_EQ(first->GetUrl(), u"9001");
  EXPECT_EQ(static_cast<AttachmentContentFeed&>(*first).thread_id(), 9001);
  // The cache shares a feed while someone holds it and lets it go after.
  std::weak_ptr<ContentFeed> watch = first;
  // Both holders have to let go before the feed can end; the weak pointer that watches it does not
  // keep it alive.
  first.reset();
  again.reset();
  EXPECT_TRUE(watch.expired()) << "the cache kept the feed alive";
  std::shared_ptr<ContentFeed> fresh = ContentFeed::Create(u"9001", ContentSources::kAttachment);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->initialized);
  // A source that is no number is thread 0.
  std::shared_ptr<ContentFeed> zero = ContentFeed::Create(u"12a", ContentSources::kAttachment);
  // The whole text must be a number: "12a" does not become thread 12.
  EXPECT_EQ(static_cast<AttachmentContentFeed&>(*zero).thread_id(), 0);
}

TEST(ContentFeed, HoldsItemsInOrderIndexedByGuid) {
  std::shared_ptr<ContentFeed> feed = ContentFeed::CreateEmpty();
  ContentItemPtr a = Item(u"a");
  ContentItemPtr b = Item(u"b", u"http://own.example/");
  ContentItemPtr c = Item(u"");
  ContentItemPtr a2 = Item(u"a");
  // The last argument chooses the end: true appends, false puts the item at the front. The URL
  // given here becomes the item's source only where the item has none of its own.
  feed->AddItem(u"http://feed.example/", a, true);
  feed->AddItem(u"http://feed.example/", b, true);
  feed->AddItem(u"http://feed.example/", c, false);
  feed->AddItem(u"http://feed.example/", nullptr, true);
  feed->AddItem(u"http://feed.example/", a2, true);

  // Of the five calls four leave an item. The null one is ignored, c went to the front, and a2
  // stands beside a although both have the guid "a".
  EXPECT_EQ(feed->GetItems(), (ContentItemList{c, a, b, a2}));
  EXPECT_EQ(feed->FindItemByGuid(u"a"), a2);  // the later one
  EXPECT_EQ(feed->FindItemByGuid(u"b"), b);
  // An empty guid is not indexed, so c can be reached through the list only.
  EXPECT_EQ(feed->FindItemByGuid(u""), nullptr);
  EXPECT_EQ(feed->FindItemByGuid(u"A"), nullptr);
  EXPECT_EQ(a->sourceUrl, u"http://feed.example/");
  EXPECT_EQ(b->sourceUrl, u"http://own.example/");
  EXPECT_FALSE(a->mediaRss.empty());
  // Adding changes neither ranges nor announces anything.
  EXPECT_EQ(feed->loadedRange, (IndexRange{0, 0}));

  EXPECT_EQ(feed->GetPreviousItem(c), nullptr);
  EXPECT_EQ(feed->GetNextItem(c), a);
  EXPECT_EQ(feed->GetPreviousItem(b), a);
  EXPECT_EQ(feed->GetNextItem(a2), nullptr);
  // Neighbours are found by the item object and not by its guid: a new item with the guid "a" is
  // not in the list and has no next item.
  EXPECT_EQ(feed->GetNextItem(Item(u"a")), nullptr);
  EXPECT_EQ(feed->GetPreviousItem(nullptr), nullptr);

  feed->ClearItems();
  EXPECT_TRUE(feed->GetItems().empty());
  // Clearing empties the list but leaves the guid index, so an item shown earlier can still be
  // found by its guid.
  EXPECT_EQ(feed->FindItemByGuid(u"b"), b);
}

TEST(ContentFeed, DropsItemsPastTheMaximum) {
  std::shared_ptr<ContentFeed> feed = ContentFeed::CreateEmpty();
  // Fills the feed exactly to its limit, so that the next item is the first one too many.
  for (int i = 0; i < ContentFeed::kMaxItems; ++i)
    feed->AddItem(u"", std::make_shared<ContentItem>(), true);
  ContentItemPtr extra = Item(u"extra");
  // Inserting at the front does not push out the last item; a full list refuses the new one at
  // either end.
  feed->AddItem(u"http://feed.example/", extra, false);
  EXPECT_EQ(feed->GetItems().size(), 10000u);
  EXPECT_NE(feed->GetItems().front(), extra);
  EXPECT_EQ(feed->FindItemByGuid(u"extra"), nullptr);
  // The item was dropped before anything was written to it, or its source would now be the feed's
  // URL.
  EXPECT_TRUE(extra->sourceUrl.empty());
}

TEST(ContentFeed, LaunchParameters) {
  struct Case {
    const char* name;
    uint32_t type;
    std::u16string url;
    FeedCategory category;
    std::u16string override_url;
    std::u16string expected;
  };
  // A category replaces the cs and url pair with f, its name as written, and for Local and
  // Channels also c. For Local, c is the category's second text; for Channels it is the c
  // parameter within that text's query, so "channel?c=news&x=1" gives "c=news". Without a
  // category, the type and the percent-encoded URL are used, and a script feed states its type
  // through the "jsfeed:" prefix instead of cs.
  const Case cases[] = {
      {"RSS feed", 11, u"http://x.example/rss.xml", {}, {},
       u"cs=11&url=http%3A%2F%2Fx.example%2Frss.xml"},
      {"the override names another URL", 11, u"http://x.example/rss.xml", {},
       u"http://y.example/", u"cs=11&url=http%3A%2F%2Fy.example%2F"},
      {"folder from the category Local", 21, u"file:///home/u/Pictures",
       {u"Local", u"/home/u/Pictures"}, {}, u"c=%2Fhome%2Fu%2FPictures&f=Local"},
      {"Local in lower case", 21, u"file:///p", {u"local", u"/p"}, {}, u"c=%2Fp&f=local"},
      {"channel from the category Channels", 11, u"http://x.example/c",
       {u"Channels", u"http://svc.example/channel?c=news&x=1"}, {}, u"c=news&f=Channels"},
      {"channel item without c", 11, u"http://x.example/c",
       {u"Channels", u"http://svc.example/channel?x=1"}, {}, u"f=Channels"},
      {"another category", 11, u"http://x.example/c", {u"Places", u"ignored"}, {}, u"f=Places"},
      {"script feed gets the prefix and no cs", 35, u"http://x.example/spec", {}, {},
       u"url=jsfeed%3Ahttp%3A%2F%2Fx.example%2Fspec"},
      {"script feed keeps a prefix in any case", 35, u"JSFEED:spec", {}, {},
       u"url=JSFEED%3Aspec"},
      {"no category and no URL", 11, u"", {}, {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentFeed feed(c.type, c.url);
    feed.category = c.category;
    EXPECT_EQ(WideToUtf8String(feed.GetLaunchParameters(c.override_url)),
              WideToUtf8String(c.expected));
    // The call also stores its result in the feed, with the override URL if one was given.
    EXPECT_EQ(feed.launchParameters, c.expected);
  }
}

TEST(ContentFeed, DisplayTitle) {
  struct Case {
    const char* name;
    std::u16string site, query, title;
    FeedCategory category;
    std::u16string url;
    std::u16string expected;
  };
  // The first rule that fits wins: site name with search query, then category, then title, then
  // nothing. Both halves of a search are needed, so a site without a query falls through to
  // "Places", and a query without a site is ignored in favour of "My feed". Local adds the
  // category's second text after its name, Channels adds the feed's title, and other categories
  // stand alone.
  const Case cases[] = {
      {"search", u"Images", u"cats", u"t", {u"Local", u"/p"}, u"", u"Images \u00BB cats"},
      {"site without query falls to the category", u"Images", u"", u"t", {u"Places", u""}, u"",
       u"Places"},
      {"local folder", u"", u"", u"t", {u"local", u"/home/u/P"}, u"file:///home/u/P",
       u"local \u00BB /home/u/P"},
      {"channel", u"", u"", u"News", {u"CHANNELS", u""}, u"", u"CHANNELS \u00BB News"},
      {"title", u"", u"cats", u"My feed", {}, u"", u"My feed"},
      {"nothing", u"", u"", u"", {}, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentFeed feed(11, c.url);
    feed.siteName = c.site;
    feed.searchQuery = c.query;
    feed.title = c.title;
    feed.category = c.category;
    EXPECT_EQ(WideToUtf8String(feed.GetDisplayTitle()), WideToUtf8String(c.expected));
  }
}

TEST(ContentFeed, PresentationProperties) {
  ContentFeed feed(11, u"http://a.example/");
  EXPECT_EQ(PropertyOf(feed, kFeedUrlKey), u"http://a.example/");
  // The URL is kept both in the feed and in its property group, so a change has to reach both
  // places.
  feed.SetUrl(u"http://b.example/");
  EXPECT_EQ(feed.GetUrl(), u"http://b.example/");
  EXPECT_EQ(PropertyOf(feed, kFeedUrlKey), u"http://b.example/");
  feed.SetNavBarIcon(u"resource:images/site.local.png");
  feed.SetNavBarText(u"Pictures");
  EXPECT_EQ(PropertyOf(feed, kNavBarIconKey), u"resource:images/site.local.png");
  EXPECT_EQ(PropertyOf(feed, kNavBarTextKey), u"Pictures");
  EXPECT_EQ(MakeFeedIconUrl("site.aol"), u"https://static.orvella.com/static/images/site.aol.png");
}

TEST(ContentFeed, FeedDataIsCopiedDeep) {
  ContentFeed feed(11, u"http://a.example/");
  // Without feed data the clone is null, so callers must check before using it.
  EXPECT_EQ(feed.CloneFeedData(), nullptr);
  DomDocumentPtr doc = LoadXmlDocumentFromBytes("<channel><title>T</title></channel>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr channel = doc->GetDocumentElement();
  feed.SetFeedData(channel);
  DomNodePtr copy = feed.CloneFeedData();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, channel);
  EXPECT_EQ(copy->GetXml(), channel->GetXml());
  // Changing the original after the clone was taken shows that the copy handed out is independent.
  // It does not show whether the feed itself shares the node it was given.
  channel->SetAttribute(u"changed", u"1");
  EXPECT_FALSE(copy->HasAttribute(u"changed"));
}

TEST(ContentFeed, ParseInt64Id) {
  struct Case {
    std::u16string text;
    int64_t expected;
  };
  // Failure and a real zero look the same to the caller. The text must be a decimal number from
  // end to end, without spaces, and a value past the range gives 0 instead of being clamped:
  // 9223372036854775807 is kept, one more gives 0.
  const Case cases[] = {
      {u"", 0},
      {u"0", 0},
      {u"42", 42},
      {u"-5", -5},
      {u"9223372036854775807", INT64_MAX},
      {u"-9223372036854775808", INT64_MIN},
      {u"9223372036854775808", 0},
      {u"12a", 0},
      {u"a12", 0},
      {u" 12", 0},
      {u"12 ", 0},
      {u"1.5", 0},
      {u"-", 0},
      {u"\uFF11", 0},  // a full-width digit is no decimal digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.text));
    EXPECT_EQ(ParseInt64Id(c.text), c.expected);
  }
}

// A test's watcher of a feed, destroyed on the test thread while the
// application thread changes and drops the feed, lets go on that thread.
TEST(ContentFeed, AWatcherLeavesTheFeedsSignalOnItsOwnThread) {
  // Declared outside the inner block, but emptied by the move below, so the test thread holds no
  // reference when the feed ends.
  ContentFeedPtr feed;
  {
    // The inner block sets the watcher's lifetime: it is destroyed at the closing brace, possibly
    // while the posted work is still dropping the feed.
    ovtest::FeedWatcher watcher;
    ovtest::RunOnAppThread([&] {
      feed = ContentFeed::CreateEmpty();
      feed->feedChanged.connect(&watcher, &ovtest::FeedWatcher::OnChanged);
    });
    // The feed's last change is waited for, its end is not: it races the
    // watcher's end.
    ThreadQueueIE::Instance()->Post([last = std::move(feed)]() mutable {
      // The posted closure owns the last reference of this test, so the reset ends the feed and
      // its signal on the application thread. The lambda must be mutable, since a captured value
      // could not be reset otherwise.
      last->feedChanged(last);
      last.reset();
    });
    // Waiting for the one change makes sure the signal has reached the watcher before it goes
    // away; only the feed's end is left to race.
    EXPECT_TRUE(watcher.WaitFor(1));
  }
}

}  // namespace
}  // namespace lumetra
