#pragma once

// A clock that moves only when the test says so. While one lives, the
// platform layer (timers, time-outs, the system clock) reads it.

#include <cstdint>
#include <mutex>

#include "platform/win32/time_source.h"

namespace ovtest {

class ManualClock : public ovp::TimeSource {
 public:
  // Starts at |wall_seconds| since 1970; monotonic time starts at 0.
  explicit ManualClock(double wall_seconds = 1.0e9);
  ~ManualClock() override;
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  void AdvanceMicros(int64_t micros);
  void AdvanceMillis(int64_t millis) { AdvanceMicros(millis * 1000); }
  void AdvanceSeconds(double seconds);
  // Sets the wall clock only (it may go back, as a user's clock can).
  void SetWallSeconds(double seconds);

  int64_t MonotonicMicros() override;
  double WallSeconds() override;

 private:
  std::mutex mutex_;
  int64_t micros_ = 0;
  double wall_ = 0;
  ovp::TimeSource* previous_ = nullptr;
};

}  // namespace ovtest
