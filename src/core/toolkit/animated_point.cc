/*
 * Moves x and y by one eased fraction, so the point travels in a straight line, and turns to a new
 * target from wherever it is.
 */
#include "src/core/toolkit/animated_point.h"

#include "src/core/render/frame_clock.h"

namespace lumetra {

PlanePoint AnimatedPoint::GetValue() {
  if (duration == 0)
    return to;
  const float p = Progress();
  return PlanePoint{from.x + (to.x - from.x) * p, from.y + (to.y - from.y) * p};
}

void AnimatedPoint::AnimateTo(const PlanePoint& target, float new_duration) {
  if (to.x == target.x && to.y == target.y)
    return;
  // Taken before |to| and the timing change, or the point would jump.
  from = GetValue();
  to = target;
  startTime = GetFrameClock();
  duration = new_duration;
}

void AnimatedPoint::RestAt(const PlanePoint& at) {
  to = at;
  duration = 0;
}

}  // namespace lumetra
