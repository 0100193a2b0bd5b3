#pragma once

// A push button with a text label on the stretchable "button.up" and
// "button.down" backgrounds, for the panels' actions (log in, send, retry).
// The label is rendered once into a bitmap and tinted when drawn; the
// button is as wide as its label and as high as its background. The
// backgrounds, presses, enabling and the click action are the image
// button's.
//
// Threading: the application thread only.

#include <string>

#include "src/core/render/bitmap.h"
#include "src/core/render/color.h"
#include "src/core/toolkit/button.h"

namespace lumetra {

class TextButton : public Button {
 public:
  static constexpr int kDefaultFontSize = 12;
  static constexpr float kBackgroundCap = 6;
  // The label sits this far in from the left and the top, one more each
  // way while pressed; the button is this much wider than its label.
  static constexpr float kLabelLeft = 9;
  static constexpr float kLabelTop = 1;
  static constexpr float kLabelPadding = 18;

  TextButton();
  ~TextButton() override;

  void SetLabel(const std::u16string& text);
  void SetFontSize(int size);
  void SetLabelColor(const Color& color);
  void SetDisabledLabelColor(const Color& color);
  // Renders the label and sizes the button to it; nothing while batching
  // or for an empty label, which keeps the bitmap of the last one.
  void UpdateLabel();
  // Clears the images and the size and disables the button, then puts the
  // label settings back to their defaults in one batch.
  void ClearImages() override;

  void draw(Window* window) override;

  bool batching = false;
  std::u16string label;
  int font_size = kDefaultFontSize;
  Color label_color{1, 1, 1, 1};
  Color disabled_label_color{0.6f, 0.6f, 0.6f, 1};
  BitmapPtr label_bitmap;
};

}  // namespace lumetra
