/*
 * Eases four floats by one shared fraction and lets a new target take over from the values now
 * shown.
 */
#include "src/core/toolkit/animated_rect.h"

#include "src/core/render/frame_clock.h"

namespace lumetra {

void AnimatedRect::GetValue(float (&out)[4]) {
  if (duration == 0) {
    for (int i = 0; i < 4; ++i)
      out[i] = to[i];
    return;
  }
  const float p = Progress();
  for (int i = 0; i < 4; ++i)
    out[i] = from[i] + (to[i] - from[i]) * p;
}

void AnimatedRect::AnimateTo(const float (&target)[4], float new_duration) {
  if (to[0] == target[0] && to[1] == target[1] && to[2] == target[2] && to[3] == target[3])
    return;
  // All four values are worked out before the loop overwrites |from| and |to|, which GetValue
  // reads; the new times are set after that for the same reason.
  float now[4];
  GetValue(now);
  for (int i = 0; i < 4; ++i) {
    from[i] = now[i];
    to[i] = target[i];
  }
  startTime = GetFrameClock();
  duration = new_duration;
}

}  // namespace lumetra
