/*
 * Cuts one bitmap region along one axis into three adjoining texture cells. The cuts are made on
 * the edges from DrawnEdges, and CellQuad gets the image's transposed flag with each cell.
 */
#include "src/core/render/three_part_image.h"

#include "src/core/render/bitmap_image.h"

namespace lumetra {

ThreePartImage::ThreePartImage(const BitmapImage& image, float cap, bool vertical)
    : bitmap(image.bitmap), cap_size(cap), vertical(vertical) {
  const BitmapImage::Edges e = image.DrawnEdges();
  const bool t = image.transposed;
  if (vertical) {
    quads[0] = BitmapImage::CellQuad(e.x0, e.y0, e.x1, e.y0 + cap, t);
    quads[1] = BitmapImage::CellQuad(e.x0, e.y0 + cap, e.x1, e.y1 - cap, t);
    quads[2] = BitmapImage::CellQuad(e.x0, e.y1 - cap, e.x1, e.y1, t);
    min_width = image.width;
    // Room for both caps and an empty middle: caps of 6 need 12.
    min_height = 2 * cap;
  } else {
    quads[0] = BitmapImage::CellQuad(e.x0, e.y0, e.x0 + cap, e.y1, t);
    quads[1] = BitmapImage::CellQuad(e.x0 + cap, e.y0, e.x1 - cap, e.y1, t);
    quads[2] = BitmapImage::CellQuad(e.x1 - cap, e.y0, e.x1, e.y1, t);
    min_width = 2 * cap;
    min_height = image.height;
  }
}

}  // namespace lumetra
