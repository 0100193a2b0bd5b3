#pragma once

// A text that works as a hyperlink (a forgotten-password link): rendered
// once, tinted in the link colour, in the pressed colour while a press
// that began on it is held over it, and running its click action when the
// press is released there. Application thread only.

#include <functional>
#include <string>

#include "src/core/render/bitmap.h"
#include "src/core/render/color.h"
#include "src/core/toolkit/layer_2d.h"

namespace lumetra {

class TextLinkButton : public Layer2D {
 public:
  static constexpr int kDefaultFontSize = 13;

  TextLinkButton();
  ~TextLinkButton() override;

  // Renders the text (not again for the same text) and takes its size.
  void SetText(const std::u16string& text);
  void SetFontSize(int size);
  void SetLinkColor(const Color& color) { link_color = color; }
  void SetPressedColor(const Color& color) { pressed_color = color; }
  void SetClickAction(std::function<void()> action) { click_action = std::move(action); }

  void getSize(float* width, float* height) override;
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;
  void mouseEntered() override;
  void mouseExited() override;

  std::u16string text;
  int font_size = kDefaultFontSize;
  Color link_color{0.1f, 0.5f, 0.9f, 1.0f};
  Color pressed_color{1, 1, 1, 1};
  BitmapPtr label_bitmap;
  bool pressed = false;
  std::function<void()> click_action;

 private:
  void RenderLabel();
  void SetPressed(bool on);
  void Redraw();
};

}  // namespace lumetra
