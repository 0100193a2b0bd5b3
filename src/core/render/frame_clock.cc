#include "src/core/render/frame_clock.h"

namespace lumetra {

namespace {
double g_frame_clock = 0;
}

double GetFrameClock() {
  return g_frame_clock;
}

void SetFrameClock(double seconds) {
  g_frame_clock = seconds;
}

}  // namespace lumetra
