/*
 * Turns pointer input and simulated presses into click actions and picks the image to draw. The
 * pointer sets |pressed| and Press sets |pressShowing|, which update ends after a time;
 * CurrentImage treats either one as down.
 */
#include "src/core/ui/sidebar/button.h"

#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"

namespace lumetra {

bool Button::mouseDown(const InputEvent& /*event*/) {
  if (!enabled)
    return false;
  pressed = true;
  if (window)
    window->redraw_needed = true;
  return true;
}

void Button::mouseUp(const InputEvent& event) {
  // Remembered before clearing: a release counts only if the press began on this button.
  const bool was_pressed = pressed;
  pressed = false;
  if (window)
    window->redraw_needed = true;
  if (!was_pressed || !enabled || !click_action)
    return;
  const PlanePoint local = ConvertFromWindow(event.x, event.y);
  // A release outside the button cancels the click. The action runs last, once the button's own
  // state is settled.
  if (containsPoint(local.x, local.y))
    click_action();
}

void Button::update(Window* target) {
  if (!pressShowing)
    return;
  // The frame clock may step back (a new clock): the press is over then too.
  const double now = GetFrameClock();
  if (now >= pressShownAt + kPressShowSeconds || now < pressShownAt)
    pressShowing = false;
  // Also requested in the frame that ends the press, so the normal image comes back.
  target->redraw_needed = true;
}

void Button::SetImages(const BitmapImage& normal, const BitmapImage& pressed_image) {
  normalImage = normal;
  pressedImage = pressed_image;
  SetBounds(LmRect{bounds.x, bounds.y, normal.width, normal.height});
  if (window)
    window->redraw_needed = true;
}

void Button::ClearImages() {
  normalImage = BitmapImage();
  pressedImage = BitmapImage();
  SetBounds(LmRect{bounds.x, bounds.y, 0, 0});
}

void Button::Press(bool run_action) {
  pressShowing = true;
  pressShownAt = GetFrameClock();
  if (window)
    window->redraw_needed = true;
  // A disabled button still shows the press but does not act.
  if (run_action && enabled && click_action)
    click_action();
}

const BitmapImage& Button::CurrentImage() const {
  const bool down = pressed || pressShowing;
  // Without a pressed bitmap the normal image stays.
  return down && pressedImage.bitmap ? pressedImage : normalImage;
}

void Button::draw(Window* target) {
  const BitmapImage& image = CurrentImage();
  if (!image.bitmap)
    return;
  target->SetAlpha(enabled ? 1 : kDisabledAlpha);
  target->DrawImageQuad(Quad::FromRect(bounds), image.bitmap.get(), image.quad);
  // The alpha is the window's state, so it is restored for whatever is drawn next.
  target->SetAlpha(1);
}

}  // namespace lumetra
