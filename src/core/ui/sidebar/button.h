#pragma once

// The image button of the heads-up interface: a normal and a pressed look,
// each an image or a stretchable background, and a click action run when a
// press is released over it. Title buttons, checkboxes, tool-bar and side
// menu buttons are buttons; TextButton adds a rendered label.
//
// A pressed image shows at once; after the release the normal image fades
// back in. An image whose bitmap is still loading is kept pending and taken
// (with its size) when the bitmap has arrived.
//
// Threading: the application thread only; bitmap notices arrive there.

#include <functional>

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/three_part_image.h"
#include "src/core/ui/animated_float.h"
#include "src/core/ui/layer_2d.h"

namespace lumetra {

class Button : public Layer2D, public Bitmap::Delegate {
 public:
  // How long the normal image takes to come back after a release.
  static constexpr float kReleaseFadeSeconds = 0.21f;
  // The alpha a disabled button is drawn with.
  static constexpr float kDisabledAlpha = 0.3f;

  Button();
  ~Button() override;

  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;

  // Empties both images, the bounds, and disables the button.
  virtual void ClearImages();
  // Flashes the pressed look; with |notify| the click action runs after.
  virtual void Activate(bool notify);

  // Finished images are taken at once (the normal one sets the bounds);
  // an image of a bitmap still loading waits for it.
  void SetImages(const BitmapImage& normal, const BitmapImage& pressed_image);
  // Backgrounds drawn over the bounds, which the owner sets.
  void SetBackgroundImages(const ThreePartImage& normal, const ThreePartImage& pressed_image);
  void SetPressed(bool pressed);

  // Bitmap::Delegate: a pending bitmap finished.
  void bitmapLoaded(Bitmap* bitmap) override { bitmapChanged(bitmap); }
  void bitmapFailed(Bitmap* bitmap) override { bitmapChanged(bitmap); }
  void bitmapChanged(Bitmap* bitmap);

  bool pressed = false;
  bool enabled = true;
  bool images_equal = true;
  bool stretch = false;
  BitmapImage normal_image;
  BitmapImage pressed_image;
  BitmapPtr pending_normal;
  BitmapPtr pending_pressed;
  ThreePartImage normal_background;
  ThreePartImage pressed_background;
  AnimatedFloat fade;
  std::function<void()> click_action;

 private:
  void RequestRedraw();
  // The image's bitmap is still loading: kept in |pending| and watched.
  bool WaitFor(const BitmapImage& image, BitmapPtr& pending);
};

}  // namespace lumetra
