/*
 * Interpolates a point between two positions as its timed progress advances; a zero duration means
 * it rests at the target.
 */
#include "src/core/ui/animated_point.h"

#include "src/core/render/frame_clock.h"

namespace lumetra {

void AnimatedPoint::GetValue(float& x, float& y) {
  if (duration == 0) {
    x = to[0];
    y = to[1];
    return;
  }
  const float t = Progress();
  x = from[0] + (to[0] - from[0]) * t;
  y = from[1] + (to[1] - from[1]) * t;
}

void AnimatedPoint::AnimateTo(float x, float y, float new_duration) {
  if (to[0] == x && to[1] == y)
    return;
  // Must come before the target and start time change: a point at 5 between 0 and 10 then starts
  // again from 5.
  GetValue(from[0], from[1]);
  to[0] = x;
  to[1] = y;
  startTime = GetFrameClock();
  duration = new_duration;
}

void AnimatedPoint::JumpTo(float x, float y) {
  to[0] = from[0] = x;
  to[1] = from[1] = y;
  duration = 0;
}

}  // namespace lumetra
