#pragma once

#include "src/core/render/matrix4.h"
#include "src/core/toolkit/animated_float.h"

namespace lumetra {

// A point animated on the one easing curve: the wall scroller's nub and the
// layout engine's moving boxes. Same contract as AnimatedFloat.
struct AnimatedPoint {
  PlanePoint from;
  PlanePoint to;
  double startTime = 0;
  float duration = 0;

  float Progress() { return EaseProgress(startTime, duration); }
  PlanePoint GetValue();
  bool IsRunning() const { return duration != 0; }
  // Starts from the value now shown; nothing when |target| already is the
  // target, so a repeated request does not restart the curve.
  void AnimateTo(const PlanePoint& target, float duration);
  // Stands still at |at|.
  void RestAt(const PlanePoint& at);
};

}  // namespace lumetra
