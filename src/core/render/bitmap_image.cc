/*
 * Builds, mirrors and compares texture quads held as four (x, y) corner pairs, with x and y
 * exchanged inside each pair for a transposed region.
 */
#include "src/core/render/bitmap_image.h"

#include <utility>

namespace lumetra {

BitmapImage::BitmapImage(BitmapPtr image) : bitmap(std::move(image)) {
  if (!bitmap)
    return;
  width = bitmap->width();
  height = bitmap->height();
  quad = TextureQuad{{0, height, width, height, width, 0, 0, 0}};
}

bool BitmapImage::operator==(const BitmapImage& other) const {
  // Bitmaps compare by identity, so two bitmaps with equal pixels still differ.
  return bitmap.get() == other.bitmap.get() && quad == other.quad && width == other.width &&
         height == other.height && transposed == other.transposed;
}

BitmapImage::Edges BitmapImage::DrawnEdges() const {
  // Upper-left is the fourth corner, lower-right the second.
  if (transposed)
    return Edges{quad.uv[7], quad.uv[6], quad.uv[3], quad.uv[2]};
  return Edges{quad.uv[6], quad.uv[7], quad.uv[2], quad.uv[3]};
}

TextureQuad BitmapImage::CellQuad(float x0, float y0, float x1, float y1, bool transposed) {
  TextureQuad q{{x0, y1, x1, y1, x1, y0, x0, y0}};
  if (transposed) {
    // Each corner keeps its place, so DrawnEdges on this quad gives back x0, y0, x1, y1.
    for (int i = 0; i < 8; i += 2)
      std::swap(q.uv[i], q.uv[i + 1]);
  }
  return q;
}

BitmapImage MirroredImage(BitmapImage image) {
  // Lower-left with lower-right, upper-right with upper-left.
  TextureQuad& q = image.quad;
  // Whole corners move, so transposed quads mirror correctly too; a 100 x 50 image then has
  // DrawnEdges x0 = 100, x1 = 0.
  std::swap(q.uv[0], q.uv[2]);
  std::swap(q.uv[1], q.uv[3]);
  std::swap(q.uv[4], q.uv[6]);
  std::swap(q.uv[5], q.uv[7]);
  return image;
}

}  // namespace lumetra
