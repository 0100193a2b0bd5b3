#pragma once

// The time of the service messages: every `timestamp` field holds
// milliseconds since 1970-01-01 00:00 UTC, taken from the program's clock.
// Any thread.

#include <cstdint>

namespace lumetra {

// Wall-clock seconds since 1970-01-01 00:00 UTC, with sub-second precision.
double GetTimeSeconds();
// `seconds` × 1000, truncated toward zero; 0 for a value that is not a
// number, and the nearest end of the range for one outside it.
int64_t TimestampFromSeconds(double seconds);
// TimestampFromSeconds(GetTimeSeconds()).
int64_t GetTimestamp();

}  // namespace lumetra
