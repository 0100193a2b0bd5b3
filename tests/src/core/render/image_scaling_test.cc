/*
 * Checks the code that scales, turns and premultiplies 32-bit pixels. Shrinking is compared with
 * AreaMean, a slow reference in doubles, on random premultiplied pictures from FillPremultiplied,
 * with one step of rounding allowed in each channel. The faster or more special routes, which are
 * the level chain and transparent rows given by count, must instead match the plain route exactly.
 * Many buffers are given rows longer than the picture, so code that confuses width with pitch
 * shows up.
 */
#include "src/core/render/image_scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "src/core/render/bitmap_buffer_base.h"

namespace lumetra {
namespace {

using Pixel = BitmapBufferBase::Pixel;

// Channel 0 is the alpha in the top byte, and 1 to 3 are the colours from high to low. For
// 0x80402010, channel 0 is 0x80 and channel 3 is 0x10.
int Channel(Pixel p, int c) {
  return static_cast<int>((p >> (24 - 8 * c)) & 0xFF);
}

// Random premultiplied pixels: every colour channel at most the alpha.
void FillPremultiplied(BitmapBufferBase& buffer, uint32_t seed) {
  // The generator's sequence is fixed by the C++ standard, so one seed gives the same picture on
  // each run and platform and a failure can be repeated.
  std::mt19937 random(seed);
  for (int y = 0; y < buffer.height(); ++y) {
    for (int x = 0; x < buffer.width(); ++x) {
      const uint32_t a = random() % 256;
      // Each colour is drawn from 0 to a inclusive, hence the a + 1 in the modulus. A fully
      // transparent pixel gets zero colours.
      uint32_t p = a << 24;
      for (int shift = 16; shift >= 0; shift -= 8)
        p |= (a == 0 ? 0 : random() % (a + 1)) << shift;
      buffer.Row(y)[x] = p;
    }
  }
}

// The mean of the source under each destination pixel's footprint, weighted
// by the covered area, worked out in doubles.
double AreaMean(const BitmapBufferBase& src, int dw, int dh, int x, int y, int c) {
  // sx and sy are source pixels per destination pixel. Shrinking 33 columns to 7 gives sx = 4.714,
  // so destination column 1 covers 4.714 to 9.429: 0.286 of column 4, all of 5 to 8, and 0.429 of
  // column 9.
  const double sx = static_cast<double>(src.width()) / dw, sy = static_cast<double>(src.height()) / dh;
  const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
  double sum = 0;
  // The loop starts at the pixel that holds the footprint's upper edge. The test against the
  // height is needed as well as the one against y1, since rounding can put the last footprint's
  // edge slightly past the picture.
  for (int j = static_cast<int>(y0); j < src.height() && j < y1; ++j) {
    const double h = std::min<double>(y1, j + 1) - std::max<double>(y0, j);
    for (int i = static_cast<int>(x0); i < src.width() && i < x1; ++i) {
      const double w = std::min<double>(x1, i + 1) - std::max<double>(x0, i);
      sum += w * h * Channel(src.Row(j)[i], c);
    }
  }
  // The weights add up to the footprint's area, sx * sy, so dividing by it turns the sum into a
  // mean.
  return sum / (sx * sy);
}

TEST(ScaleIntoLevel, ShrinksToTheAreaMeanOfEachFootprint) {
  struct Case {
    int sw, sh, dw, dh;
  } cases[] = {
      {256, 256, 128, 128}, {256, 256, 16, 16}, {100, 40, 50, 20}, {100, 40, 12, 5},
      {100, 40, 6, 2},      {16, 200, 1, 12},   {33, 17, 7, 3},    {5, 5, 1, 1},
  };
  // The sizes cover exact halving, larger whole ratios, fractional ratios such as 33 to 7, and a
  // ratio that differs between the two directions.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    BitmapBufferBase src(c.sw, c.sh, c.sw + 3, c.sh);
    FillPremultiplied(src, static_cast<uint32_t>(c.sw * 1000 + c.dw));
    BitmapBufferBase dst(c.dw, c.dh, c.dw + 2, c.dh + 1);
    // Gives the padding a known value of zero, which the checks after each row depend on.
    dst.Clear();
    ScaleIntoLevel(dst, src);
    int worst = 0;
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) {
        const Pixel p = dst.Row(y)[x];
        for (int ch = 0; ch < 4; ++ch) {
          const double want = AreaMean(src, c.dw, c.dh, x, y, ch);
          // Rounding the error up keeps the limit strict: an error of 0.5 counts as 1 and passes,
          // while 1.2 counts as 2 and fails.
          worst = std::max(worst, static_cast<int>(std::ceil(std::fabs(Channel(p, ch) - want))));
        }
        // Still premultiplied.
        EXPECT_LE(Channel(p, 1), Channel(p, 0));
        EXPECT_LE(Channel(p, 2), Channel(p, 0));
        EXPECT_LE(Channel(p, 3), Channel(p, 0));
      }
      // The padding stays as it was.
      EXPECT_EQ(dst.Row(y)[c.dw], 0u);
      EXPECT_EQ(dst.Row(y)[c.dw + 1], 0u);
    }
    EXPECT_LE(worst, 1);
  }
}

