#include "src/core/service/service_time.h"

#include <cmath>
#include <limits>

#include "src/core/app/system_time.h"

namespace lumetra {

double GetTimeSeconds() {
  return GetSystemTimeSeconds();
}

int64_t TimestampFromSeconds(double seconds) {
  const double ms = std::trunc(seconds * 1000.0);
  if (std::isnan(ms))
    return 0;
  // 2^63 is exact as a double; anything at or past it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  if (ms >= kLimit)
    return std::numeric_limits<int64_t>::max();
  if (ms < -kLimit)
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(ms);
}

int64_t GetTimestamp() {
  return TimestampFromSeconds(GetTimeSeconds());
}

}  // namespace lumetra
