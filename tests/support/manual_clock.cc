/*
 * Replaces the platform's time source while alive and restores the previous one at the end. The
 * mutex is released before NotifyTimeChanged, so whoever that wakes can read the clock.
 */
#include "tests/support/manual_clock.h"

#include <cmath>

namespace ovtest {

ManualClock::ManualClock(double wall_seconds) : wall_(wall_seconds) {
  previous_ = ovp::SetTimeSourceForTesting(this);
}

ManualClock::~ManualClock() {
  ovp::SetTimeSourceForTesting(previous_);
  ovp::NotifyTimeChanged();
}

void ManualClock::AdvanceMicros(int64_t micros) {
  // A negative step counts as zero, so monotonic time never runs back.
  if (micros < 0)
    micros = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    micros_ += micros;
    wall_ += static_cast<double>(micros) / 1e6;
  }
  ovp::NotifyTimeChanged();
}

void ManualClock::AdvanceSeconds(double seconds) {
  // Rounds rather than truncates, so 0.016 s gives 16000 microseconds even if the product falls
  // just short.
  AdvanceMicros(static_cast<int64_t>(std::llround(seconds * 1e6)));
}

void ManualClock::SetWallSeconds(double seconds) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wall_ = seconds;
  }
  ovp::NotifyTimeChanged();
}

int64_t ManualClock::MonotonicMicros() {
  std::lock_guard<std::mutex> lock(mutex_);
  return micros_;
}

double ManualClock::WallSeconds() {
  std::lock_guard<std::mutex> lock(mutex_);
  return wall_;
}

}  // namespace ovtest
