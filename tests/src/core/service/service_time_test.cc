/*
 * Checks the conversion from seconds to whole milliseconds and that the current time comes from
 * the replaceable clock.
 */
#include "src/core/service/service_time.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/manual_clock.h"

namespace lumetra {
namespace {

TEST(ServiceTime, TimestampsAreMillisecondsTruncatedTowardZero) {
  struct Case {
    double seconds;
    int64_t ms;
  };
  // Rounding down would turn -0.0009 into -1; truncation gives 0. NaN and values outside the
  // 64-bit range need fixed results, because converting them directly is undefined in C++.
  const Case cases[] = {
      {1.5, 1500},
      {0.0, 0},
      {0.0009, 0},
      {1700000000.1239, 1700000000123},
      {-1.5, -1500},
      {-0.0009, 0},
      {std::nan(""), 0},
      {1e300, std::numeric_limits<int64_t>::max()},
      {-1e300, std::numeric_limits<int64_t>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(TimestampFromSeconds(c.seconds), c.ms);
  }
}

TEST(ServiceTime, NowIsTheProgramsClock) {
  ovtest::ManualClock clock(1700000000.25);
  EXPECT_DOUBLE_EQ(GetTimeSeconds(), 1700000000.25);
  EXPECT_EQ(GetTimestamp(), 1700000000250);
  clock.AdvanceMillis(1);
  EXPECT_EQ(GetTimestamp(), 1700000000251);
}

}  // namespace
}  // namespace lumetra