// The comparison is exact, both shrinking and growing: if the weights did not add up to one after
// rounding, a flat area would drift by a step.
TEST(ScaleIntoLevel, KeepsAFlatColourFlat) {
  struct Case {
    int sw, sh, dw, dh;
  } cases[] = {{64, 64, 32, 32}, {100, 40, 12, 5}, {3, 3, 8, 7}, {1, 1, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    BitmapBufferBase src(c.sw, c.sh);
    // The four channels all differ, so swapped channels would be noticed, and no colour exceeds
    // the alpha of 0x80, so the pixel is validly premultiplied.
    BitmapBufferBase::Fill(src, 0x80402010u);
    BitmapBufferBase dst(c.dw, c.dh);
    ScaleIntoLevel(dst, src);
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x)
        ASSERT_EQ(dst.Row(y)[x], 0x80402010u) << x << "," << y;
    }
  }
}

TEST(ScaleIntoLevel, GrowsBilinearlyBetweenPixelCentres) {
  // Two pixels, black and white, stretched to eight: the centres sit at
  // source x = (j + 0.5) / 4 - 0.5, clamped at the ends.
  BitmapBufferBase src(2, 1);
  src.Row(0)[0] = 0xFF000000u;
  src.Row(0)[1] = 0xFFFFFFFFu;
  BitmapBufferBase dst(8, 1);
  ScaleIntoLevel(dst, src);
  // For x = 2 the source position is 2.5 / 4 - 0.5 = 0.125, giving 0.125 * 255 = 31.9, or 32. For
  // x = 0 it is -0.375, which is clamped to the first pixel.
  const int want[8] = {0, 0, 32, 96, 159, 223, 255, 255};
  for (int x = 0; x < 8; ++x) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(Channel(dst.Row(0)[x], 1), want[x], 1);
    EXPECT_EQ(Channel(dst.Row(0)[x], 0), 255);
  }
}

