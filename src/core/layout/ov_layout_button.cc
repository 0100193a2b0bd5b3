/*
 * Switches a layout button between its state images as the mouse moves, presses and releases, and
 * draws the current one. Mouse handlers and SetImages go through Show, which records the state,
 * picks the image and sets up the fade; update keeps redraws coming while the fade runs, and draw
 * blends the two images. A release over the button fires its actions through the owner layer.
 */
#include "src/core/layout/ov_layout_button.h"

#include "src/core/layout/ov_layout_layer.h"
#include "src/core/render/window.h"

namespace lumetra {

void OvLayoutButton::Show(int32_t next, bool faded) {
  state = next;
  const BitmapPtr& image = images[next];
  if (image == shown)
    return;
  // The fade jumps to 0 and then runs to 1, while the image shown so far is kept in fading_out for
  // draw to blend away.
  if (faded && animate_mouse_out && next == kStateNormal) {
    fading_out = shown;
    fade.from = 0;
    fade.to = 1;
    fade.SetTarget(0, false, 0);
    fade.SetTarget(1, true, kFadeSeconds);
  } else {
    fading_out.reset();
    fade.SetTarget(1, false, 0);
  }
  shown = image;
  MarkRedraw();
}

void OvLayoutButton::SetImages(const std::u16string& normal, const std::u16string& hover,
                               const std::u16string& pressed_image,
                               const std::u16string& clicked) {
  const std::u16string urls[4] = {normal, hover.empty() ? normal : hover,
                                  pressed_image.empty() ? normal : pressed_image,
                                  clicked.empty() ? normal : clicked};
  for (int i = 0; i < 4; ++i) {
    // An unchanged URL keeps its bitmap, so repeated passes do not load it again.
    if (!images[i] || images[i]->url() != urls[i])
      images[i] = Bitmap::LoadUrl(urls[i], Bitmap::kMipmapped);
  }
  if (state == kStateNormal || state == kStateClicked)
    Show(kStateNormal, true);
  else
    Show(state, false);
}

void OvLayoutButton::SetWindowCursor(CursorKind kind) {
  if (window)
    window->SetCursor(kind);
}

bool OvLayoutButton::mouseDown(const InputEvent& /*event*/) {
  if (state == kStateClicked)
    return false;
  Show(kStatePressed, false);
  return true;
}

void OvLayoutButton::mouseDragged(const InputEvent& /*event*/) {
  // While the button is held, the pressed image shows only with the pointer over it.
  if (window && window->hovered_layer == this)
    Show(kStatePressed, false);
  else
    Show(kStateNormal, true);
}

void OvLayoutButton::mouseUp(const InputEvent& /*event*/) {
  // Releasing elsewhere cancels the click.
  if (!window || window->hovered_layer != this)
    return;
  if (owner)
    owner->FireActions(id, kTypeButton, actions);
  Show(kStateNormal, true);
}

void OvLayoutButton::mouseEntered() {
  if ((!window || window->captured_layer != this) && state != kStateClicked)
    Show(kStateHover, false);
  SetWindowCursor(kCursorHand);
}

void OvLayoutButton::mouseExited() {
  if ((!window || window->captured_layer != this) && state != kStateClicked)
    Show(kStateNormal, true);
  SetWindowCursor(kCursorArrow);
}

void OvLayoutButton::update(Window* target) {
  OvLayoutElement::update(target);
  if (fade.IsRunning() && target)
    target->redraw_needed = true;
}

void OvLayoutButton::draw(Window* target) {
  if (!target)
    return;
  const Quad quad = Quad::FromRect(bounds);
  const float f = fade.Value();
  if (shown) {
    target->SetAlpha(f);
    target->DrawImage(quad, shown.get());
  }
  // At a fade value of 0.25 the new image is drawn at 0.25 and the old one over it at 0.75.
  if (fading_out && f < 0.99f) {
    target->SetAlpha(1 - f);
    target->DrawImage(quad, fading_out.get());
  }
  target->SetAlpha(1);
}

}  // namespace lumetra
