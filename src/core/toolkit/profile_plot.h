#pragma once

// The frame-time plot of the performance overlay: one column per frame of
// the last 512, a bar growing from the bottom (green, 15 ms) to the top
// (red, 60 ms) as tall as the frame took long. The picture is a 512 x 128
// bitmap rebuilt from a gradient on every Update and stretched over the
// layer's bounds.
//
// Threading: the application thread only.

#include <memory>

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/color.h"
#include "src/core/toolkit/image_layer.h"

namespace lumetra {

class ProfilePlot : public ImageLayer {
 public:
  static constexpr int kWidth = 512;
  static constexpr int kHeight = 128;
  static constexpr float kRowStep = 1.0f / kHeight;
  // Frame times of the bottom and the top row, in milliseconds.
  static constexpr float kBottomMs = 15.0f;
  static constexpr float kTopMs = 60.0f;

  ProfilePlot(const Color& bottom, const Color& top);
  ~ProfilePlot() override;

  // Rebuilds the picture from |samples|: each row keeps the gradient where
  // the column's frame took at least that row's time, else is clear.
  void Update();
  void FillGradient(const Color& bottom, const Color& top);

  BitmapPtr bitmap;
  std::shared_ptr<BitmapBufferBase> gradient;
  float samples[kWidth] = {};
  int32_t width = kWidth;
  int32_t height = kHeight;
  float rowStep = kRowStep;
  float bottomValue = kBottomMs;
  float topValue = kTopMs;
};

}  // namespace lumetra
