/*
 * Tests the session log at two levels. The first tests build a StatsLog without an owner and read
 * its in-memory lists: events(), message_events(), send_events(), and the shown and hovered items.
 * The SessionLogTest cases give the log an owner and feed settings through Make(), then read the
 * UserActivityLog message from log(), where the settings decide whether an event is written in
 * full, anonymized, counted or left out. Tests that touch a log run on the application thread; the
 * two that check only the media kind and button name functions call them directly. Call order
 * matters throughout, because ids, pending modes and earlier feed addresses carry over from one
 * call to the next.
 */
#include "src/core/service/stats_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/content_item.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/pyrrax_feed_config.h"
#include "src/core/service/shared_stats_log.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"
#include "tests/support/service_config.h"

namespace lumetra {
namespace {

using ItemPtr = std::shared_ptr<ContentItem>;

// The item events logged, as (type, item) in order.
std::vector<std::pair<int32_t, ContentItem*>> ItemEvents(const StatsLog& log) {
  // The raw pointers are borrowed, for comparison with items the test still holds; they don't keep
  // an item alive.
  std::vector<std::pair<int32_t, ContentItem*>> found;
  for (const auto& e : log.events()) {
    // The same list holds other kinds of record, such as item positions and the hide-all marker,
    // so indexes into the result differ from indexes into events().
    if (e.kind == StatsLog::kItemEvent)
      found.emplace_back(e.id, e.item.get());
  }
  return found;
}

// Showing an item twice must not list it twice, and the list keeps the order of first showing.
// Hiding a therefore removes it completely, although it was shown two times, and leaves only b.
TEST(StatsLog, TrackItemKeepsTheShownAndHoveredItems) {
  ovtest::RunOnAppThreadAndFlush([] {
    StatsLog log;
    auto a = std::make_shared<ContentItem>(), b = std::make_shared<ContentItem>();
    log.TrackItem(kItemShowThumbnail, a);
    log.TrackItem(kItemShowThumbnail, b);
    log.TrackItem(kItemShowThumbnail, a);
    EXPECT_EQ(log.shown_items(), (std::vector<ItemPtr>{a, b})) << "each item once";
    log.TrackItem(kItemHideThumbnail, a);
    EXPECT_EQ(log.shown_items(), std::vector<ItemPtr>{b});
    // Hovering is tracked apart from showing: one item at a time is held, and the matching
    // mouse-out empties the slot.
    log.TrackItem(kItemMouseIn, b);
    EXPECT_EQ(log.hovered_item(), b);
    log.TrackItem(kItemMouseOut, b);
    EXPECT_FALSE(log.hovered_item());
    // A null item is ignored without a record. Of the seven TrackItem calls, the six with an item
    // give the six events expected below, including the repeated show of a, which changed no list.
    log.TrackItem(kItemShowThumbnail, nullptr);
    // Every tracked change is an item event as well.
    EXPECT_EQ(ItemEvents(log).size(), 6u);
  });
}

// HideAllItems has to produce the same events as if each item had been hidden and left by hand, so
// the log stays balanced: a hide for every show still open and a mouse-out for the hovered item.
TEST(StatsLog, HideAllItemsHidesEveryShownItemAndLeavesTheHoveredOne) {
  ovtest::RunOnAppThreadAndFlush([] {
    StatsLog log;
    auto a = std::make_shared<ContentItem>(), b = std::make_shared<ContentItem>();
    log.TrackItem(kItemShowThumbnail, a);
    log.TrackItem(kItemShowThumbnail, b);
    log.TrackItem(kItemMouseIn, a);
    // Three events exist at this point (two shows and one mouse-in), so the new ones are found at
    // indexes 3, 4 and 5.
    const size_t before = ItemEvents(log).size();
    log.HideAllItems();
    const auto events = ItemEvents(log);
    // Stops the test on a wrong count, because the lines below index up to before + 2. Hides come
    // first, in the order the items were shown, and the mouse-out comes last.
    ASSERT_EQ(events.size(), before + 3);
    EXPECT_EQ(events[before], (std::pair<int32_t, ContentItem*>{kItemHideThumbnail, a.get()}));
    EXPECT_EQ(events[before + 1], (std::pair<int32_t, ContentItem*>{kItemHideThumbnail, b.get()}));
    EXPECT_EQ(events[before + 2], (std::pair<int32_t, ContentItem*>{kItemMouseOut, a.get()}));
    EXPECT_TRUE(log.shown_items().empty());
    EXPECT_FALSE(log.hovered_item());
    // The call also leaves a record of its own after the item events. It has another kind, so it
    // isn't among the three counted above.
    EXPECT_EQ(log.events().back().kind, StatsLog::kHideAllItems);
  });
}

// The first position wins: (2, 7) is kept, the later (3, 9) for the same item is dropped, and a
// position without an item is dropped as well.
TEST(StatsLog, AnItemsPositionIsFiledOnce) {
  ovtest::RunOnAppThreadAndFlush([] {
    StatsLog log;
    auto a = std::make_shared<ContentItem>();
    log.LogItemPosition(2, 7, a);
    log.LogItemPosition(3, 9, a);
    log.LogItemPosition(1, 1, nullptr);
    int filed = 0;
    for (const auto& e : log.events()) {
      if (e.kind != StatsLog::kItemPosition)
        continue;
      ++filed;
      EXPECT_EQ(e.row, 2);
      EXPECT_EQ(e.column, 7);
    }
    EXPECT_EQ(filed, 1);
  });
}

// Ids are handed out from 1 in the order composers start, and 0 stands for a composer that has
// none. The addresses of the three ints serve as the composers' identities; their values play no
// part.
TEST(StatsLog, MessageEventsFileTheIdEachComposerWasGiven) {
  ovtest::RunOnAppThreadAndFlush([] {
    StatsLog log;
    int first = 0, second = 0, stranger = 0;
    log.LogMessageEvent(&first, kMessageStart);
    log.LogMessageEvent(&second, kMessageStart);
    // Sending is logged in two lists: this call files the length, recipients and attachments, and
    // the kMessageSend event below goes to message_events(). Both must carry id 2, or the two
    // records couldn't be matched.
    log.LogSendMessage(&second, 12, 2, 1);
    log.LogMessageEvent(&second, kMessageSend);
    // Cleanup still files id 1 and then releases it, so the cancel that follows from the same
    // composer gets 0.
    log.LogMessageEvent(&first, kMessageCleanupOnLogout);
    log.LogMessageEvent(&first, kMessageCancel);
    // This composer never started, so it has no id to file. Its event is still recorded, with 0,
    // and doesn't cause a new id to be given.
    log.LogMessageEvent(&stranger, kMessageCancel);
    struct Expected {
      int32_t type;
      int32_t id;
    } expected[] = {{kMessageStart, 1}, {kMessageStart, 2}, {kMessageSend, 2},
                    {kMessageCleanupOnLogout, 1}, {kMessageCancel, 0}, {kMessageCancel, 0}};
    const auto& events = log.message_events();
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(events[i].type, expected[i].type);
      EXPECT_EQ(events[i].msg_id, expected[i].id) << "a released id is not filed again";
    }
    ASSERT_EQ(log.send_events().size(), 1u);
    EXPECT_EQ(log.send_events()[0].msg_id, 2);
    EXPECT_EQ(log.send_events()[0].length, 12);
    EXPECT_EQ(log.send_events()[0].recipients, 2);
    EXPECT_EQ(log.send_events()[0].attachments, 1);
  });
}

// A zoom is dropped when less than 250 ms have passed since the last filed zoom of the same type.
// Dropped zooms must not restart the wait: after one filed at 0 ms, those at 100 and 249 ms are
// dropped and the one at 250 ms is filed.
TEST(StatsLog, ZoomsAreFiledAtMostFourTimesASecondEach) {
  ovtest::ManualClock clock;
  ovtest::RunOnAppThreadAndFlush([&] {
    StatsLog log;
    // The steps share one log and one clock, so each advance adds to those before it and the order
    // of the rows is part of the test.
    struct Step {
      int64_t advanceMs;
      int32_t type;
      bool filed;
    } steps[] = {
        {0, kBackgroundZoomIn, true},
        {100, kBackgroundZoomIn, false},
        {0, kBackgroundZoomOut, true},  // zooming out counts apart
        {149, kBackgroundZoomIn, false},
        {1, kBackgroundZoomIn, true},   // 250 ms after the last one filed
        {0, kBackgroundDragWallBg, true},
        {0, kBackgroundDragWallBg, true},  // other gestures are never dropped
    };
    size_t filed = 0;
    for (const Step& s : steps) {
      SCOPED_TRACE(s.advanceMs);
      clock.AdvanceMillis(s.advanceMs);
      log.LogBackgroundEvent(s.type);
      // The flag adds 0 or 1, giving the running total the log should hold after this step; it
      // ends at 5 for the 7 steps.
      filed += s.filed;
      ASSERT_EQ(log.events().size(), filed);
      // After a dropped zoom the last record belongs to an earlier step, so its type is compared
      // only when this step filed one.
      if (s.filed) {
        EXPECT_EQ(log.events().back().id, s.type);
      }
    }
  });
}

// The kind is the main type, a dot and a normalized subtype: jpg becomes jpeg and the x- prefix is
// removed. No type at all counts as an image, and a bare main type stays as it is. Matching of the
// main type is case-sensitive, so Image/png is unknown while image/JPG is accepted.
TEST(StatsLog, MediaKindsFollowTheMimeType) {
  struct Case {
    const char16_t* mime;
    const char16_t* kind;
  } cases[] = {
      {u"", u"image"},
      {u"image/JPG", u"image.jpeg"},
      {u"image/jpeg", u"image.jpeg"},
      {u"video/x-flv", u"video.flv"},
      {u"image/png", u"image.png"},
      {u"audio", u"audio"},
      {u"audio/mpeg", u"audio.mpeg"},
      {u"application/x-shockwave-flash", u"flash"},
      {u"Image/png", u"unknown"},
      {u"text/html", u"unknown"},
  };
  for (const Case& c : cases) {
    // Converted to UTF-8 so that a failure names the row in readable text.
    SCOPED_TRACE(WideToUtf8String(c.mime));
    EXPECT_EQ(GetMediaKind(c.mime), c.kind);
  }
}

// Named ids run from 0 to 63. The values just outside, 64 and -1, must give an empty name and not
// read past either end.
TEST(StatsLog, ButtonsAreFiledByName) {
  EXPECT_EQ(GetButtonName(0), u"kButtonUpperNavClose");
  EXPECT_EQ(GetButtonName(kButtonMetadataStar), u"kButtonMetadataStar");
  EXPECT_EQ(GetButtonName(63), u"kButtonLowerNavHelp");
  EXPECT_EQ(GetButtonName(64), u"");
  EXPECT_EQ(GetButtonName(-1), u"");
}

// A session log whose owner gives the feed settings of one feed entry, a
// current item and an open-window count, in a fresh profile.
class SessionLogTest : public ::testing::Test {
 protected:
  // Answers the log's questions from plain fields, so a test can change the current item or the
  // window count between two log calls.
  struct Owner : StatsLogOwner {
    std::shared_ptr<ContentItem> GetStatsCurrentItem() const override { return current; }
    const PyrraxFeedConfig* GetStatsFeedConfig() const override { return config; }
    int32_t GetStatsOpenWindowCount() const override { return windows; }
    std::shared_ptr<ContentItem> current;
    // Borrowed from the fixture's feedConfig, which must outlive the log.
    PyrraxFeedConfig* config = nullptr;
    int32_t windows = 0;
  };

