#pragma once

// The framed one-line input of the account forms: an editable text layer
// (a password layer for secrets) on the text-field background, outlined
// while it has keyboard focus, with a grey hint while it is empty. Owners
// give the box its width and use its natural height. The box owns its text
// layer; the tree only refers to it. Application thread only.

#include <memory>
#include <string>

#include "src/core/render/bitmap.h"
#include "src/core/render/nine_part_image.h"
#include "src/core/render/three_part_image.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/toolkit/text_layer.h"

namespace lumetra {

class TextEntryBox : public Layer2D {
 public:
  // The text sits this far inside the box on every side.
  static constexpr float kTextInset = 6;
  static constexpr float kBackgroundCap = 2;
  static constexpr float kFocusBorderInset = 10;
  // The focus border surrounds the box by this much.
  static constexpr float kFocusBorderOutset = 5;
  static constexpr int kHintFontSize = 13;
  // The hint's width before the box has one.
  static constexpr int kDefaultHintWidth = 100;

  TextEntryBox(const std::u16string& hint, bool password);
  ~TextEntryBox() override;

  // Renders the hint at the box's width; nothing for an empty hint.
  void SetHint(const std::u16string& hint);

  void getSize(float* width, float* height) override;
  void layout() override;
  void draw(Window* window) override;

  std::unique_ptr<TextLayer> text_layer;
  std::u16string hint;
  BitmapPtr hint_bitmap;
  ThreePartImage background;
  NinePartImage focus_border;
};

}  // namespace lumetra
