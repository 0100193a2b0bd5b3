#pragma once

// Where the platform layer reads the time. Timers, waits with a time-out and
// the system clock all read it here, so a test can put a manual clock in its
// place and drive time without sleeping.

#include <cstdint>
#include <functional>

namespace ovp {

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  // Microseconds since an arbitrary start; never decreases.
  virtual int64_t MonotonicMicros() = 0;
  // Seconds since 1970-01-01 00:00:00 UTC.
  virtual double WallSeconds() = 0;
};

// Installs |source| (null: the real clocks) and returns the one it replaces,
// once no thread is still reading the time from that one: the caller may then
// destroy it. A source must not install another from inside its own calls.
TimeSource* SetTimeSourceForTesting(TimeSource* source);
bool IsTimeSourceReplaced();

int64_t MonotonicMicros();
double WallSeconds();

// Observers are told after a replaced clock moves, so threads that wait for a
// deadline can look at the time again. Safe from any thread.
int AddTimeObserver(std::function<void()> observer);
void RemoveTimeObserver(int id);
void NotifyTimeChanged();

}  // namespace ovp
