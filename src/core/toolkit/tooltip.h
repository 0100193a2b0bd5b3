#pragma once

// The tooltip label: one line of white text on the "tt.back" capsule,
// fading in where TooltipMgr puts it. It lives as the last child of the
// heads-up layer, in window pixels, so it is drawn over everything else; it
// never takes the pointer.
//
// Threading: the application thread only.

#include <string>

#include "src/core/render/bitmap.h"
#include "src/core/render/three_part_image.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/layer_2d.h"

namespace lumetra {

class FtFont;

class Tooltip : public Layer2D {
 public:
  static constexpr int kFontSize = 10;
  static constexpr float kFadeSeconds = 0.5f;
  static constexpr float kMeasureLimit = 1000;
  static constexpr float kBackgroundCap = 16;
  // The capsule reaches this far left of the text, and the text sits this
  // far inside the label's origin.
  static constexpr float kBackgroundLeft = 9;
  static constexpr float kBackgroundExtra = 24;
  static constexpr float kTextLeft = 3;
  static constexpr float kTextTop = 2;

  Tooltip();
  ~Tooltip() override;

  Layer* hitTest(float x, float y, const Matrix4& parent) override;
  void update(Window* window) override;
  // Measures the text (one line) into the bounds and drops what was drawn.
  void layout() override;
  void draw(Window* window) override;

  // Shows the label: fading in from nothing, or at once (a running fade-in
  // then goes on).
  void Show(bool animate);
  void SetText(const std::u16string& value) { text = value; }

  float textWidth = 0;
  float textHeight = 0;
  std::u16string text;
  FtFont* font = nullptr;
  ThreePartImage background;
  BitmapPtr textBitmap;
  AnimatedFloat fade;
};

}  // namespace lumetra
