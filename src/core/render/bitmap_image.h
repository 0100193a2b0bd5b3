#pragma once

// How the UI names a whole bitmap or one region of it: the bitmap (counted),
// the region's texture corners in level-0 pixels and the size it is drawn
// at. Copies share the bitmap.

#include "src/core/render/bitmap.h"
#include "src/core/render/render_types.h"

namespace lumetra {

struct BitmapImage {
  BitmapImage() = default;
  // The whole bitmap at its current size; a pending bitmap (0 x 0) gives an
  // empty image, rebuilt once it has loaded. All zero without a bitmap.
  explicit BitmapImage(BitmapPtr bitmap);

  bool operator==(const BitmapImage& other) const;

  // The region's upper-left (x0, y0) and lower-right (x1, y1) corners as
  // drawn: for a transposed image, x and y taken back.
  struct Edges {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  Edges DrawnEdges() const;
  // The texture corners of the cell x0..x1 by y0..y1 (drawn orientation), as
  // stored in the bitmap: x and y exchanged again when |transposed|.
  static TextureQuad CellQuad(float x0, float y0, float x1, float y1, bool transposed);

  BitmapPtr bitmap;
  // Lower-left, lower-right, upper-right, upper-left, y downward.
  TextureQuad quad;
  float width = 0;
  float height = 0;
  // The region is stored rotated in the bitmap (atlas parts): x and y of the
  // quad are exchanged relative to the drawn image.
  bool transposed = false;
};

// |image| mirrored left to right: the left and right texture corners
// exchanged.
BitmapImage MirroredImage(BitmapImage image);

}  // namespace lumetra
