#pragma once

#include "src/core/render/render_types.h"

namespace lumetra {

class Bitmap;

// A bitmap region cut by four insets into a 3 x 3 grid. The texture quads
// are kept in this order.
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

  Bitmap* bitmap = nullptr;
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
