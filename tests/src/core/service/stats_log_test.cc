#include "src/core/service/stats_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/core/feeds/content_item.h"
#include "tests/support/app_thread.h"
#include "tests/support/manual_clock.h"

namespace lumetra {
namespace {

using ItemPtr = std::shared_ptr<ContentItem>;

// The item events logged, as (type, item) in order.
std::vector<std::pair<int32_t, ContentItem*>> ItemEvents(const StatsLog& log) {
  std::vector<std::pair<int32_t, ContentItem*>> found;
  for (const auto& e : log.events()) {
    if (e.kind == StatsLog::kItemEvent)
      found.emplace_back(e.id, e.item.get());
  }
  return found;
}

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
    log.TrackItem(kItemMouseIn, b);
    EXPECT_EQ(log.hovered_item(), b);
    log.TrackItem(kItemMouseOut, b);
    EXPECT_FALSE(log.hovered_item());
    log.TrackItem(kItemShowThumbnail, nullptr);
    // Every tracked change is an item event as well.
    EXPECT_EQ(ItemEvents(log).size(), 6u);
  });
}

TEST(StatsLog, HideAllItemsHidesEveryShownItemAndLeavesTheHoveredOne) {
  ovtest::RunOnAppThreadAndFlush([] {
    StatsLog log;
    auto a = std::make_shared<ContentItem>(), b = std::make_shared<ContentItem>();
    log.TrackItem(kItemShowThumbnail, a);
    log.TrackItem(kItemShowThumbnail, b);
    log.TrackItem(kItemMouseIn, a);
    const size_t before = ItemEvents(log).size();
    log.HideAllItems();
    const auto events = ItemEvents(log);
    ASSERT_EQ(events.size(), before + 3);
    EXPECT_EQ(events[before], (std::pair<int32_t, ContentItem*>{kItemHideThumbnail, a.get()}));
    EXPECT_EQ(events[before + 1], (std::pair<int32_t, ContentItem*>{kItemHideThumbnail, b.get()}));
    EXPECT_EQ(events[before + 2], (std::pair<int32_t, ContentItem*>{kItemMouseOut, a.get()}));
    EXPECT_TRUE(log.shown_items().empty());
    EXPECT_FALSE(log.hovered_item());
    EXPECT_EQ(log.events().back().kind, StatsLog::kHideAllItems);
  });
}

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

TEST(StatsLog, MessageEventsFileTheIdEachComposerWasGiven) {
  ovtest::RunOnAppThreadAndFlush([] {
    StatsLog log;
    int first = 0, second = 0, stranger = 0;
    log.LogMessageEvent(&first, kMessageStart);
    log.LogMessageEvent(&second, kMessageStart);
    log.LogSendMessage(&second, 12, 2, 1);
    log.LogMessageEvent(&second, kMessageSend);
    log.LogMessageEvent(&first, kMessageCleanupOnLogout);
    log.LogMessageEvent(&first, kMessageCancel);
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

TEST(StatsLog, ZoomsAreFiledAtMostFourTimesASecondEach) {
  ovtest::ManualClock clock;
  ovtest::RunOnAppThreadAndFlush([&] {
    StatsLog log;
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
      filed += s.filed;
      ASSERT_EQ(log.events().size(), filed);
      if (s.filed)
        EXPECT_EQ(log.events().back().id, s.type);
    }
  });
}

}  // namespace
}  // namespace lumetra
