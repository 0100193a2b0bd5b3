#pragma once

#include "src/core/render/color.h"
#include "src/core/toolkit/animated_float.h"

namespace lumetra {

// A colour animated channel by channel on the one easing curve. Targets are
// compared byte for byte, so -0.0 and 0.0 differ.
struct AnimatedColor {
  Color from;
  Color to;
  double startTime = 0;
  float duration = 0;

  float Progress() { return EaseProgress(startTime, duration); }
  Color GetValue();
  bool IsRunning() const { return duration != 0; }
  void SetTarget(const Color& target, bool animate, float duration);
};

}  // namespace lumetra
