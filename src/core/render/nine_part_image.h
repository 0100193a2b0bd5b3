#pragma once

#include "src/core/render/bitmap.h"
#include "src/core/render/render_types.h"

namespace lumetra {

struct BitmapImage;

// A bitmap region cut by four insets into a 3 x 3 grid. The texture quads
// are kept in this order. Copies share the bitmap.
struct NinePartImage {
  enum Region {
    kLeftEdge = 0,
    kTopEdge,
    kRightEdge,
    kBottomEdge,
    kTopLeft,
    kTopRight,
    kBottomRight,
    kBottomLeft,
    kCentre,
  };

  // All zero, no bitmap.
  NinePartImage() = default;
  // Insets in texture pixels of |image|'s region; a right inset of -1 means
  // the left one, a bottom inset of -1 the top one.
  NinePartImage(const BitmapImage& image, float left, float top, float right, float bottom);

  BitmapPtr bitmap;
  TextureQuad quads[9];
  bool has_centre = false;
  float min_width = 0;
  float min_height = 0;
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
};

}  // namespace lumetra
