#pragma once

// The two small loading bars: a mini bar that fills from the left with the
// fraction loaded, and an indeterminate bar with a glow sweeping across it.
// Plain records of atlas parts; owners keep them and draw them from their
// own draw pass.
//
// Threading: the application thread only, inside the draw pass.

#include "src/core/render/bitmap_image.h"

namespace lumetra {

class Window;

class MiniProgressBarStyle {
 public:
  // Empty left cap, middle, right cap, then the same of the filled part.
  struct Parts {
    BitmapImage left, middle, right, leftOn, middleOn, rightOn;
  };
  // The parts "pb.mini.*" of the atlas.
  MiniProgressBarStyle();
  explicit MiniProgressBarStyle(Parts parts);

  void Draw(Window* window, float x, float y, float w, float h, float alpha);
  // Height of the right cap: the style's natural height.
  float height() const { return parts.right.height; }

  float fraction = 0;
  Parts parts;
};

class ProgressBarStyle {
 public:
  static constexpr float kGlowWidth = 60;
  static constexpr float kFadeFraction = 0.3f;
  static constexpr double kSweepPeriod = 2.0;

  // "progress.glow", "progress.left" and "progress.mid" of the atlas; the
  // right cap is the left one mirrored.
  ProgressBarStyle();
  ProgressBarStyle(BitmapImage glow, BitmapImage left, BitmapImage middle);
  ~ProgressBarStyle();

  // |sweepStart| (frame clock seconds) is the owner's and restarts here
  // once a sweep is over.
  void DrawIndeterminate(Window* window, float x, float y, float w, float h, float alpha,
                         double& sweepStart);

  BitmapImage glow, leftCap, middle, rightCap;
};

}  // namespace lumetra
