/*
 * Checks that a ManualClock replaces the time reported by the ovp functions while it is in scope
 * and gives the real source back when it is destroyed.
 */
#include "tests/support/manual_clock.h"

#include <atomic>

#include <gtest/gtest.h>

#include "platform/win32/time_source.h"

namespace ovtest {
namespace {

TEST(ManualClock, DrivesThePlatformClockAndNotifies) {
  const int64_t real_before = ovp::MonotonicMicros();
  {
    ManualClock clock(1000.0);
    std::atomic<int> notices{0};
    int id = ovp::AddTimeObserver([&] { ++notices; });
    EXPECT_TRUE(ovp::IsTimeSourceReplaced());
    EXPECT_EQ(ovp::MonotonicMicros(), 0);
    EXPECT_DOUBLE_EQ(ovp::WallSeconds(), 1000.0);
    clock.AdvanceMillis(250);
    EXPECT_EQ(ovp::MonotonicMicros(), 250000);
    EXPECT_DOUBLE_EQ(ovp::WallSeconds(), 1000.25);
    clock.SetWallSeconds(10.0);  // the wall clock may go back...
    EXPECT_EQ(ovp::MonotonicMicros(), 250000);  // ...monotonic time does not
    // One notice for the advance and one for setting the wall clock.
    EXPECT_EQ(notices.load(), 2);
    ovp::RemoveTimeObserver(id);
    clock.AdvanceMillis(1);
    EXPECT_EQ(notices.load(), 2);
  }
  EXPECT_FALSE(ovp::IsTimeSourceReplaced());
  // Real time resumes, no earlier than the reading taken before the replacement.
  EXPECT_GE(ovp::MonotonicMicros(), real_before);
}

}  // namespace
}  // namespace ovtest
