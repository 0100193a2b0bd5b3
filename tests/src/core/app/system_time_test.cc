#include "src/core/app/system_time.h"

#include <gtest/gtest.h>

#include "tests/support/manual_clock.h"

namespace lumetra {
namespace {

TEST(GetSystemTimeSeconds, ReadsTheWallClockInSecondsSince1970) {
  {
    ovtest::ManualClock clock(1e-7);
    EXPECT_DOUBLE_EQ(GetSystemTimeSeconds(), 1e-7);
    clock.AdvanceMillis(1500);
    EXPECT_DOUBLE_EQ(GetSystemTimeSeconds(), 1.5000001);
    // A user may set the clock back; the program's clock follows.
    clock.SetWallSeconds(0.5);
    EXPECT_DOUBLE_EQ(GetSystemTimeSeconds(), 0.5);
  }
  double previous = GetSystemTimeSeconds();
  EXPECT_GT(previous, 1.6e9);  // the real clock, after 2020
  for (int i = 0; i < 1000; ++i) {
    double now = GetSystemTimeSeconds();
    EXPECT_GE(now, previous);
    previous = now;
  }
}

}  // namespace
}  // namespace lumetra
