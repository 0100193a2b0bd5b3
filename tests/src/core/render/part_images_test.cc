/*
 * Checks how a region of a texture is cut into three or nine quads. The helpers build the region
 * and the expected quads in the upright layout; a transposed case expects the same quads with u
 * and v exchanged. The tests of the cuts work on coordinates alone and set no bitmap, while the
 * last one makes a bitmap on the app thread and counts its references.
 */
#include <gtest/gtest.h>

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/nine_part_image.h"
#include "src/core/render/three_part_image.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

// The texture quad of the cell x0..x1 by y0..y1: lower-left, lower-right,
// upper-right, upper-left, y downward.
TextureQuad Cell(float x0, float y0, float x1, float y1) {
  return TextureQuad{{x0, y1, x1, y1, x1, y0, x0, y0}};
}

// Exchanges u and v within each corner and keeps the order of the corners, so (4, 12) becomes (12,
// 4).
TextureQuad Swapped(TextureQuad q) {
  for (int i = 0; i < 8; i += 2)
    std::swap(q.uv[i], q.uv[i + 1]);
  return q;
}

// The region (4, 2)-(44, 12) of some atlas, drawn 40 x 10; stored rotated
// when |transposed|.
BitmapImage Region(bool transposed) {
  BitmapImage image;
  image.quad = Cell(4, 2, 44, 12);
  image.width = 40;
  image.height = 10;
  // Width and height stay 40 and 10, the size as drawn; only the texture coordinates are
  // exchanged.
  if (transposed) {
    image.quad = Swapped(image.quad);
    image.transposed = true;
  }
  return image;
}

TEST(ThreePartImage, CutsTwoCapsAndAStretchableMiddle) {
  // The horizontal cuts lie at 4 + 6 = 10 and 44 - 6 = 38. In the vertical case two caps of 6 do
  // not fit into a height of 10, so the middle runs backwards from 2 + 6 = 8 to 12 - 6 = 6, and
  // min_height is 12, more than the region's own 10.
  struct Case {
    const char* name;
    bool vertical, transposed;
    TextureQuad quads[3];
    float min_width, min_height;
  } cases[] = {
      {"horizontal", false, false,
       {Cell(4, 2, 10, 12), Cell(10, 2, 38, 12), Cell(38, 2, 44, 12)}, 12, 10},
      {"vertical", true, false,
       {Cell(4, 2, 44, 8), Cell(4, 8, 44, 6), Cell(4, 6, 44, 12)}, 40, 12},
      {"transposed", false, true,
       {Swapped(Cell(4, 2, 10, 12)), Swapped(Cell(10, 2, 38, 12)), Swapped(Cell(38, 2, 44, 12))},
       12, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ThreePartImage image(Region(c.transposed), 6, c.vertical);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(image.quads[i], c.quads[i]) << i;
    EXPECT_EQ(image.min_width, c.min_width);
    EXPECT_EQ(image.min_height, c.min_height);
    EXPECT_EQ(image.cap_size, 6);
    EXPECT_EQ(image.vertical, c.vertical);
  }
}

TEST(NinePartImage, CutsAThreeByThreeGridInTheOrderItKeeps) {
  // An inset of -1 at the right or bottom takes the value of the opposite side. Insets of 20 and
  // 20 use up the width of 40, so both inner columns fall on 24 and has_centre is false.
  struct Case {
    const char* name;
    bool transposed;
    float insets[4];
    float kept[4];
    bool has_centre;
  } cases[] = {
      {"four insets", false, {3, 2, 5, 4}, {3, 2, 5, 4}, true},
      {"right and bottom from left and top", false, {10, 3, -1, -1}, {10, 3, 10, 3}, true},
      {"no centre column", false, {20, 1, 20, 1}, {20, 1, 20, 1}, false},
      {"transposed", true, {3, 2, 5, 4}, {3, 2, 5, 4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NinePartImage image(Region(c.transposed), c.insets[0], c.insets[1], c.insets[2],
                              c.insets[3]);
    EXPECT_EQ(image.left, c.kept[0]);
    EXPECT_EQ(image.top, c.kept[1]);
    EXPECT_EQ(image.right, c.kept[2]);
    EXPECT_EQ(image.bottom, c.kept[3]);
    EXPECT_EQ(image.min_width, c.kept[0] + c.kept[2]);
    EXPECT_EQ(image.min_height, c.kept[1] + c.kept[3]);
    EXPECT_EQ(image.has_centre, c.has_centre);
    // Columns 4 | 4 + L | 44 - R | 44, rows 2 | 2 + T | 12 - B | 12.
    const float xl = 4 + c.kept[0], xr = 44 - c.kept[2], yt = 2 + c.kept[1], yb = 12 - c.kept[3];
    // Edges come first as left, top, right, bottom, then the corners clockwise from the upper
    // left, then the centre, which keeps its place even at zero width.
    const TextureQuad want[9] = {
        Cell(4, yt, xl, yb),  Cell(xl, 2, xr, yt),  Cell(xr, yt, 44, yb),
        Cell(xl, yb, xr, 12), Cell(4, 2, xl, yt),   Cell(xr, 2, 44, yt),
        Cell(xr, yb, 44, 12), Cell(4, yb, xl, 12),  Cell(xl, yt, xr, yb),
    };
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(image.quads[i], c.transposed ? Swapped(want[i]) : want[i]) << i;
  }
}

TEST(NinePartImage, TheExampleOfTenAndMinusOneIsTwentyByTwentyAtLeast) {
  BitmapImage image;
  image.quad = Cell(0, 0, 64, 64);
  image.width = image.height = 64;
  const NinePartImage cut(image, 10, 10, -1, -1);
  EXPECT_EQ(cut.right, 10);
  EXPECT_EQ(cut.bottom, 10);
  EXPECT_EQ(cut.min_width, 20);
  EXPECT_EQ(cut.min_height, 20);
  EXPECT_EQ(NinePartImage().bitmap, nullptr);
  EXPECT_FALSE(NinePartImage().has_centre);
}

TEST(PartImages, CopiesShareTheBitmap) {
  ovtest::RunOnAppThreadAndFlush([] {
    BitmapPtr bitmap = Bitmap::CreateFilled(16, 16, 1, 1, 1, 1);
    const BitmapImage whole(bitmap);
    const ThreePartImage three(whole, 4, false);
    const NinePartImage nine(whole, 4, 4, -1, -1);
    const NinePartImage copy = nine;
    EXPECT_EQ(three.bitmap.get(), bitmap.get());
    EXPECT_EQ(copy.bitmap.get(), bitmap.get());
    // The five holders are bitmap, whole, three, nine and copy.
    EXPECT_EQ(bitmap->ref_count(), 5);
    EXPECT_EQ(three.quads[2], Cell(12, 0, 16, 16));
  });
}

}  // namespace
}  // namespace lumetra
