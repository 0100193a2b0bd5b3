#pragma once

// An image button of the tool bars and panels. It keeps the states the bars
// switch (hidden, enabled, pressed), runs its click action on a press
// released over it, and draws its normal or pressed atlas part over its
// bounds; a disabled button is drawn at half strength and refuses presses.
// Press shows a short press without a pointer (the keys that do a button's
// work show it on the button). The three-part backgrounds come with the
// shared controls.
//
// Threading: the application thread only.

#include <functional>

#include "src/core/render/bitmap_image.h"
#include "src/core/ui/layer_2d.h"

namespace lumetra {

class Button : public Layer2D {
 public:
  // How long Press shows the pressed image.
  static constexpr double kPressShowSeconds = 0.15;
  static constexpr float kDisabledAlpha = 0.5f;

  bool mouseDown(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;
  void update(Window* window) override;
  void draw(Window* window) override;

  // Sizes the button to |normal|.
  void SetImages(const BitmapImage& normal, const BitmapImage& pressed);
  // No images and no size.
  void ClearImages();
  // The pressed-then-released look; with |run_action| the click action too.
  void Press(bool run_action);
  // The image drawn now.
  const BitmapImage& CurrentImage() const;

  bool pressed = false;
  bool enabled = true;
  std::function<void()> click_action;
  BitmapImage normalImage;
  BitmapImage pressedImage;
  // A Press is being shown, since this frame-clock time.
  bool pressShowing = false;
  double pressShownAt = 0;
};

}  // namespace lumetra
