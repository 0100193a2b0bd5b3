/*
 * Works out the nine texture quads, the smallest size and the centre flag once, in the
 * constructor; nothing here updates them later, so changing an inset afterwards leaves them stale.
 */
#include "src/core/render/nine_part_image.h"

#include "src/core/render/bitmap_image.h"

namespace lumetra {

NinePartImage::NinePartImage(const BitmapImage& image, float left_inset, float top_inset,
                             float right_inset, float bottom_inset)
    : bitmap(image.bitmap),
      left(left_inset),
      top(top_inset),
      right(right_inset == -1 ? left_inset : right_inset),
      bottom(bottom_inset == -1 ? top_inset : bottom_inset) {
  const BitmapImage::Edges e = image.DrawnEdges();
  const bool t = image.transposed;
  // The inner cut lines, taken from the members, where a -1 is already replaced. With edges at 10
  // and 110 and insets of 20 and 30, xl is 30 and xr is 80.
  const float xl = e.x0 + left, xr = e.x1 - right;
  const float yt = e.y0 + top, yb = e.y1 - bottom;
  quads[kLeftEdge] = BitmapImage::CellQuad(e.x0, yt, xl, yb, t);
  quads[kTopEdge] = BitmapImage::CellQuad(xl, e.y0, xr, yt, t);
  quads[kRightEdge] = BitmapImage::CellQuad(xr, yt, e.x1, yb, t);
  quads[kBottomEdge] = BitmapImage::CellQuad(xl, yb, xr, e.y1, t);
  quads[kTopLeft] = BitmapImage::CellQuad(e.x0, e.y0, xl, yt, t);
  quads[kTopRight] = BitmapImage::CellQuad(xr, e.y0, e.x1, yt, t);
  quads[kBottomRight] = BitmapImage::CellQuad(xr, yb, e.x1, e.y1, t);
  quads[kBottomLeft] = BitmapImage::CellQuad(e.x0, yb, xl, e.y1, t);
  quads[kCentre] = BitmapImage::CellQuad(xl, yt, xr, yb, t);
  // Insets that meet or cross leave no centre; its quad is filled all the same, so this flag has
  // to be tested first.
  has_centre = xl < xr && yt < yb;
  min_width = left + right;
  min_height = top + bottom;
}

}  // namespace lumetra
