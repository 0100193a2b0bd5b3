#pragma once

#include "src/core/render/bitmap.h"
#include "src/core/render/render_types.h"

namespace lumetra {

struct BitmapImage;

// A bitmap region cut into a start cap, a stretchable middle and an end cap
// (left, middle, right; or top, middle, bottom when vertical). Copies share
// the bitmap.
struct ThreePartImage {
  ThreePartImage() = default;
  // Caps of |cap_size| texture pixels at both ends of |image|'s region.
  ThreePartImage(const BitmapImage& image, float cap_size, bool vertical);

  BitmapPtr bitmap;
  // Start cap, middle, end cap; each lower-left, lower-right, upper-right,
  // upper-left.
  TextureQuad quads[3];
  float min_width = 0;
  float min_height = 0;
  float cap_size = 0;
  bool vertical = false;
};

}  // namespace lumetra
