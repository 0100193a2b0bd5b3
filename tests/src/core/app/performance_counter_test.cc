/*
 * Drives the tick counter from a manual clock: a tick is one microsecond, and each delta counts
 * from the start or from the read before it.
 */
#include "src/core/app/performance_counter.h"

#include <gtest/gtest.h>

#include "tests/support/manual_clock.h"

namespace lumetra {
namespace {

TEST(PerformanceCounter, CountsTicksOfTheMonotonicClock) {
  ovtest::ManualClock clock;
  StartPerformanceCounter();
  EXPECT_DOUBLE_EQ(GetSecondsPerTick(), 1e-6);
  clock.AdvanceMicros(1500);
  EXPECT_EQ(GetPerformanceTickDelta(), 1500);
  EXPECT_EQ(GetPerformanceTickDelta(), 0);
  clock.AdvanceMillis(16);
  EXPECT_EQ(GetPerformanceTickDelta(), 16000);
}

}  // namespace
}  // namespace lumetra