  // The feed settings object is made last, once the profile's settings are open and the global log
  // settings are known. PyrraxConfig is a shared instance, so the values are set here and not
  // assumed from an earlier test.
  void SetUp() override {
    ovtest::RunOnAppThread([this] {
      profile.OpenSettings();
      PyrraxConfig::Instance().SetLogSettingsForTesting(kLogEverything, kLogEverything);
      feedConfig = std::make_unique<PyrraxFeedConfig>();
    });
  }
  // The log goes first, because its owner points at feedConfig. The feed entry and global settings
  // are process-wide and are put back so that a test which lowered them doesn't affect the next.
  void TearDown() override {
    ovtest::RunOnAppThread([this] {
      log.reset();
      feedConfig.reset();
      ovtest::UseBuiltInConfig();
      PyrraxConfig::Instance().SetLogSettingsForTesting(kLogEverything, kLogEverything);
    });
  }
  // On the application thread: the feed settings of every feed, then a
  // new log with |windows| windows open.
  void Make(LogSetting ads, LogSetting content, LogSetting feeds, int32_t windows = 0) {
    // The entry has to be installed before UpdateToFeed, which brings feedConfig in line with it.
    // The three settings apply to ads, to content items and to the feed itself, in that order.
    ovtest::UseFeedEntry(AdPlacement(), ads, content, feeds);
    feedConfig->UpdateToFeed(std::make_shared<ContentFeed>(0, u"http://photos.example/feed"));
    auto owner = std::make_unique<Owner>();
    owner->config = feedConfig.get();
    owner->windows = windows;
    // The pointer is taken before the move below, which leaves the local unique_ptr empty. The
    // qualifier is needed because the local variable hides the field of the same name.
    this->owner = owner.get();
    log = std::make_unique<StatsLog>(std::move(owner));
  }
  // Items made here differ only in MIME type and advertisement value; address, link and guid are
  // the same. A test that expects two of them to count separately therefore relies on the log
  // telling items apart by object and not by their texts. A nonzero advertisement gives the item
  // the ad role.
  static std::shared_ptr<ContentItem> Item(const char16_t* mime, int32_t advertisement = 0) {
    auto item = std::make_shared<ContentItem>();
    item->contents.push_back(MediaContent{u"http://photos.example/a.jpg", {}, mime});
    item->link = u"http://photos.example/a";
    item->guid = u"g-1";
    item->advertisement = advertisement;
    return item;
  }

