/*
 * Drives AsyncTimer with a manual clock and counts its ticks. A tick travels from the clock to the
 * timer thread, which posts the callback to the application thread's queue, where flushing the
 * queue runs it. The fixture makes, drives and destroys the timer on the application thread, while
 * Advance runs on the test thread.
 */
#include "src/win/async_timer_win.h"

#include <atomic>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/win32/mm_timer.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/manual_clock.h"
#include "tests/support/run_until_idle.h"

namespace lumetra {
namespace {

// Ticks counted on the application thread. The timer is made, driven and
// destroyed there too, as its contract asks; the test thread only moves the
// clock.
class AsyncTimerWinTicks : public ::testing::Test {
 protected:
  // Emptied on the application thread first, so the member's own destruction on the test thread
  // finds nothing left to destroy.
  ~AsyncTimerWinTicks() override { OnApp([this] { timer.reset(); }); }

  // The order matters: the timer thread must finish posting before the queue is flushed, or ticks
  // due in this step would be missed.
  void Advance(int millis) {
    clock.AdvanceMillis(millis);
    ovp::WaitForTimerThreadIdle();
    ovtest::FlushQueue(ThreadQueueIE::Instance());
  }
  // A callback run on another thread is not counted, so it shows up as a missing tick.
  Task Count() {
    return [this] {
      if (ThreadQueueIE::Instance()->IsOwningThread())
        ++ticks;
    };
  }
  void Make(double interval_seconds, bool repeat) {
    OnApp([=, this] { timer.reset(AsyncTimer::Create(Count(), interval_seconds, repeat)); });
  }
  static void OnApp(const std::function<void()>& work) { ovtest::RunOnAppThread(work); }
  void Start() {
    OnApp([this] { timer->Start(); });
  }
  void Stop() {
    OnApp([this] { timer->Stop(); });
  }
  bool IsRunning() {
    bool running = false;
    OnApp([&] { running = timer->IsRunning(); });
    return running;
  }

  ovtest::ManualClock clock;
  std::atomic<int> ticks{0};
  std::unique_ptr<AsyncTimer> timer;
};

TEST(AsyncTimerWin, DelayIsTheIntervalTruncatedToMilliseconds) {
  struct Case {
    // 0.0015 s is 1.5 ms and becomes 1; 0.0009 s becomes 0; a negative interval is raised to 0.
    double seconds;
    UINT millis;
  } cases[] = {{0.5, 500}, {0.0015, 1}, {1.0, 1000}, {0.0009, 0}, {0.0, 0}, {-1.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(AsyncTimerWin::DelayMillis(c.seconds), c.millis);
  }
}

TEST_F(AsyncTimerWinTicks, RepeatingTimerTicksOnTheApplicationThreadWithItsSpacing) {
  Make(0.1, true);
  EXPECT_FALSE(IsRunning());
  Start();
  EXPECT_TRUE(IsRunning());
  Advance(99);
  EXPECT_EQ(ticks.load(), 0);
  Advance(1);
  EXPECT_EQ(ticks.load(), 1);
  // Three more periods of 100 ms: 1 + 3 = 4.
  Advance(300);
  EXPECT_EQ(ticks.load(), 4);

  // A new interval waits for the next Start.
  double interval = 0;
  OnApp([&] {
    timer->SetInterval(0.05);
    interval = timer->GetInterval();
  });
  EXPECT_DOUBLE_EQ(interval, 0.05);
  // Half of the old 100 ms period: no tick at 50, then the fifth at 100. After the restart, 50 ms
  // is enough.
  Advance(50);
  EXPECT_EQ(ticks.load(), 4);
  Advance(50);
  EXPECT_EQ(ticks.load(), 5);
  Start();
  Advance(50);
  EXPECT_EQ(ticks.load(), 6);
  Stop();
  Advance(500);
  EXPECT_EQ(ticks.load(), 6);
}

TEST_F(AsyncTimerWinTicks, OneShotFiresOnceAndStaysRunningUntilStopped) {
  // The delay is truncated to 1 ms, so advancing by 1 is enough.
  Make(0.0015, false);
  Start();
  Advance(1);
  EXPECT_EQ(ticks.load(), 1);
  Advance(100);
  EXPECT_EQ(ticks.load(), 1);
  EXPECT_TRUE(IsRunning());
  Stop();
  EXPECT_FALSE(IsRunning());
  // Start again: once more.
  Start();
  Advance(1);
  EXPECT_EQ(ticks.load(), 2);
}

TEST_F(AsyncTimerWinTicks, DestroyedTimerPostsNothingAfterwards) {
  Make(0.01, true);
  Start();
  Advance(10);
  EXPECT_EQ(ticks.load(), 1);
  OnApp([this] { timer.reset(); });
  Advance(1000);
  EXPECT_EQ(ticks.load(), 1);
}

TEST_F(AsyncTimerWinTicks, SetCallbackReplacesWhatTicksPost) {
  std::atomic<int> other{0};
  Make(0.01, true);
  Start();
  Advance(10);
  // Replaced while running, without a new Start: the tick at 10 ms went to the old callback, the
  // one at 20 ms goes to the new.
  OnApp([&] { timer->SetCallback([&] { ++other; }); });
  Advance(10);
  EXPECT_EQ(ticks.load(), 1);
  EXPECT_EQ(other.load(), 1);
}

TEST_F(AsyncTimerWinTicks, EveryStartIsBalancedByOneEndOfTheResolution) {
  // Windows wants each timeBeginPeriod matched by one timeEndPeriod. The count is compared with
  // its value at the start.
  const int before = ovp::TimerPeriodRequests(1);
  Make(0.2, true);
  Start();
  EXPECT_EQ(ovp::TimerPeriodRequests(1), before + 1);
  Start();  // a restart ends the old request first
  EXPECT_EQ(ovp::TimerPeriodRequests(1), before + 1);
  Stop();
  EXPECT_EQ(ovp::TimerPeriodRequests(1), before);
  // A second Stop has no request left to end; ending one anyway would take the count below its
  // start.
  Stop();
  EXPECT_EQ(ovp::TimerPeriodRequests(1), before);
  Start();
  OnApp([this] { timer.reset(); });
  EXPECT_EQ(ovp::TimerPeriodRequests(1), before);
}

}  // namespace
}  // namespace lumetra
