#pragma once

// The image button of the heads-up interface: a normal and a pressed look
// (atlas parts or whole bitmaps, or stretchable backgrounds), drawn at its
// own size centred in the bounds unless it stretches, and a click action run
// when a press is released over it. A bitmap still loading when it is given
// is waited for; the button then takes its size and its parent lays out.
// Press shows a press without a pointer: the keys that do a button's work
// flash it on the button.
//
// Threading: the application thread only.

#include <functional>

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/three_part_image.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/layer_2d.h"

namespace lumetra {

class Button : public Layer2D, public Bitmap::Delegate {
 public:
  static constexpr float kDisabledAlpha = 0.3f;
  static constexpr float kReleaseFadeSeconds = 0.21f;

  Button();
  ~Button() override;

  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;

  // Stores finished images (the bounds follow the normal one) and waits for
  // bitmaps still loading.
  void SetImages(const BitmapImage& normal, const BitmapImage& pressed);
  void SetBackgroundImages(const ThreePartImage& normal, const ThreePartImage& pressed);
  void SetPressed(bool state);
  // Empties both images, zeroes the bounds and disables the button.
  virtual void ClearImages();
  // A press and release; runs the click action when |notify|.
  virtual void Activate(bool notify);
  // The pressed-then-released look; with |run_action| the click action too.
  void Press(bool run_action) { Activate(run_action); }
  // The normal image is fading back in after a release.
  bool releasing() const { return fade.IsRunning(); }

  // Bitmap::Delegate: a pending bitmap finished.
  void bitmapLoaded(Bitmap* bitmap) override { bitmapChanged(bitmap); }
  void bitmapFailed(Bitmap* bitmap) override { bitmapChanged(bitmap); }
  void bitmapChanged(Bitmap* bitmap);

  const BitmapImage& normal_image() const { return normalImage; }
  const BitmapImage& pressed_image() const { return pressedImage; }
  const ThreePartImage& normal_background() const { return normalBackground; }
  const ThreePartImage& pressed_background() const { return pressedBackground; }
  // The image the button shows now.
  const BitmapImage& current_image() const { return pressed ? pressedImage : normalImage; }

  bool pressed = false;
  bool enabled = true;
  bool imagesEqual = true;
  // Fills the bounds instead of being drawn at its own size.
  bool stretch = false;
  std::function<void()> click_action;

 private:
  BitmapImage normalImage;
  BitmapImage pressedImage;
  BitmapPtr pendingNormal;
  BitmapPtr pendingPressed;
  ThreePartImage normalBackground;
  ThreePartImage pressedBackground;
  AnimatedFloat fade;
};

}  // namespace lumetra
