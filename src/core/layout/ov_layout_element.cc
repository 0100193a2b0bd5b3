/*
 * Positions, fades and paints the elements of a layout, among them solid, outline and gradient
 * rectangles. Setters record a target that is reached over the owner layer's transition duration,
 * or at once when that is zero. update then moves the frame, computes the opacity and requests
 * redraws while something still runs, and draw paints the current values. Elements in a set also
 * take its scale and opacity. Derived update and FinishAnimations call the base version first and
 * then handle their own values.
 */
#include "src/core/layout/ov_layout_element.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "src/core/layout/ov_layout_layer.h"
#include "src/core/render/matrix4.h"
#include "src/core/render/window.h"

namespace lumetra {

namespace {

// Bounds with a side below this count as empty, which makes SetRect place the element at once.
constexpr float kEmptySize = 1.1920929e-7f;

Color Mix(const Color& a, const Color& b, float t) {
  return Color{a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
               a.blue + (b.blue - a.blue) * t, a.alpha + (b.alpha - a.alpha) * t};
}

}  // namespace

// The opacity stays 0 until update, SetOpacityTarget or FinishAnimations computes it.
OvLayoutElement::OvLayoutElement(OvLayoutLayer* layer) : owner(layer) {
  pixel_snap = false;
  opacity = 0;
}

OvLayoutElement::~OvLayoutElement() {
  // The set lists its elements by pointer, so the element must take itself out before it goes
  // away.
  if (set)
    std::erase(set->elements, this);
  RemoveFromParent();
}

// Without an owner the duration is 0, which turns animated changes into immediate ones.
float OvLayoutElement::TransitionDuration() const {
  return owner ? static_cast<float>(owner->transition_duration) : 0;
}

void OvLayoutElement::MarkRedraw() {
  if (window)
    window->redraw_needed = true;
}

// The position is scaled along with the content, so a set scales about its own origin. With scale
// 0.5, stretch_x 2 and position_x 100, the element moves by 100; a reused one ignores the stretch
// and moves by 50.
void OvLayoutElement::applyTransform(Matrix4& m) {
  float sx = set ? set->scale : 1;
  float sy = sx;
  if (set && !reused) {
    sx *= set->stretch_x;
    sy *= set->stretch_y;
  }
  const float tx = position_x * sx, ty = position_y * sy;
  for (int j = 0; j < 4; ++j)
    m.at(3, j) += tx * m.at(0, j) + ty * m.at(1, j);
  Matrix4::ScaleAxes(m, sx, sy, 1);
}

void OvLayoutElement::update(Window* shown) {
  if (rect.IsRunning()) {
    float now[4];
    rect.GetValue(now);
    SetFrame(now[0], now[1], now[2], now[3]);
    if (shown)
      shown->redraw_needed = true;
  }
  if (alpha.IsRunning() && shown)
    shown->redraw_needed = true;
  // Recomputed on each update, even with no animation of its own, so that changes of the set's
  // opacity come through.
  opacity = (set ? set->opacity : 1) * alpha.Value();
}

LmRect OvLayoutElement::VisibleRect() const {
  return GetFrame();
}

// Where the element will end up; during an animation this differs from VisibleRect, which gives
// the current frame.
LmRect OvLayoutElement::TargetRect() const {
  return LmRect{rect.to[0], rect.to[1], rect.to[2], rect.to[3]};
}

void OvLayoutElement::SetRect(const LmRect& target, bool animate) {
  const float to[4] = {target.x, target.y, target.width, target.height};
  const float duration = TransitionDuration();
  // An element that has no size yet has no place to move from, so it appears directly at its
  // target.
  if (animate && duration > 0 && bounds.width >= kEmptySize && bounds.height >= kEmptySize) {
    rect.AnimateTo(to, duration);
    return;
  }
  // The target is stored on this path as well, because TargetRect and FinishAnimations read it.
  std::copy(std::begin(to), std::end(to), rect.to);
  rect.duration = 0;
  SetFrame(target.x, target.y, target.width, target.height);
}

void OvLayoutElement::SetOpacityTarget(float target) {
  // Asking for the same target again leaves a running fade undisturbed instead of restarting it.
  if (alpha.to == target)
    return;
  const float duration = TransitionDuration();
  alpha.SetTarget(target, duration > 0, duration);
  opacity = (set ? set->opacity : 1) * alpha.Value();
  MarkRedraw();
}

void OvLayoutElement::FinishAnimations() {
  rect.duration = 0;
  alpha.duration = 0;
  // The position is that of the anchor point: a target x of 10 and width of 100 with anchor_x 0.5
  // give 60.
  position_x = rect.to[0] + anchor_x * rect.to[2];
  position_y = rect.to[1] + anchor_y * rect.to[3];
  SetBounds(LmRect{bounds.x, bounds.y, rect.to[2], rect.to[3]});
  opacity = (set ? set->opacity : 1) * alpha.to;
}

void OvLayoutFillRect::SetColor(const Color& target) {
  const float duration = TransitionDuration();
  // The first colour applies at once, since there is no earlier one to fade from; later ones
  // animate.
  color.SetTarget(target, color_set && duration > 0, duration);
  color_set = true;
  MarkRedraw();
}

bool OvLayoutFillRect::IsOpaque() {
  // Uses the colour of this moment, so a fade through partial alpha is not opaque until alpha is
  // exactly 1.
  return color_set && color.GetValue().alpha == 1;
}

void OvLayoutFillRect::FinishAnimations() {
  OvLayoutElement::FinishAnimations();
  color.duration = 0;
}

void OvLayoutFillRect::update(Window* shown) {
  OvLayoutElement::update(shown);
  if (color.IsRunning() && shown)
    shown->redraw_needed = true;
}

void OvLayoutFillRect::draw(Window* target) {
  if (!target)
    return;
  target->SetColor(color.GetValue());
  target->DrawSolidQuad(Quad::FromRect(bounds));
}

void OvLayoutOutlineRect::SetLineWidth(float target) {
  const float duration = TransitionDuration();
  line_width.SetTarget(target, width_set && duration > 0, duration);
  width_set = true;
  MarkRedraw();
}

void OvLayoutOutlineRect::SetColor(const Color& target) {
  const float duration = TransitionDuration();
  color.SetTarget(target, color_set && duration > 0, duration);
  color_set = true;
  MarkRedraw();
}

// Scales both ends of the animation, so a width change in progress keeps its relative course.
void OvLayoutOutlineRect::Rescale(float f) {
  line_width.from *= f;
  line_width.to *= f;
}

void OvLayoutOutlineRect::FinishAnimations() {
  OvLayoutElement::FinishAnimations();
  line_width.duration = 0;
  color.duration = 0;
}

void OvLayoutOutlineRect::update(Window* shown) {
  OvLayoutElement::update(shown);
  if ((line_width.IsRunning() || color.IsRunning()) && shown)
    shown->redraw_needed = true;
}

void OvLayoutOutlineRect::draw(Window* target) {
  if (!target)
    return;
  const float b = line_width.Value();
  const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
  target->SetColor(color.GetValue());
  // The side bars take the full height and the other two fit between them, so corners are not
  // painted twice, which would show with a translucent colour. A width of 100 and a line of 2
  // leave 96 between the sides.
  target->DrawSolidQuad(Quad::FromRect(x, y, b, h));
  target->DrawSolidQuad(Quad::FromRect(x + w - b, y, b, h));
  target->DrawSolidQuad(Quad::FromRect(x + b, y, w - 2 * b, b));
  target->DrawSolidQuad(Quad::FromRect(x + b, y + h - b, w - 2 * b, b));
}

void OvLayoutGradientRect::SetColors(const Color& first, const Color& second) {
  const float duration = TransitionDuration();
  color1.SetTarget(first, color1_set && duration > 0, duration);
  color2.SetTarget(second, color2_set && duration > 0, duration);
  color1_set = color2_set = true;
  MarkRedraw();
}

void OvLayoutGradientRect::SetAngle(float radians) {
  const float duration = TransitionDuration();
  angle.SetTarget(radians, angle_set && duration > 0, duration);
  angle_set = true;
  MarkRedraw();
}

bool OvLayoutGradientRect::IsOpaque() {
  return color1_set && color2_set && color1.GetValue().alpha == 1 && color2.GetValue().alpha == 1;
}

void OvLayoutGradientRect::FinishAnimations() {
  OvLayoutElement::FinishAnimations();
  angle.duration = 0;
  color1.duration = 0;
  color2.duration = 0;
}

void OvLayoutGradientRect::update(Window* shown) {
  OvLayoutElement::update(shown);
  if ((angle.IsRunning() || color1.IsRunning() || color2.IsRunning()) && shown)
    shown->redraw_needed = true;
}

void OvLayoutGradientRect::draw(Window* target) {
  if (!target)
    return;
  const float a = angle.Value();
  const Color c1 = color1.GetValue();
  const Color c2 = color2.GetValue();
  const float w = bounds.width, h = bounds.height;
  const float shifted = a - std::numbers::pi_v<float> / 2;
  // The corner colours are cached and recomputed only when the angle, size or either colour
  // changes. The shifted angle serves only for this comparison; sine and cosine use the angle
  // itself.
  if (angle_dirty_ || shifted != cached_angle_) {
    cos_ = std::cos(a);
    sin_ = std::sin(a);
    cached_angle_ = shifted;
    angle_dirty_ = false;
    colors_dirty_ = true;
  }
  if (w != cached_width_ || h != cached_height_ || !(c1 == cached_color1_) ||
      !(c2 == cached_color2_))
    colors_dirty_ = true;
  if (colors_dirty_) {
    // Corners in quad order: (x, y+h), (x+w, y+h), (x+w, y), (x, y).
    const float dx[4] = {-w, w, w, -w};
    const float dy[4] = {h, h, -h, -h};
    float p[4];
    // Projects each corner onto the gradient direction. At angle 0 the values are h, h, -h, -h, so
    // the corners at y + h get the second colour and those at y the first.
    for (int i = 0; i < 4; ++i)
      p[i] = dx[i] * sin_ + dy[i] * cos_;
    const float lo = *std::min_element(p, p + 4);
    const float hi = *std::max_element(p, p + 4);
    // Scaling by the range puts the extreme corners exactly on the two colours, so only the ratio
    // of width to height matters. A rectangle without size has no range and takes the first colour
    // throughout.
    for (int i = 0; i < 4; ++i)
      corners_[i] = Mix(c1, c2, hi > lo ? (p[i] - lo) / (hi - lo) : 0);
    cached_width_ = w;
    cached_height_ = h;
    cached_color1_ = c1;
    cached_color2_ = c2;
    colors_dirty_ = false;
  }
  target->DrawGradientQuad(Quad::FromRect(bounds), corners_);
}

}  // namespace lumetra
