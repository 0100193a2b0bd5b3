#pragma once

#include "src/core/app/lm_rect.h"
#include "src/core/render/matrix4.h"
#include "src/core/toolkit/layer.h"

namespace lumetra {

// A flat rectangle placed in its parent by a position, an anchor point, an
// optional extra matrix and pixel snapping of the anchor offset. The base of
// nearly every concrete layer.
class Layer2D : public Layer {
 public:
  Layer2D() = default;
  ~Layer2D() override;

  void getSize(float* width, float* height) override;
  bool containsPoint(float x, float y) override;
  void applyTransform(Matrix4& m) override;

  void SetBounds(const LmRect& rect);
  void SetFrame(float x, float y, float width, float height);
  // The rectangle SetFrame sets, in the parent's units: the position less
  // the anchor's share of the size, and the size.
  LmRect GetFrame() const;
  void SetExtraTransform(const Matrix4& m);
  // The on-screen bounding rectangle in window pixels; attached layers only.
  LmRect GetWindowRect();

  LmRect bounds;
  float position_x = 0, position_y = 0, position_z = 0;
  float anchor_x = 0, anchor_y = 0;
  Matrix4 extra_transform;
  bool has_extra_transform = false;
  bool pixel_snap = true;
};

}  // namespace lumetra
