/*
 * Runs the fades, dragging, title buttons and spinner that the floating panels share. Show and
 * Hide set the fade's target and take a first step; update then calls StepFade once a frame until
 * the fade ends, and the last step reports didShow or didHide. A press records the panel's corner
 * and size, and each drag event works out the new frame from that record until the release clears
 * the mode.
 */
#include "src/core/views/sidebar/panel_layer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "src/core/app/application_thread.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/uiparts/ui_parts.h"

namespace lumetra {

namespace {

// Tells a finished fade-in (target 1) from a finished fade-out (target 0) without comparing floats
// for equality.
constexpr float kFullyShown = 0.9999999f;

// The popup background's cut, and how far its shadow reaches past the
// panel's bounds.
constexpr float kPopupLeft = 50, kPopupTop = 59, kPopupRight = 50, kPopupBottom = 55;
constexpr float kShadowLeft = 27, kShadowTop = 23, kShadowRight = 27, kShadowBottom = 31;

}  // namespace

WorkingIndicator::WorkingIndicator(float at_x, float at_y) : x(at_x), y(at_y) {
  for (int i = 0; i < kFrameCount; ++i)
    images[i] = UIParts::Instance().GetPart("spin" + std::to_string(i));
  // The size of the first image serves for all twelve.
  width = images[0].width;
  height = images[0].height;
}

// Advances by at most one image per call. When a step has run out the image moves on, 11 wrapping
// to 0, and the next call starts a new step, so a full turn takes at least 12 * 0.075 = 0.9 s.
void WorkingIndicator::Draw(Window* window) {
  if (step.IsRunning()) {
    step.Value();
    if (!step.IsRunning())
      frame = (frame + 1) % kFrameCount;
  } else {
    step.SetTarget(0, false, 0);
    step.SetTarget(1, true, kStepSeconds);
  }
  const BitmapImage& image = images[frame];
  if (image.bitmap)
    window->DrawImageQuad(Quad::FromRect(x, y, width, height), image.bitmap.get(), image.quad);
}

PanelLayer::PanelLayer() {
  opacity = 0;
  hidden = true;
  grip_image = UIParts::Instance().GetPart("panel.resize");
  AddChild(&grip_hit_layer);
}

PanelLayer::~PanelLayer() {
  // Title buttons and the grip layer are children; they leave first.
  title_buttons.clear();
}

void PanelLayer::RequestRedraw() {
  if (window)
    window->redraw_needed = true;
}

// Also turns a running fade-out around: the flag is cleared and the target becomes 1 again, so
// didHide is not called for it.
void PanelLayer::Show() {
  DCHECK_ON_APPLICATION_THREAD();
  hidden = false;
  willShow();
  fade.SetTarget(1, true, kFadeSeconds);
  StepFade();
}

void PanelLayer::Hide() {
  DCHECK_ON_APPLICATION_THREAD();
  // A panel that is fading out is not hidden yet, so a second call gets past this check and runs
  // willHide again.
  if (hidden)
    return;
  willHide();
  fade.SetTarget(0, true, kFadeSeconds);
  StepFade();
}

// Asks for a redraw on every step, the last one included, so the final opacity reaches the screen.
// The hidden flag is set before didHide, which may therefore rely on it.
void PanelLayer::StepFade() {
  const float value = fade.Value();
  setOpacity(value);
  RequestRedraw();
  if (fade.IsRunning())
    return;
  if (fade.to > kFullyShown) {
    didShow();
  } else {
    hidden = true;
    didHide();
  }
}

void PanelLayer::SetStyle(PanelStyle value) {
  style = value;
  if (value == kPanelStylePopup) {
    background = NinePartImage(UIParts::Instance().GetPart("panel.bg.popup"), kPopupLeft,
                               kPopupTop, kPopupRight, kPopupBottom);
  }
}

// The panel owns the button; the returned pointer is good until the panel is destroyed.
Button* PanelLayer::AddTitleButton(const BitmapImage& normal, const BitmapImage& pressed_image,
                                   const std::u16string& tooltip_text,
                                   std::function<void()> action) {
  auto button = std::make_unique<Button>();
  button->SetImages(normal, pressed_image);
  button->click_action = std::move(action);
  button->set_tooltip(tooltip_text);
  AddChild(button.get());
  title_buttons.push_back(std::move(button));
  SetNeedsLayout();
  return title_buttons.back().get();
}

// Moves an existing spinner instead of making a new one, so its images are loaded once and it
// carries on from the frame where it stopped.
void PanelLayer::startWorking(PlanePoint point) {
  working = true;
  if (working_indicator)
    working_indicator->MoveTo(point.x, point.y);
  else
    working_indicator = std::make_unique<WorkingIndicator>(point.x, point.y);
  RequestRedraw();
}

void PanelLayer::stopWorking() {
  working = false;
  RequestRedraw();
}

void PanelLayer::update(Window* target) {
  if (fade.IsRunning())
    StepFade();
  // The spinner steps on the frames it is drawn in.
  if (working && style != kPanelStyleNone && target)
    target->redraw_needed = true;
}

void PanelLayer::layout() {
  const float width = bounds.width, height = bounds.height;
  for (size_t i = 0; i < title_buttons.size(); ++i) {
    // The first button added is the rightmost: in a panel 300 wide the buttons stand at x 274, 248
    // and 222.
    title_buttons[i]->SetFrame(width - kTitleButtonPitch * static_cast<float>(i + 1), 0,
                               kTitleButtonSize, kTitleButtonSize);
  }
  // Last child: hit before the content, so the grip's part beyond the
  // bounds still reaches the panel.
  grip_hit_layer.BringToFront();
  grip_hit_layer.SetFrame(width - kGripInset, height - kGripInset, grip_image.width,
                          grip_image.height);
}

void PanelLayer::draw(Window* target) {
  // This is the default style, and it skips the spinner and the grip as well as the background; a
  // panel that needs them has to call SetStyle first.
  if (style == kPanelStyleNone)
    return;
  target->SetAlpha(1);
  if (style == kPanelStylePopup && background.bitmap) {
    // The picture is larger than the panel by its shadow: for 300 by 200 it is drawn 354 by 254,
    // starting 27 to the left and 23 above.
    target->DrawNinePartImage(background, bounds.x - kShadowLeft, bounds.y - kShadowTop,
                              bounds.width + kShadowLeft + kShadowRight,
                              bounds.height + kShadowTop + kShadowBottom);
  }
  if (working && working_indicator)
    working_indicator->Draw(target);
  if (resizable && grip_image.bitmap) {
    target->SetAlpha(kGripAlpha);
    target->DrawImageQuad(Quad::FromRect(bounds.width - kGripInset, bounds.height - kGripInset,
                                         grip_image.width, grip_image.height),
                          grip_image.bitmap.get(), grip_image.quad);
    target->SetAlpha(1);
  }
}

bool PanelLayer::mouseDown(const InputEvent& event) {
  const float width = bounds.width, height = bounds.height;
  // The position refers to the anchor, while dragging works with the upper left corner: position
  // 400, anchor 0.5 and width 200 give 300.
  drag_origin = {position_x - anchor_x * width, position_y - anchor_y * height};
  drag_width = width;
  drag_height = height;
  const PlanePoint local = ConvertFromWindow(event.x, event.y);
  const float gx = width - kGripInset, gy = height - kGripInset;
  const bool on_grip = local.x >= gx && local.x < gx + grip_image.width && local.y >= gy &&
                       local.y < gy + grip_image.height;
  // The grip area never moves the panel; when the panel is not resizable, a press there starts no
  // drag.
  if (on_grip)
    drag_mode = resizable ? kPanelDragResize : kPanelDragNone;
  else
    drag_mode = draggable ? kPanelDragMove : kPanelDragNone;
  // Presses never fall through a panel to the layers below it.
  return true;
}

void PanelLayer::mouseDragged(const InputEvent& event) {
  if (drag_mode == kPanelDragNone)
    return;
  // The drag distance is added to the values stored at the press, not to the current frame, so
  // rounding to whole steps does not build up over a long drag.
  const float s = window ? window->pixels_per_unit : 1;
  const float dx = std::floor(event.drag_dx * s + 0.5f);
  const float dy = std::floor(event.drag_dy * s + 0.5f);
  float x = drag_origin.x, y = drag_origin.y;
  float width = bounds.width, height = bounds.height;
  if (drag_mode == kPanelDragMove) {
    x += dx;
    y += dy;
  } else {
    width = drag_width + dx;
    height = drag_height + dy;
  }
  // Resizing stops at the minimum: a panel 300 wide dragged 150 to the left ends at 200, not 150.
  SetFrame(x, y, std::max(width, kMinWidth), std::max(height, kMinHeight));
  RequestRedraw();
}

void PanelLayer::mouseUp(const InputEvent& /*event*/) {
  drag_mode = kPanelDragNone;
}

bool PanelLayer::keyDown(const InputEvent& event) {
  if (event.key != kKeyEscape)
    return false;
  // Escape during a fade-out is still consumed, but panelCancelled is not called a second time.
  if (!IsFadingOut()) {
    panelCancelled();
    Hide();
  }
  return true;
}

}  // namespace lumetra