  ovtest::FreshProfile profile;
  ovtest::ManualClock clock{1.0e9};
  // Declared before log, so it is destroyed after it even if TearDown's explicit order is not
  // reached.
  std::unique_ptr<PyrraxFeedConfig> feedConfig;
  std::unique_ptr<StatsLog> log;
  // Points into the log, which owns the object once Make has run; use it only while that log
  // exists.
  Owner* owner = nullptr;
};

TEST_F(SessionLogTest, AnonymizedFeedsFileTheSameAnonymousUriAtStartEndAndNextStart) {
  ovtest::RunOnAppThreadAndFlush([&] {
    Make(kLogAnonymized, kLogAnonymized, kLogAnonymized);
    // The query part carries a user name, the sort of detail an anonymized address must not show.
    const std::u16string first = u"http://photos.example/feed?user=ann";
    // The search text is pending until the next start of a feed takes it, so it has to be set
    // before LogStartFeed.
    log->SetSearchQuery(u"red cats");
    log->LogStartFeed(first, kOriginMediaRss);
    // The only time that passes between start and end, hence the feed duration of 1500 ms.
    clock.AdvanceMillis(1500);
    log->SetEndFeedMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndBackButton);
    log->LogEndFeed();
    // Besides adding its own event, this start completes the end event already filed:
    // next_feed_uri can be known only now.
    log->LogStartFeed(u"http://other.example/feed", kOriginScraper);
    const UserActivityLog& m = log->log();
    ASSERT_EQ(m.start_feed_events_size(), 2);
    ASSERT_EQ(m.end_feed_events_size(), 1);
    // Computed afresh after logging, so equality with the stored texts also shows that one address
    // maps to the same anonymous text each time. That is what lets start, end and next start be
    // joined.
    const std::string anonymous = WideToUtf8String(AnonymizeUri(first));
    // A search from position 0 that returns 0 means the text starts with this prefix: the host
    // stays readable and the scheme is replaced.
    EXPECT_EQ(anonymous.rfind("anon://photos.example/", 0), 0u) << anonymous;
    EXPECT_EQ(m.start_feed_events(0).feed_uri(), anonymous);
    EXPECT_EQ(m.start_feed_events(0).query(), "red cats");
    EXPECT_EQ(m.start_feed_events(0).origin(), UserActivityLog_StartFeedEvent_FeedOrigin_kOriginMediaRss);
    EXPECT_EQ(m.end_feed_events(0).feed_uri(), anonymous);
    EXPECT_EQ(m.end_feed_events(0).feed_duration_milliseconds(), 1500);
    EXPECT_EQ(m.end_feed_events(0).mode(), UserActivityLog_EndFeedEvent_EndFeedMode_kEndBackButton);
    EXPECT_EQ(m.end_feed_events(0).flush_id(), 1);
    EXPECT_EQ(m.end_feed_events(0).launch_id(), log->launch_id());
    EXPECT_EQ(m.end_feed_events(0).next_feed_uri(), m.start_feed_events(1).feed_uri());
    EXPECT_EQ(m.start_feed_events(1).previous_feed_uri(), anonymous);
    EXPECT_FALSE(m.start_feed_events(1).has_query()) << "the query leads to one feed only";
    // Two starts and one end. The session event is not part of this count.
    EXPECT_EQ(log->EventCount(), 3);
  });
}

