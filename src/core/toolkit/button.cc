/*
 * Switches between a normal and a pressed look, fading the normal image in after a release. Images
 * still loading are parked as pending bitmaps; when one finishes, bitmapChanged feeds it back
 * through SetImages, which also sets the bounds. The pointer handlers and Activate all go through
 * SetPressed, which starts the fade where the looks differ, and draw reads that fade and asks for
 * further frames while it runs.
 */
#include "src/core/toolkit/button.h"

#include "src/core/render/ft_font.h"
#include "src/core/render/window.h"

namespace lumetra {

namespace {

// From here on a fade counts as finished; 0.99999994, the curve's last value before its end, is
// already above it.
constexpr float kFadeDone = 0.9999999f;

bool IsLoading(const BitmapPtr& bitmap) {
  return bitmap && bitmap->state() == Bitmap::kPending;
}

void DrawImage(Window* window, const BitmapImage& image, const LmRect& r) {
  if (image.bitmap)
    window->DrawImageQuad(Quad::FromRect(r), image.bitmap.get(), image.quad);
}

}  // namespace

Button::Button() {
  fade.SetTarget(1, false, 0);
}

Button::~Button() = default;

void Button::SetImages(const BitmapImage& normal, const BitmapImage& pressed_look) {
  // While the new bitmap loads, the old image and the bounds stay as they are.
  if (IsLoading(normal.bitmap)) {
    pendingNormal = normal.bitmap;
    Observe(pendingNormal.get());
  } else {
    normalImage = normal;
    SetBounds(LmRect{0, 0, normal.width, normal.height});
    if (window)
      window->redraw_needed = true;
  }
  if (IsLoading(pressed_look.bitmap)) {
    pendingPressed = pressed_look.bitmap;
    Observe(pendingPressed.get());
  } else {
    pressedImage = pressed_look;
  }
  // Compares the images held now, not the pending ones; the comparison is made again when a
  // pending bitmap comes back through bitmapChanged.
  imagesEqual = pressedImage == normalImage;
  fade.SetTarget(1, false, 0);
}

void Button::SetBackgroundImages(const ThreePartImage& normal, const ThreePartImage& pressed_look) {
  normalBackground = normal;
  pressedBackground = pressed_look;
  imagesEqual = false;
  fade.SetTarget(1, false, 0);
  if (window)
    window->redraw_needed = true;
}

void Button::ClearImages() {
  normalImage = BitmapImage();
  pressedImage = BitmapImage();
  pendingNormal = BitmapPtr();
  pendingPressed = BitmapPtr();
  imagesEqual = true;
  SetBounds(LmRect{0, 0, 0, 0});
  enabled = false;
}

void Button::Activate(bool notify) {
  // With two differing images this leaves the fade running from 0 to 1, which is the visible
  // flash, as no frame is drawn between the two calls.
  SetPressed(true);
  SetPressed(false);
  if (notify && click_action)
    click_action();
}

void Button::SetPressed(bool state) {
  if (state == pressed)
    return;
  pressed = state;
  // Two backgrounds swap at once and leave the fade alone.
  if (normalBackground.bitmap && pressedBackground.bitmap) {
    if (window)
      window->redraw_needed = true;
    return;
  }
  if (imagesEqual)
    return;
  // The jump to 0 is needed although the pressed image is drawn at full alpha: SetTarget ignores a
  // target it already has, so the release could not start a fade to 1 otherwise.
  if (pressed)
    fade.SetTarget(0, false, 0);
  else
    fade.SetTarget(1, true, kReleaseFadeSeconds);
  if (window)
    window->redraw_needed = true;
}

void Button::bitmapChanged(Bitmap* bitmap) {
  (void)bitmap;
  BitmapImage normal = normalImage;
  BitmapImage pressed_look = pressedImage;
  bool changed = false;
  // Only the pending state counts as loading, so a failed bitmap ends the wait too.
  if (pendingNormal && !IsLoading(pendingNormal)) {
    normal = BitmapImage(pendingNormal);
    pendingNormal = BitmapPtr();
    changed = true;
  }
  if (pendingPressed && !IsLoading(pendingPressed)) {
    pressed_look = BitmapImage(pendingPressed);
    pendingPressed = BitmapPtr();
    changed = true;
  }
  if (changed && parent)
    parent->SetNeedsLayout();
  SetImages(normal, pressed_look);
}

void Button::draw(Window* target) {
  LmRect r = bounds;
  if (!stretch && normalImage.bitmap) {
    // A 30 by 20 image in 40 by 40 bounds starts 5 to the right and 10 down, before rounding.
    r = RoundRectToPixels(LmRect{bounds.x + (bounds.width - normalImage.width) * 0.5f,
                                 bounds.y + (bounds.height - normalImage.height) * 0.5f,
                                 normalImage.width, normalImage.height});
  }
  // Read for a disabled button as well: Value is what ends a fade whose time is up, and the
  // running test at the bottom depends on it.
  const float value = fade.Value();
  if (!enabled) {
    target->SetAlpha(kDisabledAlpha);
    if (normalBackground.bitmap)
      target->DrawThreePartImage(normalBackground, r.x, r.y, r.width, r.height);
    else
      DrawImage(target, normalImage, r);
    return;
  }
  if (pressed) {
    if (normalBackground.bitmap) {
      // The fade normally rests at 1 here, and 1 - value alone would then make the pressed
      // background invisible.
      target->SetAlpha(value < kFadeDone ? 1 - value : 1);
      target->DrawThreePartImage(pressedBackground, r.x, r.y, r.width, r.height);
    } else {
      target->SetAlpha(1);
      // Uses the pressed image's own size, even when |stretch| is set.
      const LmRect own = RoundRectToPixels(
          LmRect{bounds.x + (bounds.width - pressedImage.width) * 0.5f,
                 bounds.y + (bounds.height - pressedImage.height) * 0.5f, pressedImage.width,
                 pressedImage.height});
      DrawImage(target, pressedImage, own);
    }
  } else if (normalBackground.bitmap) {
    target->SetAlpha(1);
    target->DrawThreePartImage(normalBackground, r.x, r.y, r.width, r.height);
  } else {
    target->SetAlpha(value);
    DrawImage(target, normalImage, r);
  }
  if (fade.IsRunning())
    target->redraw_needed = true;
}

bool Button::mouseDown(const InputEvent& /*event*/) {
  if (!enabled)
    return false;
  SetPressed(true);
  return true;
}

void Button::mouseDragged(const InputEvent& /*event*/) {
  // Sliding off lifts the button and sliding back presses it again, so a release outside finds
  // |pressed| false and runs nothing.
  SetPressed(window && window->hovered_layer == this);
}

void Button::mouseUp(const InputEvent& event) {
  if (!pressed)
    return;
  SetPressed(false);
  // The release must still be over the button.
  const PlanePoint local = ConvertFromWindow(event.x, event.y);
  if (enabled && click_action && containsPoint(local.x, local.y))
    click_action();
}

}  // namespace lumetra