// The chain shares the block sums of a level that halves the one above; it
// must give exactly what scaling the source into each level gives.
TEST(ScaleLevelsFromSource, GivesEachLevelWhatScalingTheSourceGives) {
  struct Case {
    int width, height;
  } cases[] = {{256, 256}, {64, 16}, {16, 200}, {100, 40}, {512, 32}, {33, 17}, {16, 16}};
  // Not every level halves the one above exactly: 33 x 17 goes to 16 x 8, and 16 x 200 reaches 2 x
  // 25 and then 1 x 12. Such levels cannot simply reuse block sums of two by two.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    BitmapBufferBase src(c.width, c.height, c.width + 1, c.height);
    FillPremultiplied(src, static_cast<uint32_t>(c.width * 7 + c.height));
    std::vector<std::unique_ptr<BitmapBufferBase>> chain, alone;
    std::vector<BitmapBufferBase*> levels;
    int w = c.width, h = c.height;
    for (int i = 0; i < 4; ++i) {
      w = std::max(w >> 1, 1);
      h = std::max(h >> 1, 1);
      chain.push_back(std::make_unique<BitmapBufferBase>(w, h, w + 1, h));
      chain.back()->Clear();
      // The list only borrows the buffers. They stay in place when the vector of owners grows,
      // because each is held by its own pointer.
      levels.push_back(chain.back().get());
      alone.push_back(std::make_unique<BitmapBufferBase>(w, h, w + 1, h));
      alone.back()->Clear();
      ScaleIntoLevel(*alone.back(), src);
    }
    ScaleLevelsFromSource(levels.data(), 4, src);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i + 1);
      for (int y = 0; y < chain[i]->height(); ++y) {
        // The <= takes in the padding column, so a write past the end of a row in one of the two
        // results is also found.
        for (int x = 0; x <= chain[i]->width(); ++x)
          ASSERT_EQ(chain[i]->Row(y)[x], alone[i]->Row(y)[x]) << x << "," << y;
      }
    }
  }
}

// Rows fed one at a time, at any pitch, shrink to the area mean of each
// footprint, as a decoder's rows must.
TEST(RowScaler, ShrinksRowsAsTheyArriveToTheAreaMean) {
  struct Case {
    int sw, sh, dw, dh;
  } cases[] = {{500, 375, 256, 192}, {7, 5, 3, 2}, {40, 6, 9, 5}, {5, 5, 5, 5}, {9, 1, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh);
    BitmapBufferBase source(c.sw, c.sh, c.sw + 3, c.sh);
    FillPremultiplied(source, 11);
    BitmapBufferBase streamed(c.dw, c.dh, c.dw + 5, c.dh + 1);
    RowScaler scaler(streamed, c.sw, c.sh);
    for (int y = 0; y < c.sh; ++y) {
      // The scaler must report done only after exactly as many rows as the source height it was
      // given, so this is checked before each row and once after the last.
      EXPECT_FALSE(scaler.done());
      scaler.AddRow(source.Row(y));
    }
    EXPECT_TRUE(scaler.done());
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
          ASSERT_NEAR(Channel(streamed.Row(y)[x], ch), AreaMean(source, c.dw, c.dh, x, y, ch), 1)
              << x << ", " << y << " channel " << ch;
        }
      }
    }
  }
}

// Transparent rows given by their count (a picture's empty canvas around a
// small frame) come out exactly as the same rows given one by one, whether
// the scaler shrinks, copies or grows.
TEST(RowScaler, TransparentRowsByCountScaleAsRowsOfZeros) {
  struct Case {
    int sw, sh, dw, dh, above, below;
  } cases[] = {{40, 30, 9, 7, 10, 12}, {9, 50, 2, 1, 20, 25}, {5, 8, 5, 8, 3, 2},
               {6, 4, 12, 9, 1, 2},    {7, 6, 3, 4, 6, 0},    {7, 6, 3, 4, 0, 5}};
  // The counts include a wholly transparent picture (6 of 6 rows) and one with nothing above. In
  // the 50 to 1 case both transparent runs share a single destination row with the 5 real rows, so
  // a count must be able to end in the middle of a footprint.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << ", "
                                    << c.above << " above, " << c.below << " below");
    BitmapBufferBase source(c.sw, c.sh);
    FillPremultiplied(source, 5);
    // Blanks the same rows in the source, so feeding all rows singly describes the same picture as
    // the counts do.
    for (int y = 0; y < c.sh; ++y) {
      if (y < c.above || y >= c.sh - c.below)
        std::fill_n(source.Row(y), c.sw, Pixel{0});
    }
    BitmapBufferBase each(c.dw, c.dh), counted(c.dw, c.dh);
    RowScaler by_row(each, c.sw, c.sh), by_count(counted, c.sw, c.sh);
    for (int y = 0; y < c.sh; ++y)
      by_row.AddRow(source.Row(y));
    by_count.AddTransparentRows(c.above);
    for (int y = c.above; y < c.sh - c.below; ++y)
      by_count.AddRow(source.Row(y));
    by_count.AddTransparentRows(c.below);
    // More than are left changes nothing.
    by_count.AddTransparentRows(3);
    ASSERT_TRUE(by_row.done());
    ASSERT_TRUE(by_count.done());
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x)
        ASSERT_EQ(counted.Row(y)[x], each.Row(y)[x]) << x << ", " << y;
    }
  }
}