// ClearAfterFeed empties the message, but what links one upload to the next must survive it: the
// launch id, the flush count and the address of the previous feed.
TEST_F(SessionLogTest, FlushIdsAndTheLaunchIdGoOnAfterAnUpload) {
  ovtest::RunOnAppThreadAndFlush([&] {
    Make(kLogEverything, kLogEverything, kLogEverything);
    const int32_t launch = log->launch_id();
    EXPECT_GE(launch, 1) << "the first session log of an installation is 1";
    log->LogStartFeed(u"http://a.example/", kOriginLocal);
    log->LogEndFeed();
    log->ClearAfterFeed();
    EXPECT_EQ(log->EventCount(), 0);
    EXPECT_FALSE(log->log().has_session_event()) << "the session event goes with the first upload";
    log->LogStartFeed(u"http://b.example/", kOriginLocal);
    log->LogEndFeed();
    ASSERT_EQ(log->log().end_feed_events_size(), 1);
    // The first batch carried flush id 1, so the batch begun after the clearing carries 2.
    EXPECT_EQ(log->log().end_feed_events(0).flush_id(), 2);
    EXPECT_EQ(log->log().end_feed_events(0).launch_id(), launch);
    EXPECT_EQ(log->log().start_feed_events(0).previous_feed_uri(), "http://a.example/");
    // Constructing a log is enough to use up a launch id, even with no owner and while the first
    // log still exists.
    StatsLog second;
    EXPECT_EQ(second.launch_id(), launch + 1) << "each session log counts once";
  });
}

