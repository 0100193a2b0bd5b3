/*
 * Places a flat rectangle in its parent and finds where it lands in the window. applyTransform
 * folds the position, the optional matrix and the anchor offset into one matrix, and GetWindowRect
 * sends the corners of bounds through the accumulated result. SetFrame turns a frame into a
 * position and a size, and hands the size to SetBounds, which asks for layout when it changes.
 */
#include "src/core/toolkit/layer_2d.h"

#include <algorithm>
#include <cfloat>

#include "src/core/render/window.h"

namespace lumetra {

namespace {

// row 3 of m += a · row 0 + b · row 1 + c · row 2: a translation applied in
// front of m.
void TranslateInFront(Matrix4& m, float a, float b, float c) {
  for (int j = 0; j < 4; ++j)
    m.at(3, j) += a * m.at(0, j) + b * m.at(1, j) + c * m.at(2, j);
}

}  // namespace

Layer2D::~Layer2D() = default;

void Layer2D::getSize(float* width, float* height) {
  *width = bounds.width;
  *height = bounds.height;
}

bool Layer2D::containsPoint(float x, float y) {
  return bounds.x <= x && x < bounds.x + bounds.width && bounds.y <= y &&
         y < bounds.y + bounds.height;
}

void Layer2D::applyTransform(Matrix4& m) {
  // Each step goes in front of m, so a point meets them in reverse: the shift to the anchor, the
  // extra matrix, then the position. The extra matrix therefore turns and scales about the anchor.
  TranslateInFront(m, position_x, position_y, position_z);
  if (has_extra_transform)
    m = Matrix4::Multiply(extra_transform, m);
  float ox = anchor_x * bounds.width;
  float oy = anchor_y * bounds.height;
  // Most layers anchor at their origin, and the floor of a zero is itself.
  if (pixel_snap) {
    if (ox != 0)
      ox = FloorFloat(ox);
    if (oy != 0)
      oy = FloorFloat(oy);
  }
  TranslateInFront(m, -bounds.x - ox, -bounds.y - oy, 0);
}

void Layer2D::SetBounds(const LmRect& r) {
  if (r == bounds)
    return;
  if (r.width != bounds.width || r.height != bounds.height) {
    // A parent in the middle of its own layout is not asked for another one. A change of origin
    // alone asks for none.
    if (parent && !parent->in_layout)
      parent->SetNeedsLayout();
    if (!in_layout)
      SetNeedsLayout();
  }
  bounds = r;
}

void Layer2D::SetFrame(float x, float y, float width, float height) {
  // The anchor's share uses the new width: x 10, width 100 and anchor 0.5 give position 60, and
  // GetFrame returns 60 - 50 = 10.
  position_x = x + anchor_x * width;
  position_y = y + anchor_y * height;
  SetBounds(LmRect{bounds.x, bounds.y, width, height});
}

LmRect Layer2D::GetFrame() const {
  return LmRect{position_x - anchor_x * bounds.width, position_y - anchor_y * bounds.height,
                bounds.width, bounds.height};
}

void Layer2D::SetExtraTransform(const Matrix4& m) {
  if (m.IsIdentity()) {
    // The old matrix stays in extra_transform, so read it only while the flag is set.
    has_extra_transform = false;
    return;
  }
  extra_transform = m;
  has_extra_transform = true;
}

LmRect Layer2D::GetWindowRect() {
  Matrix4 m = GetAccumulatedTransform(kIdentityMatrix);
  float x0 = bounds.x, y0 = bounds.y, x1 = bounds.x + bounds.width, y1 = bounds.y + bounds.height;
  const float corners[12] = {x0, y1, 0, x1, y1, 0, x1, y0, 0, x0, y0, 0};
  float out[12];
  Matrix4::TransformQuad(corners, out, m);
  float min_x = FLT_MAX, min_y = FLT_MAX, max_x = -FLT_MAX, max_y = -FLT_MAX;
  for (int i = 0; i < 4; ++i) {
    // Both axes change sign here; adding the aspect or 1 then moves the origin to the window's
    // corner before scaling to pixels. Without a window the scale is 0.
    float px = -out[i * 3], py = -out[i * 3 + 1];
    min_x = std::min(min_x, px);
    min_y = std::min(min_y, py);
    max_x = std::max(max_x, px);
    max_y = std::max(max_y, py);
  }
  float a = window ? window->aspect : 0;
  float s = window ? window->pixels_per_unit : 0;
  return LmRect{(min_x + a) * s, (min_y + 1) * s, (max_x - min_x) * s, (max_y - min_y) * s};
}

}  // namespace lumetra
