#pragma once

// An image button of a layout: an image per state (normal, hover, pressed,
// clicked), a cross-fade back to the normal image when asked, and the
// layout's actions fired through the owner layer on a click.
//
// Threading: the application thread only.

#include <cstdint>
#include <string>

#include "src/core/layout/layout_action.h"
#include "src/core/layout/ov_layout_element.h"
#include "src/core/render/bitmap.h"

namespace lumetra {

class OvLayoutButton : public OvLayoutElement {
 public:
  enum State : int32_t { kStateNormal = 0, kStateHover = 1, kStatePressed = 2, kStateClicked = 3 };
  // The fade back to the normal image.
  static constexpr float kFadeSeconds = 0.25f;

  using OvLayoutElement::OvLayoutElement;

  // Each pass: the four images (an empty hover, pressed or clicked URL
  // takes the normal one).
  void SetImages(const std::u16string& normal, const std::u16string& hover,
                 const std::u16string& pressed_image, const std::u16string& clicked);

  int32_t GetType() override { return kTypeButton; }
  std::string GetDebugName() override { return "OvLayoutButton"; }
  bool ignoresHits() override { return false; }
  void update(Window* window) override;
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;
  void mouseEntered() override;
  void mouseExited() override;

  int32_t state = kStateNormal;
  BitmapPtr images[4];
  bool animate_mouse_out = false;
  orvella_layout::LayoutActionList actions;
  AnimatedFloat fade{1, 1};
  BitmapPtr shown;
  BitmapPtr fading_out;

 private:
  // Shows the state's image; |faded| when it returns to the normal image
  // on a mouse-out, a mouse-up or a new normal image.
  void Show(int32_t next, bool faded);
  void SetWindowCursor(CursorKind kind);
};

}  // namespace lumetra
