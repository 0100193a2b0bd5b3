/*
 * Exercises a feed item through its public fields and calls: the text it writes for itself, the
 * properties it keeps, and how other code finds it. The tests fill the fields first and then read
 * a property, because that first read registers the item in an index shared by the whole process
 * and gives its property group its first values. Change notices flow from that group to a watcher,
 * which must be connected before the read it is to hear. Items leave the index when their last
 * reference goes, so the tests use guids and links of their own and count the matches.
 */
#include "src/core/feeds/content_item.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/account/collection_manager.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/method_invocation.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/content_item_actions.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

// The opening tag as written when no extra namespaces are passed. Extra ones go inside this tag,
// before its closing bracket, so the row that passes them has to spell out its whole tag.
constexpr char16_t kHead[] =
    u"<item xmlns:media=\"http://search.yahoo.com/mrss/\" "
    u"xmlns:atom=\"http://www.w3.org/2005/Atom\">\n";

MediaContent Media(std::u16string url, int32_t width, int32_t height, std::u16string type = {}) {
  MediaContent media;
  media.url = std::move(url);
  media.width = width;
  media.height = height;
  media.type = std::move(type);
  // The exact texts expected below hold no referer, so a writer that began to emit this field
  // would fail every row with a thumbnail or a content.
  media.referer = u"http://referer.example/never-written";
  return media;
}

