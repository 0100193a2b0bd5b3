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
  ExpectRect(LmRect::Union(LmRect{0, 0, 10, 10}, LmRect{-5, 2, 3, 3}), -5, 0, 15, 10);
}

TEST(LmRect, IntersectKeepsTouchingEdgesAndZeroesDisjoint) {
  ExpectRect(LmRect::Intersect(LmRect{0, 0, 10, 10}, LmRect{10, 0, 5, 5}), 10, 0, 0, 5);
  ExpectRect(LmRect::Intersect(LmRect{0, 0, 10, 10}, LmRect{11, 0, 5, 5}), 0, 0, 0, 0);
  ExpectRect(LmRect::Intersect(LmRect{0, 0, 100, 100}, LmRect{50, 50, 100, 100}), 50, 50, 50, 50);
}

}  // namespace
}  // namespace lumetra
