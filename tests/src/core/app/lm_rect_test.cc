/*
 * Fixes the edge rules of the float rectangle: when it counts as empty, how union and intersection
 * treat empty or touching operands, and how a size is scaled into a rectangle. Union is not
 * symmetric, since an empty first operand is ignored while an empty second one still contributes
 * its origin.
 */
#include "src/core/app/lm_rect.h"

#include <gtest/gtest.h>

namespace lumetra {
namespace {

void ExpectRect(const LmRect& r, float x, float y, float w, float h) {
  EXPECT_FLOAT_EQ(r.x, x);
  EXPECT_FLOAT_EQ(r.y, y);
  EXPECT_FLOAT_EQ(r.width, w);
  EXPECT_FLOAT_EQ(r.height, h);
}

TEST(LmRect, EmptyBelowOneEpsilonAndForNegativeSizes) {
  // The bound is the float epsilon, about 1.19e-7. A side equal to it is not empty, while 1e-7 is
  // just below and is.
  struct Case {
    LmRect r;
    bool empty;
  } cases[] = {
      {{0, 0, 1, 1}, false},
      {{0, 0, 0, 5}, true},
      {{0, 0, 5, 1e-7f}, true},
      {{0, 0, 1.1920929e-7f, 1.1920929e-7f}, false},
      {{0, 0, -3, 4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r.width << "x" << c.r.height);
    EXPECT_EQ(c.r.IsEmpty(), c.empty);
  }
}

TEST(LmRect, UnionOfEmptyFirstReturnsSecondExactly) {
  LmRect empty_b{20, 20, 0, 0};
  LmRect u = LmRect::Union(LmRect{5, 5, 0, 3}, empty_b);
  EXPECT_EQ(u, empty_b);
  ExpectRect(LmRect::Union(LmRect{}, LmRect{3, 4, 5, 6}), 3, 4, 5, 6);
}

TEST(LmRect, UnionTakesInTheOriginOfAnEmptySecond) {
  ExpectRect(LmRect::Union(LmRect{0, 0, 10, 10}, LmRect{20, 20, 0, 0}), 0, 0, 20, 20);
  // Left is min(0, -5) = -5 and right is max(10, -2) = 10, hence the width of 15.
  ExpectRect(LmRect::Union(LmRect{0, 0, 10, 10}, LmRect{-5, 2, 3, 3}), -5, 0, 15, 10);
}

TEST(LmRect, IntersectKeepsTouchingEdgesAndZeroesDisjoint) {
  // Touching at x = 10 keeps the position and the height of 5 with zero width; a gap of one resets
  // all four fields.
  ExpectRect(LmRect::Intersect(LmRect{0, 0, 10, 10}, LmRect{10, 0, 5, 5}), 10, 0, 0, 5);
  ExpectRect(LmRect::Intersect(LmRect{0, 0, 10, 10}, LmRect{11, 0, 5, 5}), 0, 0, 0, 0);
  ExpectRect(LmRect::Intersect(LmRect{0, 0, 100, 100}, LmRect{50, 50, 100, 100}), 50, 50, 50, 50);
}

TEST(FitSizeInRect, ScalesIntoTheRectangleAndCentres) {
  // The smaller of the two ratios is used. For 100 x 50 in 400 x 400 that is min(4, 8) = 4, giving
  // 400 x 200, and half of the 200 left over puts y at 100.
  struct Case {
    float w, h;
    LmRect rect;
    LmRect fitted;
  } cases[] = {
      {100, 50, {0, 0, 400, 400}, {0, 100, 400, 200}},
      {400, 800, {10, 20, 100, 100}, {35, 20, 50, 100}},
      // A zero width takes the factor from the height alone.
      {0, 50, {0, 0, 400, 400}, {200, 0, 0, 400}},
      // Nothing to scale: a zero-size rectangle at the centre.
      {0, 0, {0, 0, 400, 300}, {200, 150, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const LmRect r = FitSizeInRect(c.w, c.h, c.rect);
    EXPECT_FLOAT_EQ(r.x, c.fitted.x);
    EXPECT_FLOAT_EQ(r.y, c.fitted.y);
    EXPECT_FLOAT_EQ(r.width, c.fitted.width);
    EXPECT_FLOAT_EQ(r.height, c.fitted.height);
  }
}

}  // namespace
}  // namespace lumetra
