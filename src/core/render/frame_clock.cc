/*
 * Holds the time shared by one frame's readers and an optional stepped time that replaces the
 * system clock.
 */
#include "src/core/render/frame_clock.h"

#include "src/core/app/system_time.h"

namespace lumetra {

namespace {
double g_frame_clock = 0;
// Negative means not stepping; 0 is a valid stepped time.
double g_stepped_tick_time = -1;
}  // namespace

double GetTickTime() {
  return g_stepped_tick_time >= 0 ? g_stepped_tick_time : GetSystemTimeSeconds();
}

void SetSteppedTickTime(double seconds) {
  g_stepped_tick_time = seconds;
}

double GetFrameClock() {
  return g_frame_clock;
}

void SetFrameClock(double seconds) {
  g_frame_clock = seconds;
}

}  // namespace lumetra
