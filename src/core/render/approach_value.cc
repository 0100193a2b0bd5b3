/*
 * Blends linearly toward the target, with a clamped minimum step for small moves.
 */
#include "src/core/render/approach_value.h"

#include <algorithm>

namespace lumetra {

namespace {
constexpr float kMinimumStep = 1e-4f;
}

bool ApproachValue(float& value, float target, float fraction) {
  if (value == target)
    return false;
  float e = (1 - fraction) * value + fraction * target;
  // From 0.99995 toward 1 at 0.1 the blend gains 5e-6, so min lands on 1.
  if (target > value && e - value < kMinimumStep)
    value = std::min(value + kMinimumStep, target);
  else if (target < value && value - e < kMinimumStep)
    value = std::max(value - kMinimumStep, target);
  else
    value = e;
  return true;
}

}  // namespace lumetra
