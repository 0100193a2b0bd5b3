#pragma once

// The high-resolution tick counter of the frame-time statistics.
//
// Threading: the application thread only.

#include <cstdint>

namespace lumetra {

// Start-up's step: records the counter's rate and its current count.
void StartPerformanceCounter();
// Ticks since the previous call (the first counts from start-up's count).
int64_t GetPerformanceTickDelta();
// 1 divided by the counter's frequency.
double GetSecondsPerTick();

}  // namespace lumetra
