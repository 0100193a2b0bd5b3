#include "src/win/async_timer_win.h"

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "platform/win32/mm_timer.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/manual_clock.h"
#include "tests/support/run_until_idle.h"

namespace lumetra {
namespace {

// Ticks counted on the application thread.
class AsyncTimerWinTicks : public ::testing::Test {
 protected:
  void Advance(int millis) {
    clock.AdvanceMillis(millis);
    ovp::WaitForTimerThreadIdle();
    ovtest::FlushQueue(ThreadQueueIE::Instance());
  }
  Task Count() {
    return [this] {
      if (ThreadQueueIE::Instance()->IsOwningThread())
        ++ticks;
    };
  }

  ovtest::ManualClock clock;
  std::atomic<int> ticks{0};
};

TEST(AsyncTimerWin, DelayIsTheIntervalTruncatedToMilliseconds) {
  struct Case {
    double seconds;
    UINT millis;
  } cases[] = {{0.5, 500}, {0.0015, 1}, {1.0, 1000}, {0.0009, 0}, {0.0, 0}, {-1.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(AsyncTimerWin::DelayMillis(c.seconds), c.millis);
  }
}

TEST_F(AsyncTimerWinTicks, RepeatingTimerTicksOnTheApplicationThreadWithItsSpacing) {
  std::unique_ptr<AsyncTimer> timer(AsyncTimer::Create(Count(), 0.1, true));
  EXPECT_FALSE(timer->IsRunning());
  timer->Start();
  EXPECT_TRUE(timer->IsRunning());
  Advance(99);
  EXPECT_EQ(ticks.load(), 0);
  Advance(1);
  EXPECT_EQ(ticks.load(), 1);
  Advance(300);
  EXPECT_EQ(ticks.load(), 4);

  // A new interval waits for the next Start.
  timer->SetInterval(0.05);
  EXPECT_DOUBLE_EQ(timer->GetInterval(), 0.05);
  Advance(50);
  EXPECT_EQ(ticks.load(), 4);
  Advance(50);
  EXPECT_EQ(ticks.load(), 5);
  timer->Start();
  Advance(50);
  EXPECT_EQ(ticks.load(), 6);
  timer->Stop();
  Advance(500);
  EXPECT_EQ(ticks.load(), 6);
}

TEST_F(AsyncTimerWinTicks, OneShotFiresOnceAndStaysRunningUntilStopped) {
  std::unique_ptr<AsyncTimer> timer(AsyncTimer::Create(Count(), 0.0015, false));
  timer->Start();
  Advance(1);
  EXPECT_EQ(ticks.load(), 1);
  Advance(100);
  EXPECT_EQ(ticks.load(), 1);
  EXPECT_TRUE(timer->IsRunning());
  timer->Stop();
  EXPECT_FALSE(timer->IsRunning());
  // Start again: once more.
  timer->Start();
  Advance(1);
  EXPECT_EQ(ticks.load(), 2);
}

TEST_F(AsyncTimerWinTicks, DestroyedTimerPostsNothingAfterwards) {
  auto* timer = AsyncTimer::Create(Count(), 0.01, true);
  timer->Start();
  Advance(10);
  EXPECT_EQ(ticks.load(), 1);
  delete timer;
  Advance(1000);
  EXPECT_EQ(ticks.load(), 1);
}

TEST_F(AsyncTimerWinTicks, SetCallbackReplacesWhatTicksPost) {
  std::atomic<int> other{0};
  std::unique_ptr<AsyncTimer> timer(AsyncTimer::Create(Count(), 0.01, true));
  timer->Start();
  Advance(10);
  timer->SetCallback([&] { ++other; });
  Advance(10);
  EXPECT_EQ(ticks.load(), 1);
  EXPECT_EQ(other.load(), 1);
}

TEST_F(AsyncTimerWinTicks, EveryStartIsBalancedByOneEndOfTheResolution) {
  const int before = ovp::TimerPeriodRequests(1);
  {
    std::unique_ptr<AsyncTimer> timer(AsyncTimer::Create(Count(), 0.2, true));
    timer->Start();
    EXPECT_EQ(ovp::TimerPeriodRequests(1), before + 1);
    timer->Start();  // a restart ends the old request first
    EXPECT_EQ(ovp::TimerPeriodRequests(1), before + 1);
    timer->Stop();
    EXPECT_EQ(ovp::TimerPeriodRequests(1), before);
    timer->Stop();
    EXPECT_EQ(ovp::TimerPeriodRequests(1), before);
    timer->Start();
  }
  EXPECT_EQ(ovp::TimerPeriodRequests(1), before);
}

}  // namespace
}  // namespace lumetra
