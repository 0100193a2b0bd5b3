#pragma once

#include "src/core/toolkit/animated_float.h"

namespace lumetra {

// Four floats (a rectangle's x, y, width, height as its users give them)
// animated together on the one easing curve.
struct AnimatedRect {
  float from[4] = {};
  float to[4] = {};
  double startTime = 0;
  float duration = 0;

  float Progress() { return EaseProgress(startTime, duration); }
  void GetValue(float (&out)[4]);
  bool IsRunning() const { return duration != 0; }
  // Starts from the value now shown; a duration of 0 lands on the target at
  // once. Nothing when |target| already is the target.
  void AnimateTo(const float (&target)[4], float duration);
};

}  // namespace lumetra
