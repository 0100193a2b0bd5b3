#pragma once

#include "src/core/ui/animated_float.h"

namespace lumetra {

// A point (or a size) animated on the one easing curve, embedded by value
// like AnimatedFloat. Running exactly while |duration| is not 0.
struct AnimatedPoint {
  float from[2] = {};
  float to[2] = {};
  double startTime = 0;
  float duration = 0;

  float Progress() { return EaseProgress(startTime, duration); }
  void GetValue(float& x, float& y);
  bool IsRunning() const { return duration != 0; }
  // From the value now shown; nothing when (x, y) already is the target.
  void AnimateTo(float x, float y, float duration);
  // Lands on (x, y) at once.
  void JumpTo(float x, float y);
};

}  // namespace lumetra