TEST(RotateFlipInto, TurnsEachWayTheOrientationsNeed) {
  // A 3 x 2 source whose pixels are their own positions.
  BitmapBufferBase source(3, 2);
  // A value tells where the pixel came from: 12 is row 1, column 2.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      source.Row(y)[x] = static_cast<Pixel>(10 * y + x);
  struct Case {
    int orientation;
    RotateFlip code;
    int width;
    std::vector<Pixel> rows;  // the result, row by row
  } cases[] = {
      {1, RotateFlip::kNone, 3, {0, 1, 2, 10, 11, 12}},
      {2, RotateFlip::kFlipX, 3, {2, 1, 0, 12, 11, 10}},
      {3, RotateFlip::kRotate180, 3, {12, 11, 10, 2, 1, 0}},
      {4, RotateFlip::kRotate180FlipX, 3, {10, 11, 12, 0, 1, 2}},
      {5, RotateFlip::kRotate90FlipX, 2, {0, 10, 1, 11, 2, 12}},
      {6, RotateFlip::kRotate90, 2, {10, 0, 11, 1, 12, 2}},
      {7, RotateFlip::kRotate270FlipX, 2, {12, 2, 11, 1, 10, 0}},
      {8, RotateFlip::kRotate270, 2, {2, 12, 1, 11, 0, 10}},
  };
  // Orientation 6 turns clockwise: the left column read upwards, 10 then 0, becomes the first row.
  // Orientation 5 makes the same turn and then mirrors it, so its first row is 0, 10.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
    EXPECT_EQ(RotateFlipForOrientation(c.orientation), c.code);
    // The source is 3 wide and 2 high, so a result 2 wide means that the sides were exchanged.
    EXPECT_EQ(ExchangesSides(c.code), c.width == 2);
    const int height = static_cast<int>(c.rows.size()) / c.width;
    BitmapBufferBase turned(c.width, height, c.width + 2, height);
    RotateFlipInto(turned, source, c.code);
    std::vector<Pixel> got;
    for (int y = 0; y < height; ++y)
      got.insert(got.end(), turned.Row(y), turned.Row(y) + c.width);
    EXPECT_EQ(got, c.rows);
  }
  // Values just outside the range 1 to 8 must leave the picture unturned.
  EXPECT_EQ(RotateFlipForOrientation(0), RotateFlip::kNone);
  EXPECT_EQ(RotateFlipForOrientation(9), RotateFlip::kNone);
}

TEST(PremultiplyRow, ScalesColourByAlphaRounded) {
  // The four pixels are opaque, half transparent, fully transparent with leftover colour, and of
  // the lowest nonzero alpha. The row is changed in place; the last pixel's colours become 255 * 1
  // / 255 = 1.
  Pixel row[] = {0xFFFF8001u, 0x80FF8001u, 0x00FFFFFFu, 0x01FFFFFFu};
  PremultiplyRow(row, 4);
  EXPECT_EQ(row[0], 0xFFFF8001u);
  // 255 * 128 / 255 = 128, 128 * 128 / 255 = 64.25, 1 * 128 / 255 = 0.502.
  EXPECT_EQ(row[1], 0x80804001u);
  EXPECT_EQ(row[2], 0u);
  EXPECT_EQ(row[3], 0x01010101u);
}

}  // namespace
}  // namespace lumetra
