/*
 * Drives the wall into the detail view and back on a clock that the test moves, and gives tests
 * short ways to the layers, the selection and the logged events. SetUp loads the images, opens the
 * wall and fills it from a feed; EnterDetail and LeaveDetail then wait for each flight to start
 * and to end. Hold and Complete stop and release an incoming layout, so a test can look at the
 * state in between.
 */
#include "tests/support/detail_view.h"

#include "platform/win32/mm_timer.h"
#include "src/core/app/utf.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/detail_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/slideshow_controller.h"
#include "tests/support/stats_events.h"

namespace ovtest {

using namespace lumetra;

DetailView::DetailView() : resources(Utf8ToWideString(OV_SOURCE_DIR "/data/")) {}

void DetailView::SetUp() {
  // The bars take their images when they are built.
  OnApp([] {
    UIParts::Instance().ResetPath();
    ASSERT_TRUE(UIParts::Instance().Load());
  });
  WallView::SetUp();
  Open();
  OnApp([this] { feed = MakeFeed(); });
  ShowItems(feed, itemCount, [](ContentItem& item, int i) {
    item.link = u"http://photos.example/item/" + Utf8ToWideString(std::to_string(i));
  });
}

std::shared_ptr<ContentFeed> DetailView::MakeFeed() {
  return std::make_shared<ContentFeed>(0, u"http://photos.example/feed.xml");
}

void DetailView::TearDown() {
  OnApp([this] {
    // The UI closes before the feed is let go, both on the application thread and before the base
    // class takes the window down.
    ui->close();
    feed.reset();
  });
  WallView::TearDown();
}

void DetailView::EnterDetail(int index) {
  OnApp([&] {
    // The selection comes first, since ShowDetail is given no item.
    feeds()->SelectItem(Item(index));
    ui->ShowDetail();
  });
  // The wall lays the item out full screen once its tilt has settled (the
  // layout pass runs off this thread, and on a busy machine may end after
  // the frames that move the clock), then the layout flies over for its
  // transition time: each wait moves the clock afresh.
  ASSERT_TRUE(TickUntil(0.1, [&] { return ui->IsDetailMode(); }))
      << "the flight to the detail view on item " << index << " did not start";
  // Open means that no transition runs, a layout is current and none is still coming in;
  // IsDetailMode alone is already true when the flight starts.
  ASSERT_TRUE(TickUntil(0.1, [&] {
    ContentLayer& content = ui->GetMainLayer()->content;
    return content.transition_state() == ContentLayer::kTransitionNone &&
           detail().currentLayout && !detail().incomingLayout;
  })) << "the detail view did not open on item " << index;
  Tick(0.016);
}

void DetailView::LeaveDetail() {
  OnApp([&] { ui->ShowWall(); });
  // Two waits, because with the mode not yet changed, a look at the transition alone could find
  // none running and pass too early.
  ASSERT_TRUE(TickUntil(0.1, [&] { return ui->IsWallMode(); }))
      << "the flight back to the wall did not start";
  ASSERT_TRUE(TickUntil(0.1, [&] {
    return ui->GetMainLayer()->content.transition_state() == ContentLayer::kTransitionNone;
  })) << "the wall did not come back";
}

void DetailView::Advance(double seconds) {
  // The order matters: the clock moves, the timer thread works off what fell due, the empty task
  // gives the application thread a turn, and Tick(0) then runs a frame without moving the clock
  // further.
  clock.AdvanceSeconds(seconds);
  ovp::WaitForTimerThreadIdle();
  OnApp([] {});
  Tick(0);
}

ContentItemPtr DetailView::Item(int index) {
  return feed->GetItems()[static_cast<size_t>(index)];
}

int DetailView::IndexOf(const ContentItemPtr& item) {
  const auto& items = feed->GetItems();
  for (size_t i = 0; i < items.size(); ++i) {
    // Compares pointers, so an equal-looking item of another feed gives -1.
    if (items[i] == item)
      return static_cast<int>(i);
  }
  return -1;
}

int DetailView::Selected() {
  return IndexOf(feeds()->GetSelectedItem());
}

int DetailView::ItemOf(const OvLayoutLayer* layout) {
  // A null layout gives -1, and so does a group that is not a single ContentItem, because the cast
  // then yields null and matches no item.
  return layout ? IndexOf(std::dynamic_pointer_cast<ContentItem>(layout->item_group)) : -1;
}

void DetailView::Hold() {
  // Needs a layout on its way in; pausing it keeps it from becoming the current one until
  // Complete.
  ASSERT_TRUE(detail().incomingLayout);
  detail().incomingLayout->SetPaused(true);
}

void DetailView::Complete() {
  OnApp([&] {
    ASSERT_TRUE(detail().incomingLayout);
    // Makes sure the layout got as far as being measured while paused, so that releasing it
    // resumes from a known state.
    ASSERT_EQ(detail().incomingLayout->layout_state, OvLayoutLayer::kLayoutMeasured)
        << "held once measured";
    detail().incomingLayout->SetPaused(false);
  });
}

int DetailView::Count(StatsLog::EventKind kind, int32_t id) {
  return CountEvents(*log(), kind, id);
}

DetailLayer& DetailView::detail() {
  return ui->GetMainLayer()->content.detail;
}

LowerNavLayer& DetailView::lowerNav() {
  return ui->GetHudLayer()->lowerNav;
}

ThumbstripLayer& DetailView::strip() {
  return lowerNav().thumbstrip;
}

SlideshowController* DetailView::slideshow() {
  return ui->GetSlideshowController();
}

StatsLog* DetailView::log() {
  return ui->GetStatsLog();
}

}  // namespace ovtest
