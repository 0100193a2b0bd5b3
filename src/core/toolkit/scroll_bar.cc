#include "src/core/toolkit/scroll_bar.h"

#include <algorithm>

#include "src/core/render/window.h"
#include "src/core/toolkit/uiparts/ui_parts.h"

namespace lumetra {

ScrollBar::ScrollBar()
    : thumb_image(UIParts::Instance().GetPart("panel.scroll.bar"), kThumbCap, true) {
  opacity = kInitialOpacity;
}

void ScrollBar::getSize(float* width, float* height) {
  *width = kWidth;
  *height = 0;
}

float ScrollBar::ThumbLength() const {
  return std::max(visible_fraction * TrackLength(), kMinThumbLength);
}

float ScrollBar::ThumbTop() const {
  return kTrackInset + (TrackLength() - ThumbLength()) * position;
}

void ScrollBar::draw(Window* window) {
  window->DrawThreePartImage(thumb_image, kThumbX, ThumbTop(), kThumbWidth, ThumbLength());
}

bool ScrollBar::mouseDown(const InputEvent& event) {
  if (event.button != 0)
    return false;
  const PlanePoint p = ConvertFromWindow(event.x, event.y);
  const float top = ThumbTop();
  if (p.x >= 0 && p.x < kMinThumbLength && p.y >= top && p.y < top + ThumbLength()) {
    dragging_thumb = true;
  } else {
    SetPosition((p.y - kTrackInset) / TrackLength());
    dragging_thumb = false;
  }
  drag_start_position = position;
  return true;
}

void ScrollBar::mouseDragged(const InputEvent& event) {
  // Follows the pointer from the press, whether or not it began on the
  // thumb: a press on the track jumps, then drags from there.
  const float pixels = window ? window->pixels_per_unit : 1;
  const float travel = (1 - visible_fraction) * TrackLength();
  SetPosition(pixels * event.drag_dy / travel + drag_start_position);
}

void ScrollBar::SetPosition(float fraction) {
  // A track with no room (content that fits) gives NaN; it stays put.
  if (!(fraction == fraction))
    return;
  position = std::clamp(fraction, 0.0f, 1.0f);
  if (listener)
    listener->scrollBarMoved(this);
}

}  // namespace lumetra
