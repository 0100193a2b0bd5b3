/*
 * Blends four channels by one eased fraction and lets a new target take over from the colour now
 * shown.
 */
#include "src/core/toolkit/animated_color.h"

#include "src/core/render/frame_clock.h"

namespace lumetra {

Color AnimatedColor::GetValue() {
  if (duration == 0)
    return to;
  const float p = Progress();
  return Color{from.red + (to.red - from.red) * p, from.green + (to.green - from.green) * p,
               from.blue + (to.blue - from.blue) * p, from.alpha + (to.alpha - from.alpha) * p};
}

void AnimatedColor::SetTarget(const Color& target, bool animate, float new_duration) {
  if (!animate) {
    to = target;
    duration = 0;
    return;
  }
  if (to == target)
    return;
  // Must precede the writes below, since GetValue reads them: red going from 0 to 1, caught at
  // progress 0.25, restarts from 0.25.
  from = GetValue();
  to = target;
  duration = new_duration;
  startTime = GetFrameClock();
}

}  // namespace lumetra