TEST(ContentItem, MediaRssTextIsExact) {
  struct Case {
    const char* name;
    std::u16string title, description, link, guid, stylesheet;
    std::vector<MediaContent> thumbnails, contents;
    std::u16string extra_namespaces, extra_content;
    std::u16string expected;  // after kHead, or the whole text when it starts with "<item"
  };
  // An unset text still writes its element, and an unset stylesheet still writes its link with an
  // empty href. Nothing is left out for being empty.
  const std::u16string empty_body =
      u"<title></title>\n<description></description>\n<link></link>\n<guid></guid>\n"
      u"<atom:link rel=\"stylesheet\" href=\"\"/>\n";
  // Width and height are written as a pair: 75 by 0 and 0 by 50 lose both attributes, while -1 by
  // -1 is written as it stands. The type is left out when empty. Extra content goes between the
  // body and "\n</item>\n", which is why a blank line stands before the end tag when there is
  // none.
  const Case cases[] = {
      {"empty item writes every text element", {}, {}, {}, {}, {}, {}, {}, {}, {},
       empty_body + u"\n</item>\n"},
      {"texts are escaped",
       u"Tom & \"Jerry\" <b>",
       u"it's <p>fine</p>",
       u"http://x.example/a?b=1&c=2",
       u"g<1>",
       u"http://x.example/s.xslt?a&b",
       {}, {}, {}, {},
       u"<title>Tom &amp; &quot;Jerry&quot; &lt;b&gt;</title>\n"
       u"<description>it&#039;s &lt;p&gt;fine&lt;/p&gt;</description>\n"
       u"<link>http://x.example/a?b=1&amp;c=2</link>\n"
       u"<guid>g&lt;1&gt;</guid>\n"
       u"<atom:link rel=\"stylesheet\" href=\"http://x.example/s.xslt?a&amp;b\"/>\n"
       u"\n</item>\n"},
      {"text outside ASCII survives", u"caf\u00e9 \U0001F600", {}, {}, {}, {}, {}, {}, {}, {},
       u"<title>caf\u00e9 \U0001F600</title>\n<description></description>\n<link></link>\n"
       u"<guid></guid>\n<atom:link rel=\"stylesheet\" href=\"\"/>\n\n</item>\n"},
      {"thumbnail sizes and types",
       {}, {}, {}, {}, {},
       {Media(u"http://t/1.jpg", 75, 50, u"image/jpeg"), Media(u"http://t/2.jpg", 0, 50),
        Media(u"http://t/3.jpg", 75, 0), Media(u"http://t/4.jpg?a&b", -1, -1, u"image/\"x\"")},
       {}, {}, {},
       empty_body +
           u"<media:thumbnail url=\"http://t/1.jpg\" width=\"75\" height=\"50\" "
           u"type=\"image/jpeg\"/>\n"
           u"<media:thumbnail url=\"http://t/2.jpg\"/>\n"
           u"<media:thumbnail url=\"http://t/3.jpg\"/>\n"
           u"<media:thumbnail url=\"http://t/4.jpg?a&amp;b\" width=\"-1\" height=\"-1\" "
           u"type=\"image/&quot;x&quot;\"/>\n"
           u"\n</item>\n"},
      {"contents go in one group after the thumbnails",
       {}, {}, {}, {}, {},
       {Media(u"http://t/s.jpg", 10, 10)},
       {Media(u"http://c/big.jpg", 1600, 1200, u"image/jpeg"), Media(u"http://c/v.flv", -1, -1)},
       {}, {},
       empty_body +
           u"<media:thumbnail url=\"http://t/s.jpg\" width=\"10\" height=\"10\"/>\n"
           u"<media:group>\n"
           u"<media:content url=\"http://c/big.jpg\" width=\"1600\" height=\"1200\" "
           u"type=\"image/jpeg\"/>\n"
           u"<media:content url=\"http://c/v.flv\" width=\"-1\" height=\"-1\"/>\n"
           u"</media:group>\n"
           u"\n</item>\n"},
      {"extras are written unescaped",
       {}, {}, {}, {}, {}, {}, {},
       u"xmlns:x=\"urn:x\"",
       u"<x:a>&amp;<x:b/></x:a>",
       u"<item xmlns:media=\"http://search.yahoo.com/mrss/\" "
       u"xmlns:atom=\"http://www.w3.org/2005/Atom\" xmlns:x=\"urn:x\">\n" +
           empty_body + u"<x:a>&amp;<x:b/></x:a>\n</item>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = std::make_shared<ContentItem>();
    item->title = c.title;
    item->description = c.description;
    item->link = c.link;
    item->guid = c.guid;
    item->stylesheetUrl = c.stylesheet;
    item->thumbnails = c.thumbnails;
    item->contents = c.contents;
    // Rows normally give what follows the usual opening tag, which is put in front here. A row
    // that begins with "<item" is taken as the whole text.
    const std::u16string expected =
        StartsWith(c.expected, u"<item") ? c.expected : kHead + c.expected;
    EXPECT_EQ(WideToUtf8String(item->WriteMediaRss(c.extra_namespaces, c.extra_content)),
              WideToUtf8String(expected));
  }
}

TEST(ContentItem, FileNamesThatAreNotUtf8SurviveInItsText) {
  // A local file's name keeps its bytes that are not UTF-8 as U+DC80..U+DCFF.
  ContentItem item;
  // Byte 0xE9 becomes U+DCE9 in the title and is written as %E9, since a lone surrogate has no
  // valid UTF-8 form. The hex escape in the literal ends at the dot; a hex digit right after it
  // would be read as part of it.
  item.title = NativeToPath("caf\xE9.jpg");
  // Mixes a raw byte with markup: %FF must come out while the <b> after it is still escaped, so
  // the two treatments have to work on the same text.
  item.description = NativeToPath("/p/\xFF") + u" <b>";
  const std::u16string text = item.WriteMediaRss(u"", u"");
  EXPECT_NE(text.find(u"<title>caf%E9.jpg</title>"), std::u16string::npos)
      << WideToUtf8String(text);
  EXPECT_NE(text.find(u"<description>/p/%FF &lt;b&gt;</description>"), std::u16string::npos);
}

// CacheMediaRss writes the text when mediaRss is empty and otherwise leaves it alone. Fields
// changed after that do not show in the cached text.
TEST(ContentItem, CacheMediaRssKeepsTheFirstText) {
  auto item = std::make_shared<ContentItem>();
  item->title = u"first";
  item->CacheMediaRss();
  const std::u16string first = item->mediaRss;
  EXPECT_NE(first.find(u"<title>first</title>"), std::u16string::npos);
  item->title = u"second";
  item->CacheMediaRss();
  EXPECT_EQ(item->mediaRss, first);

  auto given = std::make_shared<ContentItem>();
  // Text that came with the item wins over generated text. The item has no title here, so a
  // rewrite would replace this string with empty elements.
  given->mediaRss = u"<item>from the feed</item>";
  given->CacheMediaRss();
  EXPECT_EQ(given->mediaRss, u"<item>from the feed</item>");
}

TEST(ContentItem, PrimaryContentAndClone) {
  // An item with a property-group address looks for its handler on the
  // application thread.
  ovtest::RunOnAppThread([] {
    auto feed = ContentFeed::CreateEmpty();
    auto item = std::make_shared<ContentItem>(feed);
    // With no contents the answer is a default MediaContent, whose width is -1 and not 0.
    // Otherwise it is the first of the contents; thumbnails play no part.
    EXPECT_EQ(item->GetPrimaryContent(), MediaContent());
    EXPECT_EQ(item->GetPrimaryContent().width, -1);
    item->contents = {Media(u"http://c/1", 1, 2), Media(u"http://c/2", 3, 4)};
    item->thumbnails = {Media(u"http://t/1", 5, 6)};
    EXPECT_EQ(item->GetPrimaryContent().url, u"http://c/1");
    item->title = u"t";
    item->SetDescription(u"d");
    item->SetLink(u"l");
    item->guid = u"g";
    item->stylesheetUrl = u"s";
    item->mediaRss = u"m";
    item->sourceUrl = u"src";
    item->propertyGroupUrl = u"http://pg.example/";
    item->objectId = 77;
    item->sendable = false;
    item->collectable = false;
    item->advertisement = 1;
    // This access also puts the original in the index, which the count of one match further down
    // relies on.
    item->Set(u"user.key", u"v", PropertyGroup::kChangeUser);

    ContentItemPtr copy = item->Clone();
    EXPECT_NE(copy, item);
    // The copy keeps the data but not the tie to the feed, so anything that goes through the feed
    // does not work on it until one is set.
    EXPECT_EQ(copy->GetFeed(), nullptr);
    EXPECT_EQ(copy->title, u"t");
    EXPECT_EQ(copy->description, u"d");
    EXPECT_EQ(copy->link, u"l");
    EXPECT_EQ(copy->guid, u"g");
    EXPECT_EQ(copy->stylesheetUrl, u"s");
    EXPECT_EQ(copy->mediaRss, u"m");
    EXPECT_EQ(copy->sourceUrl, u"src");
    EXPECT_EQ(copy->objectId, 77);
    EXPECT_FALSE(copy->sendable);
    EXPECT_FALSE(copy->collectable);
    EXPECT_EQ(copy->advertisement, 1);
    EXPECT_EQ(copy->contents, item->contents);
    EXPECT_EQ(copy->GetThumbnails(), item->thumbnails);
    // Not copied: the property-group address, the properties, the index entry.
    EXPECT_TRUE(copy->propertyGroupUrl.empty());
    // The copy has the same guid and link, so a count of two would mean that cloning had
    // registered it. The count has to come before the read below, because a property read is what
    // registers an item.
    EXPECT_EQ(ContentItem::FindMatchingItems(u"g", u"l").size(), 1u);
    std::u16string value;
    EXPECT_FALSE(copy->Get(u"user.key", value));
  });
}

// Records the change notices an item emits.
class ItemWatcher : public has_slots {
 public:
  // Connecting reads no property, so it neither registers the item nor starts its group. In the
  // tests the watcher is declared after the item and is therefore destroyed first.
  explicit ItemWatcher(ContentItem& item) { item.propertyChanged.connect(this, &ItemWatcher::OnChange); }
  void OnChange(PropertyGroup* group, const std::u16string& key, const std::u16string* value,
                PropertyGroup::ChangeMode mode) {
    // The value pointer is null when a key was removed, which is recorded as nullopt to keep it
    // apart from an empty string. The text is copied because the record outlives the call.
    changes.push_back({group, key, value ? std::optional(*value) : std::nullopt, mode});
    // Goes back into the index from inside a notice. The result of the latest notice overwrites
    // the one before, so a test sets found to zero before each step it wants to judge.
    if (lookUp)
      found = ContentItem::FindMatchingItems(lookUpGuid, lookUpLink).size();
  }
  struct Change {
    // Kept for comparing addresses, not for calling through.
    PropertyGroup* group;
    std::u16string key;
    std::optional<std::u16string> value;
    PropertyGroup::ChangeMode mode;
  };
  std::vector<Change> changes;
  bool lookUp = false;
  std::u16string lookUpGuid, lookUpLink;
  size_t found = 0;
};

// Thumbnails are returned as they are when there are any. Otherwise the result holds at most one
// content: the first whose type is empty or begins with "image/", ignoring case. From a video, a
// JPEG and an untyped content it is the JPEG alone.
TEST(ContentItem, ACellShowsTheThumbnailsOrElseTheFirstPicture) {
  const MediaContent thumb = Media(u"http://t/1", 160, 120);
  const MediaContent jpeg = Media(u"http://c/photo.jpg", 1600, 1200, u"image/jpeg");
  // With no type there is nothing to say it is not a picture, so it counts as one.
  const MediaContent untyped = Media(u"http://c/untyped", -1, -1);
  const MediaContent video = Media(u"http://c/clip.mp4", 640, 480, u"video/mp4");
  struct Case {
    const char* name;
    std::vector<MediaContent> thumbnails, contents, shown;
  } cases[] = {
      {"thumbnails first", {thumb}, {jpeg}, {thumb}},
      {"no thumbnail: the picture", {}, {jpeg}, {jpeg}},
      {"the first picture after a video", {}, {video, jpeg, untyped}, {jpeg}},
      {"a content of no type", {}, {untyped}, {untyped}},
      {"an enclosure's type", {}, {Media(u"http://c/e", -1, -1, u"Image/PNG")},
       {Media(u"http://c/e", -1, -1, u"Image/PNG")}},
      {"only a video: nothing", {}, {video}, {}},
      {"nothing", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentItem item;
    item.thumbnails = c.thumbnails;
    item.contents = c.contents;
    EXPECT_EQ(item.GetThumbnailsOrPicture(), c.shown);
  }
}

TEST(ContentItem, FillsItsOwnKeysAndGuardsTheXml) {
  auto item = std::make_shared<ContentItem>();
  item->guid = u"guid-1";
  item->link = u"http://x.example/1";
  // The XML key hands out mediaRss, so the text is made first; comparing two empty strings would
  // prove little.
  item->CacheMediaRss();
  ItemWatcher watcher(*item);

  std::u16string value;
  // This first read starts the inner group and puts the guid in it, which is the one notice
  // counted below. The link and the favorite state cause none.
  ASSERT_TRUE(item->Get(kItemIdKey, value));
  EXPECT_EQ(value, u"guid-1");
  ASSERT_TRUE(item->Get(kItemXmlKey, value));
  EXPECT_EQ(value, item->mediaRss);
  EXPECT_FALSE(item->Get(kItemFavoriteKey, value));
  // The first value is announced as a copy, by the inner group; the XML is
  // the item's own text, not a value of the group.
  ASSERT_EQ(watcher.changes.size(), 1u);
  EXPECT_EQ(watcher.changes[0].key, kItemIdKey);
  EXPECT_EQ(watcher.changes[0].mode, PropertyGroup::kChangeCopied);
  // The notice carries the inner group's address although it is heard through the item's signal,
  // so a slot must not take the group it is given for the item.
  EXPECT_NE(watcher.changes[0].group, item.get());
  EXPECT_NE(watcher.changes[0].group, nullptr);

  // Setting or removing the XML key is dropped without an error and without a notice: the text is
  // unchanged and the count of notices stays at one.
  item->Set(kItemXmlKey, u"<evil/>", PropertyGroup::kChangeUser);
  item->Remove(kItemXmlKey, PropertyGroup::kChangeUser);
  ASSERT_TRUE(item->Get(kItemXmlKey, value));
  EXPECT_EQ(value, item->mediaRss);
  EXPECT_EQ(watcher.changes.size(), 1u);

  item->Set(u"com.orvella.note", u"hello", PropertyGroup::kChangeUser);
  ASSERT_EQ(watcher.changes.size(), 2u);
  EXPECT_EQ(watcher.changes[1].value, u"hello");
  EXPECT_EQ(watcher.changes[1].mode, PropertyGroup::kChangeUser);
  // A removal reaches the watcher like a change does, but with no value. Its mode is passed
  // separately from the one used when the key was set.
  item->Remove(u"com.orvella.note", PropertyGroup::kChangeProgram);
  ASSERT_EQ(watcher.changes.size(), 3u);
  EXPECT_EQ(watcher.changes[2].value, std::nullopt);

  // The item declines to list its properties: it returns false and leaves the caller's list as it
  // was, with its single entry. Callers have to ask for keys by name.
  PropertyList all{{u"untouched", u"1"}};
  EXPECT_FALSE(item->GetProperties(all));
  EXPECT_EQ(all.size(), 1u);
}

// The wall reads an override and takes a state off every cell it lays out;
// an item that never had a value must not be given a group of its own for
// that, yet stays findable and still starts its group with its own keys
// when one of those is read.
TEST(ContentItem, ReadingOrRemovingAKeyItNeverHadMakesNoGroup) {
  struct Case {
    const char* name;
    const char16_t* key;
    size_t changes_after_remove;  // the group's first values count too
    bool id_afterwards;
  };
  // Removing the id has to start the group first, so it gives two notices: the guid copied in,
  // then its removal. The later read must not fill the id in again. The other two keys give no
  // notice and leave the id to be filled in when it is read.
  const Case cases[] = {
      {"a key it never had", u"com.orvella.state", 0, true},
      {"its xml", kItemXmlKey, 0, true},
      {"its id, which its group starts with", kItemIdKey, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto feed = ContentFeed::CreateEmpty();
    auto item = std::make_shared<ContentItem>(feed);
    item->guid = u"removed-guid";
    item->link = u"http://removed.example/";
    item->CacheMediaRss();
    ItemWatcher watcher(*item);
    std::u16string value;
    EXPECT_FALSE(item->Get(u"com.orvella.override", value));
    ASSERT_TRUE(item->Get(kItemXmlKey, value));
    EXPECT_EQ(value, item->mediaRss);
    item->Remove(c.key, PropertyGroup::kChangeProgram);
    EXPECT_EQ(watcher.changes.size(), c.changes_after_remove);
    // One match shows that the item is findable before it has a group. It also shows that the item
    // of the previous round, with the same guid and link, left the index when it was destroyed.
    EXPECT_EQ(ContentItem::FindMatchingItems(u"removed-guid", u"http://removed.example/").size(), 1u);

    // For the first two rows this read starts the group, which accounts for the single copied
    // notice checked below.
    EXPECT_EQ(item->Get(kItemIdKey, value), c.id_afterwards);
    if (c.id_afterwards) {
      EXPECT_EQ(value, u"removed-guid");
      ASSERT_EQ(watcher.changes.size(), 1u);
      EXPECT_EQ(watcher.changes[0].mode, PropertyGroup::kChangeCopied);
    }
    // The link comes first here and the guid second, the reverse of FindMatchingItems. Both are
    // strings, so swapping them compiles and simply matches nothing.
    ContentItem::SetPropertyOnMatchingItems(u"http://removed.example/", u"removed-guid", u"k", u"v");
    ASSERT_TRUE(item->Get(u"k", value));
    EXPECT_EQ(value, u"v");
  }
}

// The UI side of an item's actions, counting the shares it is asked for.
class CountingActions : public ContentItemActions {
 public:
  bool EnsureLoggedIn() override { return true; }
  void AddFavorite(const ContentItemPtr&) override {}
  void RemoveFavorite(const ContentItemPtr&) override {}
  void ShareItem(const ContentItemPtr& item) override { shared.push_back(item); }
  void SetPendingFavorite(const ContentItemPtr&) override {}
  // Holds the items themselves and not a number, so a test can check that the very item it invoked
  // was passed on.
  std::vector<ContentItemPtr> shared;
};

// The delegate is asked only when the item has a feed, the feed has a delegate and the method is
// the share method. In every other row the call still has to finish, once and with a null result.
TEST(ContentItem, ShareItemGoesToTheFeedsDelegateOtherwiseToThePropertyGroup) {
  struct Case {
    const char* name;
    bool feed;
    bool delegate;
    const char16_t* method;
    bool shared;
  };
  const Case cases[] = {
      {"no feed", false, false, kShareItemMethod, false},
      {"a feed without a delegate", true, false, kShareItemMethod, false},
      {"a feed with a delegate", true, true, kShareItemMethod, true},
      {"another method with a delegate", true, true, u"other-method", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the feed, which is given this object's address. Locals are destroyed in
    // reverse order, so the delegate outlives the test's hold on the feed.
    CountingActions actions;
    std::shared_ptr<ContentFeed> feed = c.feed ? ContentFeed::CreateEmpty() : nullptr;
    if (feed && c.delegate)
      feed->itemDelegate = &actions;
    auto item = std::make_shared<ContentItem>(feed);
    int finished = 0;
    // Handed to InvokeMethod and not used here afterwards; the outcome is read from finished and
    // actions instead.
    auto* call = new MethodInvocation;
    call->method = c.method;
    call->done = [&finished](const MethodArguments* result) {
      ++finished;
      EXPECT_EQ(result, nullptr);
    };
    item->InvokeMethod(call);
    // Checked straight after the call, so done has to run before InvokeMethod returns. A count of
    // two would mean that both the delegate and the property group had answered.
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(actions.shared.size(), c.shared ? 1u : 0u);
    if (c.shared) {
      EXPECT_EQ(actions.shared[0], item);
    }
  }
}

TEST(ContentItem, LiveIndexFindsAccessedItemsOnly) {
  auto feed_a = ContentFeed::CreateEmpty();
  auto feed_b = ContentFeed::CreateEmpty();
  auto a = std::make_shared<ContentItem>(feed_a);
  auto b = std::make_shared<ContentItem>(feed_b);
  // Has the same guid and link as the others but is not read until the end, so counting it earlier
  // would give three matches instead of two.
  auto never_used = std::make_shared<ContentItem>(feed_b);
  // The braces hold copies of the pointers, so the fields are set on the same items. The copies
  // are gone after the loop, which lets b.reset() further down drop the last reference.
  for (auto& item : {a, b, never_used}) {
    item->guid = u"shared-guid";
    item->link = u"http://shared.example/";
  }
  std::u16string value;
  a->Get(kItemIdKey, value);
  b->Get(kItemIdKey, value);

  EXPECT_EQ(ContentItem::FindMatchingItems(u"shared-guid", u"http://shared.example/").size(), 2u);
  // Guid and link must both match; a shared guid alone is not enough.
  EXPECT_TRUE(ContentItem::FindMatchingItems(u"shared-guid", u"http://other.example/").empty());

  // Reaches both registered items although they belong to different feeds.
  ContentItem::SetPropertyOnMatchingItems(u"http://shared.example/", u"shared-guid", u"k", u"v");
  ASSERT_TRUE(a->Get(u"k", value));
  EXPECT_EQ(value, u"v");
  ASSERT_TRUE(b->Get(u"k", value));
  EXPECT_EQ(value, u"v");

  ContentItem::RemovePropertyOnMatchingItems(u"http://shared.example/", u"shared-guid", u"k");
  EXPECT_FALSE(a->Get(u"k", value));
  EXPECT_FALSE(b->Get(u"k", value));

  // Drops the last reference to this item, which must take it out of the index at once and leave
  // one match.
  b.reset();
  EXPECT_EQ(ContentItem::FindMatchingItems(u"shared-guid", u"http://shared.example/").size(), 1u);
  a->Set(u"all", u"x", PropertyGroup::kChangeUser);
  ContentItem::RemovePropertyOnAllItems(u"all");
  EXPECT_FALSE(a->Get(u"all", value));
  // Registering the unused item now makes it findable.
  never_used->Get(kItemIdKey, value);
  EXPECT_EQ(ContentItem::FindMatchingItems(u"shared-guid", u"http://shared.example/").size(), 2u);
}

TEST(ContentItem, WatcherMayLookItemsUpFromItsSlot) {
  // The first access registers the item and sets its first values; a
  // watcher that looks items up while being told must not deadlock on the
  // index lock, and must already find the item.
  auto item = std::make_shared<ContentItem>();
  item->guid = u"watched";
  item->link = u"http://watched.example/";
  ItemWatcher watcher(*item);
  watcher.lookUp = true;
  watcher.lookUpGuid = item->guid;
  watcher.lookUpLink = item->link;
  std::u16string value;
  // The notice for the copied id arrives during this call. Finding one item from the slot means
  // that registration came before the notice and that the lock was free by then.
  item->Get(kItemIdKey, value);
  EXPECT_EQ(watcher.found, 1u);

  watcher.found = 0;
  // Setting on matching items walks the index and also sends notices, so it must not hold the lock
  // while the slot runs. Removing from all items, below, has the same duty.
  ContentItem::SetPropertyOnMatchingItems(item->link, item->guid, u"k", u"v");
  EXPECT_EQ(watcher.found, 1u);
  watcher.found = 0;
  ContentItem::RemovePropertyOnAllItems(u"k");
  EXPECT_EQ(watcher.found, 1u);
}

TEST(ContentItem, ItemsDieOnOtherThreadsWhileTheIndexIsWalked) {
  // Being a constant expression, it can be read in the lambda below without a capture. Three
  // threads of 300 give 900 items that register and die during the walk.
  constexpr int kItemsPerThread = 300;
  std::atomic<bool> stop{false};
  // Uses stop by reference, so it has to be joined before this function returns.
  std::thread walker([&stop] {
    while (!stop)
      ContentItem::FindMatchingItems(u"churn", u"http://churn.example/");
  });
  std::vector<std::thread> droppers;
  for (int t = 0; t < 3; ++t) {
    droppers.emplace_back([] {
      for (int i = 0; i < kItemsPerThread; ++i) {
        auto item = std::make_shared<ContentItem>();
        item->guid = u"churn";
        item->link = u"http://churn.example/";
        std::u16string value;
        // Without this read the items would not be registered and the walker would have an empty
        // index to go through.
        item->Get(kItemIdKey, value);
      }  // the last reference goes here, on this thread
    });
  }
  // The droppers are joined before the walker is told to stop, so the walk goes on for as long as
  // items are still dying.
  for (auto& t : droppers)
    t.join();
  stop = true;
  walker.join();
  // Every item must have removed itself, whatever the walker was doing at that moment.
  EXPECT_TRUE(ContentItem::FindMatchingItems(u"churn", u"http://churn.example/").empty());
}

TEST(ContentItem, LaunchParametersOfItsFeed) {
  auto item = std::make_shared<ContentItem>();
  // With no feed there is nothing to launch, so the text is empty even when the guid is asked for.
  EXPECT_EQ(item->GetLaunchParameters(true), u"");

  std::shared_ptr<ContentFeed> feed =
      ContentFeed::CreateForUrl(u"http://feeds.example/rss.xml");
  ASSERT_TRUE(feed);
  item->feed = feed;
  item->guid = u"a b&c";
  // Differs from the feed's own address so that the result shows which one is used: the item's
  // source address wins.
  item->sourceUrl = u"http://feeds.example/page2.xml";
  EXPECT_EQ(item->GetLaunchParameters(false),
            u"cs=11&url=http%3A%2F%2Ffeeds.example%2Fpage2.xml");
  // The guid goes last and is percent-encoded: "a b&c" becomes a%20b%26c. Left bare, its ampersand
  // would begin another parameter.
  EXPECT_EQ(item->GetLaunchParameters(true),
            u"cs=11&url=http%3A%2F%2Ffeeds.example%2Fpage2.xml&guid=a%20b%26c");
}

}  // namespace
}  // namespace lumetra