// Under kLogAnonymized no single item may be traced, so items get neither an introduction nor
// events. They are tallied by event type and media kind, and the tallies are written when the feed
// ends.
TEST_F(SessionLogTest, AnonymizedItemsAreOnlyCountedAtTheEndOfTheFeed) {
  ovtest::RunOnAppThreadAndFlush([&] {
    Make(kLogEverything, kLogAnonymized, kLogAnonymized);
    auto a = Item(u"image/png"), b = Item(u"image/png"), v = Item(u"video/x-flv");
    // The item a comes round twice. Three shows of image.png therefore come from two different
    // items, which gives 3 for plain shows and 2 for unique ones; v gives 1 for each.
    for (const auto& item : {a, b, v, a}) {
      log->TrackItem(kItemShowThumbnail, item);
      log->TrackItem(kItemHideThumbnail, item);
    }
    // A position would normally go into an item's introduction; for an anonymized item it must not
    // create one.
    log->LogItemPosition(1, 2, a);
    EXPECT_EQ(log->log().item_intro_events_size(), 0);
    EXPECT_EQ(log->log().item_events_size(), 0);
    EXPECT_EQ(log->log().item_event_summaries_size(), 0) << "counted until the feed ends";
    log->LogEndFeed();
    // Rows are compared by index, so their order is expected too: shows, hides, then unique shows,
    // with image.png before video.flv in each group.
    struct Expected {
      int32_t type;
      const char* kind;
      int32_t count;
    } expected[] = {
        {kItemShowThumbnail, "image.png", 3}, {kItemShowThumbnail, "video.flv", 1},
        {kItemHideThumbnail, "image.png", 3}, {kItemHideThumbnail, "video.flv", 1},
        {UserActivityLog_ItemEvent_ItemEventType_kItemShowThumbnailUnique, "image.png", 2},
        {UserActivityLog_ItemEvent_ItemEventType_kItemShowThumbnailUnique, "video.flv", 1},
    };
    const auto& summaries = log->log().item_event_summaries();
    ASSERT_EQ(summaries.size(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < summaries.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(summaries.Get(i).type(), expected[i].type);
      EXPECT_EQ(summaries.Get(i).uti(), expected[i].kind);
      EXPECT_EQ(summaries.Get(i).count(), expected[i].count);
      EXPECT_EQ(summaries.Get(i).role(), UserActivityLog_ItemIntro_ItemRole_kRoleContent);
    }
    log->LogEndFeed();
    EXPECT_EQ(log->log().item_event_summaries_size(), summaries.size()) << "the table was emptied";
  });
}

// An item's description is written once, as an introduction, and its events carry only the id. Ads
// are logged in full here and content items not at all, so everything found must belong to the ad.
TEST_F(SessionLogTest, ItemsLoggedInFullAreIntroducedOnceAndReferredToById) {
  ovtest::RunOnAppThreadAndFlush([&] {
    Make(kLogEverything, kLogNothing, kLogAnonymized);
    auto ad = Item(u"image/jpeg", 1), content = Item(u"image/png");
    // The position comes before the first event so that the introduction can include row 4 and
    // column 5.
    log->LogItemPosition(4, 5, ad);
    log->TrackItem(kItemShowThumbnail, ad);
    log->TrackItem(kItemHideThumbnail, ad);
    log->TrackItem(kItemShowThumbnail, ad);
    log->TrackItem(kItemShowThumbnail, content);
    log->LogItemEvent(content, kItemStar);
    const UserActivityLog& m = log->log();
    ASSERT_EQ(m.item_intro_events_size(), 1) << "content items are not logged at all";
    const auto& intro = m.item_intro_events(0);
    // Ids start at 0, so 0 is a real reference and not a sign that the item is missing.
    EXPECT_EQ(intro.id(), 0);
    EXPECT_EQ(intro.role(), UserActivityLog_ItemIntro_ItemRole_kRoleAd);
    EXPECT_EQ(intro.uti(), "image.jpeg");
    EXPECT_EQ(intro.content_uri(), "http://photos.example/a.jpg");
    EXPECT_EQ(intro.link_uri(), "http://photos.example/a");
    EXPECT_EQ(intro.guid(), "g-1");
    EXPECT_EQ(intro.row(), 4);
    EXPECT_EQ(intro.column(), 5);
    // The MIME type is left out because the media kind already stands for it.
    EXPECT_FALSE(intro.has_mime_type());
    // Shown, hidden, shown again: three item events and one unique show.
    std::vector<int32_t> types;
    for (const auto& e : m.item_events()) {
      EXPECT_EQ(e.id_ref(), 0);
      types.push_back(e.type());
    }
    // The unique show directly follows the first plain show. The second show of the same item adds
    // only the plain event.
    EXPECT_EQ(types, (std::vector<int32_t>{
                         kItemShowThumbnail,
                         UserActivityLog_ItemEvent_ItemEventType_kItemShowThumbnailUnique,
                         kItemHideThumbnail, kItemShowThumbnail}));
    EXPECT_EQ(log->EventCount(), 2 + 4);
  });
}

// A click refers to the owner's current item only if that item is logged in full. The click itself
// is filed in all three cases: no item, an ad, and an anonymized content item.
TEST_F(SessionLogTest, ButtonClicksReferToTheCurrentItemLoggedInFull) {
  ovtest::RunOnAppThreadAndFlush([&] {
    Make(kLogEverything, kLogAnonymized, kLogAnonymized);
    log->LogButtonClick(kButtonMetadataStar);
    owner->current = Item(u"image/png", 1);
    log->LogButtonClickByName(u"layout-share");
    owner->current = Item(u"image/png", 0);
    log->LogButtonClick(64);
    const auto& clicks = log->log().button_click_events();
    ASSERT_EQ(clicks.size(), 3);
    EXPECT_EQ(clicks.Get(0).name(), "kButtonMetadataStar");
    // Presence is tested and not the value, since an unset id_ref would read as 0, the same as the
    // ad's real id below.
    EXPECT_FALSE(clicks.Get(0).has_id_ref());
    EXPECT_EQ(clicks.Get(1).name(), "layout-share");
    EXPECT_EQ(clicks.Get(1).id_ref(), 0);
    EXPECT_EQ(clicks.Get(2).name(), "") << "an unknown id has no name";
    EXPECT_FALSE(clicks.Get(2).has_id_ref()) << "anonymized items are not referred to";
  });
}

// With global and feed logging off, every kind of event is driven once and must leave nothing in
// the message, even though ads and content are set to be logged in full. The session event and the
// in-memory message list are kept regardless.
TEST_F(SessionLogTest, NothingOfAKindIsWrittenUnderLogNothing) {
  ovtest::RunOnAppThreadAndFlush([&] {
    PyrraxConfig::Instance().SetLogSettingsForTesting(kLogNothing, kLogNothing);
    Make(kLogEverything, kLogEverything, kLogNothing, 2);
    clock.AdvanceMillis(10);
    log->LogStartFeed(u"http://a.example/", kOriginLocal);
    log->LogSearch(u"Web", u"cats");
    log->LogButtonClick(0);
    log->SetSlideMode(UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeMouseWheel);
    log->LogSlideChange();
    log->LogViewModeChange(kViewWall, kViewFullScreen);
    log->LogMenuSelection(u"Search", u"Search", u"Web");
    log->LogBackgroundEvent(kBackgroundDragWallBg);
    int panel = 0;
    log->LogMessageEvent(&panel, kMessageStart);
    // Changed before LogClose so that the end count (3) can be told from the start count (2) given
    // to Make.
    owner->windows = 3;
    log->LogClose();
    log->LogEndFeed();
    const UserActivityLog& m = log->log();
    // Sizes can't be negative, so a sum of 0 proves each of the lists empty.
    EXPECT_EQ(m.start_feed_events_size() + m.end_feed_events_size() + m.search_events_size() +
                  m.button_click_events_size() + m.slide_change_events_size() +
                  m.view_mode_change_events_size() + m.menu_selection_events_size() +
                  m.background_events_size() + m.message_events_size() + m.close_events_size(),
              0);
    EXPECT_EQ(log->EventCount(), 0);
    EXPECT_EQ(m.session_event().start_session_count(), 2);
    EXPECT_EQ(m.session_event().end_session_count(), 3) << "written whatever the settings";
    EXPECT_EQ(m.session_event().id().size(), 16u);
    EXPECT_EQ(log->message_events().size(), 1u) << "the message id was still given";
  });
}

// Modes are set ahead of the event they describe and picked up when it is logged. Searches alone
// are anonymized here, through the second global setting, while the first stays at full logging.
TEST_F(SessionLogTest, EventsCarryThePendingModes) {
  ovtest::RunOnAppThreadAndFlush([&] {
    PyrraxConfig::Instance().SetLogSettingsForTesting(kLogEverything, kLogAnonymized);
    Make(kLogEverything, kLogEverything, kLogEverything);
    // Time passes after the log is made and before the first event, so the session duration of
    // 2000 ms is measured from the log's creation.
    clock.AdvanceMillis(2000);
    log->SetStartFeedMode(UserActivityLog_StartFeedEvent_StartFeedMode_kStartSearch);
    // From here until the feed starts, a new start mode is ignored: the event keeps kStartSearch,
    // not kStartBackButton, because the redirect is part of the same user action.
    log->SetForcedRedirect();
    log->SetStartFeedMode(UserActivityLog_StartFeedEvent_StartFeedMode_kStartBackButton);
    log->SetSearchQuery(u"red cats");
    log->LogStartFeed(u"http://a.example/", kOriginLocal);
    log->LogSearch(u"Web", u"cats");
    log->SetSlideMode(UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeAutoAdvance);
    // Logged twice after one SetSlideMode, to show that logging doesn't use up the mode, unlike a
    // pending search query.
    log->LogSlideChange();
    log->LogSlideChange();
    log->SetChangeMode(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeSpacebar);
    log->LogViewModeChange(kViewWall, kViewFullScreen);
    log->SetCloseMode(UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseGotoRegister);
    log->LogClose();
    const UserActivityLog& m = log->log();
    ASSERT_EQ(m.start_feed_events_size(), 1);
    EXPECT_EQ(m.start_feed_events(0).mode(), UserActivityLog_StartFeedEvent_StartFeedMode_kStartSearch)
        << "a redirect keeps the mode set before it";
    EXPECT_TRUE(m.start_feed_events(0).is_forced_redirect());
    EXPECT_FALSE(m.start_feed_events(0).is_layout_override());
    EXPECT_FALSE(m.start_feed_events(0).has_query()) << "searches are anonymized";
    ASSERT_EQ(m.search_events_size(), 1);
    EXPECT_EQ(m.search_events(0).provider(), "Web");
    // Anonymizing a search removes the text typed but keeps the event and its provider.
    EXPECT_FALSE(m.search_events(0).has_query());
    ASSERT_EQ(m.slide_change_events_size(), 2);
    EXPECT_EQ(m.slide_change_events(1).mode(),
              UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeAutoAdvance)
        << "a pending mode stays until set again";
    ASSERT_EQ(m.view_mode_change_events_size(), 1);
    EXPECT_EQ(m.view_mode_change_events(0).to(), UserActivityLog_ViewModeChangeEvent_ViewMode_kViewFullScreen);
    EXPECT_EQ(m.view_mode_change_events(0).mode(), UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeSpacebar);
    ASSERT_EQ(m.close_events_size(), 1);
    EXPECT_EQ(m.close_events(0).mode(), UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseGotoRegister);
    EXPECT_EQ(m.close_events(0).session_duration_milliseconds(), 2000);
  });
}

// A send event counts both attachments but can refer only to the one with an introduction. The ad
// is logged in full and gets a reference; the content item is anonymized and gets none.
TEST_F(SessionLogTest, SentMessagesReferToTheirAttachedItems) {
  ovtest::RunOnAppThreadAndFlush([&] {
    Make(kLogEverything, kLogAnonymized, kLogAnonymized);
    auto ad = Item(u"image/png", 1), content = Item(u"image/png");
    int panel = 0;
    // Starting comes first because it gives the panel the message id that the send event and the
    // later message event repeat.
    log->LogMessageEvent(&panel, kMessageStart);
    log->LogSendMessage(&panel, 40, 2, 2, {content, ad});
    log->LogMessageEvent(&panel, kMessageSend);
    const UserActivityLog& m = log->log();
    ASSERT_EQ(m.send_message_events_size(), 1);
    const auto& sent = m.send_message_events(0);
    EXPECT_EQ(sent.msg_length(), 40);
    EXPECT_EQ(sent.num_recipients(), 2);
    EXPECT_EQ(sent.num_attachments(), 2);
    EXPECT_EQ(sent.msg_id(), m.message_events(0).msg_id());
    ASSERT_EQ(sent.id_refs_size(), 1) << "only the item logged in full";
    // The ad was not shown or positioned before, so sending it is what introduces it; otherwise
    // the reference would point to nothing.
    EXPECT_EQ(sent.id_refs(0), m.item_intro_events(0).id());
    ASSERT_EQ(m.message_events_size(), 2);
    EXPECT_EQ(m.message_events(1).msg_id(), sent.msg_id());
  });
}

}  // namespace
}  // namespace lumetra
