#pragma once

namespace lumetra {

// The one easing curve of the interface: 0 at the start, 1 from the end on,
// slow at both ends (a polynomial stand-in for 0.5 - 0.5 cos x on 0..pi);
// 0 before the start, should the clock step back.
// Reads the frame clock; sets |duration| to 0 once the end is reached.
float EaseProgress(double start_time, float& duration);

// A scalar animation embedded by value in the layer that animates. Running
// exactly while |duration| is not 0; the value is |to| otherwise. Nothing is
// registered and no timer runs: the owner reads it in update or draw and
// asks for a redraw while it runs. Application thread only.
struct AnimatedFloat {
  float from = 0;
  float to = 0;
  double startTime = 0;
  float duration = 0;

  float Progress() { return EaseProgress(startTime, duration); }
  float Value() { return duration != 0 ? from + (to - from) * Progress() : to; }
  bool IsRunning() const { return duration != 0; }
  // Without |animate| the value jumps; with it an animation from the value
  // now shown starts, unless |target| already is the target.
  void SetTarget(float target, bool animate, float duration);
};

}  // namespace lumetra
