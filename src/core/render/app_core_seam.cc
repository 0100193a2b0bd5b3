#include "src/core/render/app_core_seam.h"

#include <algorithm>
#include <string>

#include "platform/win32/time_source.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/preferences.h"

namespace lumetra {
namespace app_core_seam {

namespace {
int64_t g_tick_base = 0;
}

int64_t GetPerformanceTickDelta() {
  const int64_t now = ovp::MonotonicMicros();
  const int64_t delta = now - g_tick_base;
  g_tick_base = now;
  return delta;
}

void ResetPerformanceTickBase() {
  g_tick_base = ovp::MonotonicMicros();
}

double SecondsPerPerformanceTick() {
  return 1e-6;
}

void GetMaxThumbnailSize(float* width, float* height) {
  constexpr float kDefaultEdge = 256;
  float edge = kDefaultEdge;
  int32_t value = 0;
  if (GetIntPreference(kPrefGfxMaxThumbnailSize, value) && value > 1)
    edge = static_cast<float>(value);
  *width = edge;
  *height = edge;
}

}  // namespace app_core_seam
}  // namespace lumetra
