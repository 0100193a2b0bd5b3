#pragma once

// The simplest drawn layer: one BitmapImage (a whole bitmap or an atlas
// part) stretched over its bounds, with the layer's opacity. Icons, panel
// decorations, the wall scroller's buttons and nub and the frame-time plot
// are image layers. It never takes the pointer: presses go to its parent.
//
// Threading: the application thread only.

#include <cstdint>

#include "src/core/render/bitmap_image.h"
#include "src/core/render/color.h"
#include "src/core/toolkit/layer_2d.h"

namespace lumetra {

class ImageLayer : public Layer2D {
 public:
  ImageLayer() = default;
  explicit ImageLayer(const BitmapImage& image);
  ~ImageLayer() override;

  bool ignoresHits() override { return true; }
  void draw(Window* window) override;

  // Takes the image (sharing its bitmap) and the image's natural size as
  // the bounds (0, 0, width, height); set other bounds afterwards.
  void SetImage(const BitmapImage& image);
  const BitmapImage& image() const { return image_; }

 private:
  BitmapImage image_;
};

// A colour as one 32-bit word, alpha, red, green, blue from the top byte:
// each channel times 255 truncated toward zero; 255 and above, and any
// negative result, give 255.
uint32_t PackColorArgb(const Color& color);

}  // namespace lumetra
