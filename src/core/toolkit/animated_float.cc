#include "src/core/toolkit/animated_float.h"

#include <bit>
#include <numbers>

#include "src/core/app/application_thread.h"
#include "src/core/render/frame_clock.h"

namespace lumetra {

namespace {

// Binding bit patterns of the cosine polynomial's coefficients.
const float kC2 = std::bit_cast<float>(0xBEFD9E41u);  // -0.495348006
const float kC4 = std::bit_cast<float>(0x3D1EDA81u);  // 0.0387826003
const float kC6 = std::bit_cast<float>(0xBA72600Cu);  // -0.000924587948

}  // namespace

float EaseProgress(double start_time, float& duration) {
  if (duration == 0)
    return 1;
  const double elapsed = GetFrameClock() - start_time;
  // The frame clock is wall time and may step back: an animation started
  // "later" has not begun yet, rather than reading the polynomial far
  // outside its range.
  if (elapsed <= 0)
    return 0;
  if (elapsed >= duration) {
    duration = 0;
    return 1;
  }
  const float x = static_cast<float>(elapsed * (1.0 / duration) * std::numbers::pi);
  // The powers first, then the terms summed in order: the curve reaches
  // 0.99999994 just before its end, never 1 early.
  const float x2 = x * x;
  const float x4 = x2 * x2;
  const float x6 = x4 * x2;
  const float c = 1.0f + kC2 * x2 + kC4 * x4 + kC6 * x6;
  return 0.5f - 0.5f * c;
}

void AnimatedFloat::SetTarget(float target, bool animate, float new_duration) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!animate) {
    to = target;
    duration = 0;
    return;
  }
  if (to == target)
    return;
  const float v = Value();
  from = v;
  to = target;
  duration = new_duration;
  startTime = GetFrameClock();
}

}  // namespace lumetra
