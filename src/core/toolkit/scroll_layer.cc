/*
 * Keeps the scroll offset twice: the content's bounds y is what is on screen, target_offset is
 * where it is heading. Wheel and bar input both go through the bar's SetPosition, which calls
 * scrollBarMoved and then ScrollTo; that sets the target, and update moves the content toward it
 * frame by frame. layout pulls an offset that no longer fits back into range. draw and postDraw
 * bracket the children with one clip rectangle.
 */
#include "src/core/toolkit/scroll_layer.h"

#include <algorithm>
#include <cmath>

#include "src/core/render/approach_value.h"
#include "src/core/render/window.h"

namespace lumetra {

namespace {

// Heights up to one float epsilon count as none.
constexpr float kTiny = 1.1920929e-7f;

}  // namespace

ScrollLayer::ScrollLayer() {
  scroll_bar.hidden = true;
  scroll_bar.listener = this;
  AddChild(&scroll_bar);
}

// The bar is a member and outlives this body, so its pointer back to the layer is cleared first.
ScrollLayer::~ScrollLayer() {
  scroll_bar.listener = nullptr;
}

float ScrollLayer::MaxOffset() {
  if (!content)
    return 0;
  return std::max(content->bounds.height - bounds.height, 0.0f);
}

void ScrollLayer::SetContent(Layer2D* layer) {
  if (layer == content)
    return;
  if (content)
    content->RemoveFromParent();
  content = layer;
  if (content)
    AddChild(content);
  scroll_bar.RemoveFromParent();
  AddChild(&scroll_bar);
}

void ScrollLayer::ScrollTo(float offset, bool animate) {
  if (!content)
    return;
  // The max with 0 comes last, so content shorter than the layer gives 0 and not a negative
  // offset. With content 500 high in a layer of 200, 120.7 becomes 120 and 900 becomes 300.
  const float v = std::max(std::min(std::floor(offset), content->bounds.height - bounds.height), 0.0f);
  // Written directly: the bar's SetPosition would call scrollBarMoved and come back here.
  scroll_bar.position = PositionFraction(v);
  if (!animate) {
    LmRect r = content->bounds;
    r.y = v;
    content->SetBounds(r);
  }
  target_offset = v;
  if (window)
    window->redraw_needed = true;
}

float ScrollLayer::PositionFraction(float offset) {
  if (!content)
    return 0;
  const float range = content->bounds.height - bounds.height;
  if (!(range > kTiny))
    return 0;
  return std::max(std::min(std::floor(offset), range), 0.0f) / range;
}

void ScrollLayer::SyncWithContent() {
  if (!content)
    return;
  // The target takes the content's present place; otherwise the next update would glide back to
  // the old one.
  target_offset = content->bounds.y;
  scroll_bar.position = PositionFraction(target_offset);
  SetNeedsLayout();
}

void ScrollLayer::scrollBarMoved(ScrollBar* bar) {
  ScrollTo(bar->position * MaxOffset(), true);
}

void ScrollLayer::update(Window* target) {
  if (!content || content->bounds.y == target_offset)
    return;
  float y = content->bounds.y;
  if (smooth) {
    // The factor is capped at 1, reached by frames of 0.1 s or longer, so a slow frame can't
    // overshoot. When the call returns false, y takes the exact target, which the equality test
    // above needs to stop the redraws.
    if (!ApproachValue(y, target_offset, std::min(kGlideRate * target->frame_delta, 1.0f)))
      y = target_offset;
  } else {
    y = target_offset;
  }
  LmRect r = content->bounds;
  r.y = y;
  content->SetBounds(r);
  target->redraw_needed = true;
}

void ScrollLayer::layout() {
  if (!content)
    return;
  const float w = bounds.width, h = bounds.height;
  const float ch = content->bounds.height;
  const float max_offset = std::max(ch - h, 0.0f);
  float width = w;
  if (ch > h) {
    width = w - ScrollBar::kWidth;
    scroll_bar.hidden = false;
  } else {
    scroll_bar.hidden = true;
  }
  float y = content->bounds.y;
  if (y < 0) {
    y = 0;
    target_offset = 0;
  } else if (y > max_offset) {
    y = max_offset;
    target_offset = max_offset;
  }
  content->SetBounds(LmRect{content->bounds.x, y, width, ch});
  scroll_bar.SetFrame(w - ScrollBar::kWidth, 0, ScrollBar::kWidth,
                      bottom_reserve ? h - kBottomReserve : h);
  scroll_bar.visible_fraction = ch > kTiny ? h / ch : 0;
}

void ScrollLayer::draw(Window* target) {
  clip_pushed_ = false;
  if (!scroll_bar.hidden) {
    target->SetColor(1, 1, 1, 0.02f);
    target->DrawSolidQuad(Quad::FromRect(scroll_bar.position_x, scroll_bar.position_y,
                                         scroll_bar.bounds.width, scroll_bar.bounds.height));
    target->SetAlpha(1);
  }
  if (!content)
    return;
  const PlanePoint origin = ConvertToWindow(bounds.x, bounds.y);
  const float s = target->pixels_per_unit;
  const float x = (origin.x + target->view_rect.width / 2) * s;
  const float y = (origin.y + 1) * target->view_rect.height / 2 * s;
  target->PushClipRect(LmRect{x, y, bounds.width, bounds.height});
  clip_pushed_ = true;
}

void ScrollLayer::postDraw(Window* target) {
  if (clip_pushed_)
    target->PopClipRect();
  clip_pushed_ = false;
}

bool ScrollLayer::scrollWheel(const InputEvent& event) {
  // With content 500 high, a wheel_dy of 5 moves the bar by 5 * 10 / 500 = 0.1.
  if (content && content->bounds.height > kTiny)
    scroll_bar.SetPosition(scroll_bar.position -
                           event.wheel_dy * kWheelFactor / content->bounds.height);
  return true;
}

}  // namespace lumetra
