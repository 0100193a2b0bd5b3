/*
 * Checks the multimedia timers, whose callbacks run on a timer thread instead of through a message
 * queue. Tests move a ManualClock and then either wait for that thread to go idle or wait for an
 * event set by the callback. Callbacks get their object as a pointer in the user value, so it must
 * outlive the timer.
 */
#include "platform/win32/mm_timer.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/sync.h"
#include "tests/support/manual_clock.h"
#include "tests/support/wait_deadline.h"

namespace {

// The count is atomic because the timer thread adds to it while the test thread reads it.
struct Counter {
  std::atomic<int> calls{0};
  static void Callback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    ++reinterpret_cast<Counter*>(user)->calls;
  }
};

void Advance(ovtest::ManualClock& clock, int millis) {
  clock.AdvanceMillis(millis);
  // Without this wait a check could read the count before the timer thread has handled the new
  // time.
  ovp::WaitForTimerThreadIdle();
}

TEST(MmTimer, OneShotAndPeriodicFireAtTheirDelays) {
  ovtest::ManualClock clock;
  Counter once, periodic;
  UINT a = timeSetEvent(50, 1, &Counter::Callback, reinterpret_cast<DWORD_PTR>(&once), TIME_ONESHOT);
  UINT b = timeSetEvent(100, 1, &Counter::Callback, reinterpret_cast<DWORD_PTR>(&periodic),
                        TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  Advance(clock, 49);
  EXPECT_EQ(once.calls.load(), 0);
  Advance(clock, 1);
  EXPECT_EQ(once.calls.load(), 1);
  Advance(clock, 49);
  EXPECT_EQ(periodic.calls.load(), 0);
  Advance(clock, 1);
  EXPECT_EQ(periodic.calls.load(), 1);
  // A late thread keeps the spacing: every period that passed gets its tick.
  Advance(clock, 350);
  EXPECT_EQ(periodic.calls.load(), 4);
  Advance(clock, 50);
  EXPECT_EQ(periodic.calls.load(), 5);
  EXPECT_EQ(once.calls.load(), 1);
  EXPECT_EQ(timeKillEvent(b), TIMERR_NOERROR);
  Advance(clock, 1000);
  EXPECT_EQ(periodic.calls.load(), 5);
  EXPECT_EQ(timeKillEvent(b), MMSYSERR_INVALPARAM);
}

TEST(MmTimer, DelaysOutsideTheDevicePeriodsAreRefused) {
  TIMECAPS caps{};
  ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
  EXPECT_EQ(caps.wPeriodMin, 1u);
  Counter c;
  // A delay of 0 lies below the minimum period of 1, and the zero id reports the refusal.
  EXPECT_EQ(timeSetEvent(0, 1, &Counter::Callback, reinterpret_cast<DWORD_PTR>(&c), TIME_ONESHOT), 0u);
}

// Requests are counted for each period: two begins need two ends, and an end without a begin
// fails.
TEST(MmTimer, PeriodRequestsMustBalance) {
  EXPECT_EQ(timeEndPeriod(3), TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(3), TIMERR_NOERROR);
  EXPECT_EQ(timeBeginPeriod(3), TIMERR_NOERROR);
  EXPECT_EQ(ovp::TimerPeriodRequests(3), 2);
  EXPECT_EQ(timeEndPeriod(3), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(3), TIMERR_NOERROR);
  EXPECT_EQ(ovp::TimerPeriodRequests(3), 0);
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}

// Holds a callback open: entered tells the test it has begun, and it cannot finish until release
// is set.
struct Blocking {
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> finished{false};
  ~Blocking() {
    CloseHandle(entered);
    CloseHandle(release);
  }
  static void Callback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* b = reinterpret_cast<Blocking*>(user);
    SetEvent(b->entered);
    EXPECT_TRUE(ovtest::WaitFor(b->release, "the test to release the callback"));
    b->finished = true;
  }
};

TEST(MmTimer, SynchronousKillWaitsForTheCallbackInProgress) {
  ovtest::ManualClock clock;
  Blocking b;
  UINT id = timeSetEvent(10, 1, &Blocking::Callback, reinterpret_cast<DWORD_PTR>(&b),
                         TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
  // The clock is moved directly because Advance would wait for the timer thread to go idle, while
  // the callback stays blocked until release is set below.
  clock.AdvanceMillis(10);
  ASSERT_TRUE(ovtest::WaitFor(b.entered, "the timer callback"));
  std::atomic<bool> saw_finished{false};
  std::thread killer([&] {
    timeKillEvent(id);
    // Read right after the kill returns: false would mean it came back while the callback was
    // still running.
    saw_finished = b.finished.load();
  });
  // Gives the killer a chance to reach the kill while the callback is blocked.
  for (int i = 0; i < 100; ++i)
    std::this_thread::yield();
  SetEvent(b.release);
  killer.join();
  EXPECT_TRUE(saw_finished.load());
}

}  // namespace
