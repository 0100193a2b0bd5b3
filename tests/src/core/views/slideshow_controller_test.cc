/*
 * Runs a slideshow in the detail view under a clock the tests move by hand, and checks when its
 * timer runs and which item is selected. The fixture starts on item 3 and counts stateChanged
 * signals. Work on the controller goes through OnApp to the app thread, and time moves from the
 * test thread in between. Two states are kept apart: |running|, which Toggle flips, and
 * timer_running(), which is off while an item loads. Hold and Complete bracket such a load, so a
 * test can look at the controller in the middle of it.
 */
#include "src/core/views/slideshow_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "platform/win32/mm_timer.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/preferences.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/utf.h"
#include "src/core/app/worker_pool.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/detail_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/lower_nav_layer.h"
#include "tests/support/app_thread.h"
#include "tests/support/detail_view.h"
#include "tests/support/layout_settle.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

class SlideshowTest : public ovtest::DetailView, public has_slots {
 protected:
  // The signal is connected after EnterDetail, so whatever the controller emits on the way into
  // the detail view is not counted in |signals|.
  void SetUp() override {
    DetailView::SetUp();
    EnterDetail(3);
    OnApp([this] { slideshow()->stateChanged.connect(this, &SlideshowTest::changed); });
  }
  void TearDown() override {
    OnApp([this] { disconnect_all(); });
    DetailView::TearDown();
  }
  void changed(SlideshowController* /*slideshow*/) { ++signals; }
  // The timer's tick, when it is due, runs before |then|; the layouts it
  // starts wait until |then| has run (on a busy machine the tick and a whole
  // item layout could run before this thread posts |then|).
  void AdvanceThen(double seconds, const std::function<void()>& then) {
    // One promise frees the blocked workers together, as each job waits on its own copy of the
    // shared future. The counter is shared too, so a job that starts late still has it.
    std::promise<void> release;
    std::shared_future<void> open = release.get_future().share();
    auto holding = std::make_shared<std::atomic<int>>(0);
    // A blocked job occupies its worker, so as many jobs as there are workers leave none free to
    // lay out an item.
    for (int i = 0; i < kLayoutWorkerThreads; ++i) {
      GetLayoutWorkerPool()->Post([open, holding] {
        ++*holding;
        open.wait();
      });
    }
    const auto until = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
    while (*holding < kLayoutWorkerThreads && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A timeout is recorded but does not return, so |then| still runs and the workers are still
    // released.
    EXPECT_EQ(*holding, kLayoutWorkerThreads) << "the layout workers were not all held";
    clock.AdvanceSeconds(seconds);
    // The tick has to be through the timer thread before |then| is posted, or |then| could run
    // first and see the old selection.
    ovp::WaitForTimerThreadIdle();
    ovtest::RunOnAppThreadAndFlush(then);
    release.set_value();
    ovtest::SettleLayouts();
  }

  int signals = 0;
};

// At 2.6 seconds item 3 is still selected; at 2.62 the tick has moved on to item 4.
TEST_F(SlideshowTest, AnItemStaysForTheIntervalAfterItIsShown) {
  OnApp([&] {
    slideshow()->Toggle();
    EXPECT_TRUE(slideshow()->running);
    EXPECT_TRUE(slideshow()->timer_running());
    EXPECT_DOUBLE_EQ(slideshow()->interval(), SlideshowController::kDefaultSpeed);
    EXPECT_EQ(signals, 1);
  });
  Advance(2.6);
  OnApp([&] { EXPECT_EQ(Selected(), 3); });
  // The tick selects the next item, whose loading holds the timer.
  AdvanceThen(0.02, [&] {
    EXPECT_EQ(Selected(), 4);
    EXPECT_FALSE(slideshow()->may_advance);
    EXPECT_FALSE(slideshow()->timer_running());
    Hold();
  });
  Advance(1.0);
  OnApp([&] {
    EXPECT_FALSE(slideshow()->timer_running()) << "a second of loading is not counted";
  });
  Complete();
  OnApp([&] { EXPECT_TRUE(slideshow()->timer_running()); });
  // Counting starts afresh at Complete. Had the second of loading counted, 1.0 + 2.6 would be past
  // the 2.62 seconds and item 5 would be selected by now.
  Advance(2.6);
  OnApp([&] { EXPECT_EQ(Selected(), 4); });
  Advance(0.02);
  OnApp([&] {
    EXPECT_EQ(Selected(), 5);
    // One event for each item left: 3, then 4.
    EXPECT_EQ(Count(StatsLog::kItemEvent, kItemDeselectFullScreen), 2);
  });
}

// From the last item the step wraps to item 0, which is marked as an ad, and goes on to item 1.
// Advance is called directly, so the timer plays no part.
TEST_F(SlideshowTest, TheLastItemIsFollowedByTheFirstThatIsNoAd) {
  OnApp([&] {
    Item(0)->advertisement = 1;
    feeds()->SelectItem(Item(kItems - 1));
    slideshow()->Advance();
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(log()->pending_slide_mode,
              UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeAutoAdvance);
  });
}

TEST_F(SlideshowTest, StartingWhileTheItemLoadsArmsNoTimerUntilItIsShown) {
  OnApp([&] {
    feeds()->SelectItem(Item(4));
    Hold();
    slideshow()->Toggle();
    EXPECT_TRUE(slideshow()->running);
    EXPECT_EQ(signals, 1);
    EXPECT_FALSE(slideshow()->timer_running());
    // The play button turned into pause at once.
    EXPECT_EQ(lowerNav().detailControls.playButton.normal_image(),
              UIParts::Instance().GetPart("ln.pause"));
  });
  Complete();
  OnApp([&] {
    EXPECT_TRUE(slideshow()->timer_running());
    slideshow()->Toggle();
    EXPECT_FALSE(slideshow()->timer_running());
    EXPECT_EQ(lowerNav().detailControls.playButton.normal_image(),
              UIParts::Instance().GetPart("ln.play"));
  });
}

TEST_F(SlideshowTest, ASpeedChangeWaitsForTheNextItem) {
  OnApp([&] { slideshow()->Toggle(); });
  SetPreference(kPrefSlideshowSpeed, u"5");
  OnApp([&] {
    EXPECT_FALSE(slideshow()->timer_running()) << "a new timer, not started";
    EXPECT_DOUBLE_EQ(slideshow()->interval(), 5);
    EXPECT_TRUE(slideshow()->running);
  });
  // Three seconds would have been enough for a tick at the old speed. Item 3 stays because the
  // replaced timer is gone and the new one starts only when another item is shown.
  Advance(3);
  OnApp([&] {
    EXPECT_EQ(Selected(), 3);
    feeds()->SelectNextItem(false);
  });
  Tick(0.016);
  OnApp([&] { EXPECT_TRUE(slideshow()->timer_running()); });
  Advance(4.9);
  OnApp([&] { EXPECT_EQ(Selected(), 4); });
  // 4.9 + 0.2 is past the new interval of 5.
  Advance(0.2);
  OnApp([&] { EXPECT_EQ(Selected(), 5); });
}

TEST_F(SlideshowTest, TheSpeedKeyMatchesInAnyCaseAndABadValueFallsBack) {
  struct Case {
    const char16_t* key;
    const char16_t* stored;
    double interval;
  } cases[] = {
      {u"COM.Orvella.SlideShow.Speed", u"4", 4},
      {u"com.orvella.slideshow.speed", u"fast", SlideshowController::kDefaultSpeed},
      {u"com.orvella.slideshow.speeds", u"7", SlideshowController::kDefaultSpeed},
  };
  // The order of the cases matters. The first leaves 4, the second brings back the default, and
  // the third must leave that default alone: 7 is stored under the real key, but the key announced
  // is one letter longer.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << WideToUtf8String(c.key) << " " << WideToUtf8String(c.stored));
    OnApp([&] {
      // The controller is not listening while the value is stored, so the explicit
      // preferenceChanged call, with the key of the case, is what it reacts to.
      Preferences::Instance().RemoveListener(slideshow());
      SharedServiceMgr::Instance().localConfig->Set(kPrefSlideshowSpeed, c.stored,
                                                    PropertyGroup::kChangeUser);
      Preferences::Instance().AddListener(slideshow());
      slideshow()->preferenceChanged(c.key);
      EXPECT_FLOAT_EQ(static_cast<float>(slideshow()->interval()), static_cast<float>(c.interval));
    });
  }
}

}  // namespace
}  // namespace lumetra
