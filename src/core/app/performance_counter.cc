/*
 * Measures time between calls against one shared baseline, which start-up sets and each delta
 * request moves forward; multiplying a delta by the seconds per tick gives seconds.
 */
#include "src/core/app/performance_counter.h"

#include "platform/win32/time_source.h"
#include "src/core/app/application_thread.h"

namespace lumetra {

namespace {

// The platform's monotonic clock counts microseconds.
constexpr int64_t kTicksPerSecond = 1000000;

double g_seconds_per_tick = 1.0 / kTicksPerSecond;
int64_t g_last_tick_count = 0;

}  // namespace

void StartPerformanceCounter() {
  DCHECK_ON_APPLICATION_THREAD();
  g_last_tick_count = 0;
  g_seconds_per_tick = 1.0 / static_cast<double>(kTicksPerSecond);
  g_last_tick_count = ovp::MonotonicMicros();
}

int64_t GetPerformanceTickDelta() {
  DCHECK_ON_APPLICATION_THREAD();
  int64_t now = ovp::MonotonicMicros();
  int64_t delta = now - g_last_tick_count;
  // Moving the baseline makes deltas add up without gaps: from 1000 to 17000 is 16000 ticks, or
  // 0.016 s.
  g_last_tick_count = now;
  return delta;
}

double GetSecondsPerTick() {
  DCHECK_ON_APPLICATION_THREAD();
  return g_seconds_per_tick;
}

}  // namespace lumetra
