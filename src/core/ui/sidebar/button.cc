#include "src/core/ui/sidebar/button.h"

#include "src/core/app/application_thread.h"
#include "src/core/render/ft_font.h"
#include "src/core/render/window.h"

namespace lumetra {

namespace {

constexpr float kFullyShown = 0.9999999f;

void DrawImageOver(Window* window, const BitmapImage& image, const LmRect& rect) {
  if (image.bitmap)
    window->DrawImageQuad(Quad::FromRect(rect), image.bitmap.get(), image.quad);
}

// A rectangle of |image|'s size centred in |bounds|, on whole pixels.
LmRect CentredRect(const BitmapImage& image, const LmRect& bounds) {
  return RoundRectToPixels(LmRect{bounds.x + (bounds.width - image.width) / 2,
                                  bounds.y + (bounds.height - image.height) / 2, image.width,
                                  image.height});
}

}  // namespace

Button::Button() {
  fade.SetTarget(1, false, 0);
}

Button::~Button() = default;

void Button::RequestRedraw() {
  if (window)
    window->redraw_needed = true;
}

bool Button::WaitFor(const BitmapImage& image, BitmapPtr& pending) {
  if (!image.bitmap || image.bitmap->state() != Bitmap::kPending) {
    pending = nullptr;
    return false;
  }
  if (pending.get() != image.bitmap.get()) {
    pending = image.bitmap;
    Observe(pending.get());
  }
  return true;
}

void Button::SetImages(const BitmapImage& normal, const BitmapImage& pressed_look) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!WaitFor(normal, pending_normal)) {
    normal_image = normal;
    SetBounds(LmRect{0, 0, normal.width, normal.height});
    RequestRedraw();
  }
  if (!WaitFor(pressed_look, pending_pressed))
    pressed_image = pressed_look;
  images_equal = pressed_image == normal_image;
  fade.SetTarget(1, false, 0);
}

void Button::SetBackgroundImages(const ThreePartImage& normal, const ThreePartImage& pressed_look) {
  normal_background = normal;
  pressed_background = pressed_look;
  images_equal = false;
  fade.SetTarget(1, false, 0);
  RequestRedraw();
}

void Button::ClearImages() {
  normal_image = BitmapImage();
  pressed_image = BitmapImage();
  pending_normal = nullptr;
  pending_pressed = nullptr;
  SetBounds(LmRect{0, 0, 0, 0});
  enabled = false;
}

void Button::SetPressed(bool state) {
  if (state == pressed)
    return;
  pressed = state;
  if (normal_background.bitmap && pressed_background.bitmap) {
    RequestRedraw();
    return;
  }
  if (images_equal)
    return;
  if (state)
    fade.SetTarget(0, false, 0);
  else
    fade.SetTarget(1, true, kReleaseFadeSeconds);
  RequestRedraw();
}

void Button::Activate(bool notify) {
  SetPressed(true);
  SetPressed(false);
  if (notify && click_action) {
    // The action may delete this button (a cell removing itself).
    const std::function<void()> action = click_action;
    action();
  }
}

void Button::bitmapChanged(Bitmap* /*bitmap*/) {
  // A side still loading is handed back with its bitmap, so SetImages keeps
  // waiting for it and leaves the stored image as it is.
  BitmapImage normal = pending_normal ? BitmapImage(pending_normal) : normal_image;
  BitmapImage pressed_look = pending_pressed ? BitmapImage(pending_pressed) : pressed_image;
  if (pending_normal && pending_normal->state() != Bitmap::kPending) {
    pending_normal = nullptr;
    if (parent)
      parent->SetNeedsLayout();
  }
  if (pending_pressed && pending_pressed->state() != Bitmap::kPending)
    pending_pressed = nullptr;
  SetImages(normal, pressed_look);
}

void Button::draw(Window* target) {
  LmRect r = bounds;
  if (!stretch && normal_image.bitmap)
    r = CentredRect(normal_image, bounds);
  if (!enabled) {
    target->SetAlpha(kDisabledAlpha);
    if (normal_background.bitmap)
      target->DrawThreePartImage(normal_background, r.x, r.y, r.width, r.height);
    else
      DrawImageOver(target, normal_image, r);
    return;
  }
  const float value = fade.Value();
  if (pressed) {
    target->SetAlpha(1);
    if (normal_background.bitmap) {
      if (value < kFullyShown)
        target->SetAlpha(1 - value);
      target->DrawThreePartImage(pressed_background, r.x, r.y, r.width, r.height);
    } else {
      DrawImageOver(target, pressed_image, CentredRect(pressed_image, bounds));
    }
  } else if (normal_background.bitmap) {
    target->SetAlpha(1);
    target->DrawThreePartImage(normal_background, r.x, r.y, r.width, r.height);
  } else {
    target->SetAlpha(value);
    DrawImageOver(target, normal_image, r);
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
  SetPressed(window && window->hovered_layer == this);
}

void Button::mouseUp(const InputEvent& /*event*/) {
  if (!pressed)
    return;
  SetPressed(false);
  if (click_action) {
    const std::function<void()> action = click_action;
    action();
  }
}

}  // namespace lumetra
