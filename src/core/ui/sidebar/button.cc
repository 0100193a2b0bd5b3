#include "src/core/ui/sidebar/button.h"

namespace lumetra {

bool Button::mouseDown(const InputEvent& /*event*/) {
  if (!enabled)
    return false;
  pressed = true;
  return true;
}

void Button::mouseUp(const InputEvent& event) {
  const bool was_pressed = pressed;
  pressed = false;
  if (!was_pressed || !enabled || !click_action)
    return;
  const PlanePoint local = ConvertFromWindow(event.x, event.y);
  if (containsPoint(local.x, local.y))
    click_action();
}

}  // namespace lumetra
