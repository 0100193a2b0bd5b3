#pragma once

// Comparing colours and rectangles that come out of float arithmetic one
// component at a time, within a few units in the last place. Color's own ==
// compares bytes; that is for the cases where the bits themselves matter.

#include <gtest/gtest.h>

namespace ovtest {

// |ColorT| has red, green, blue and alpha.
template <typename ColorT>
void ExpectColorFloatEq(const ColorT& got, const ColorT& want) {
  EXPECT_FLOAT_EQ(got.red, want.red) << "red";
  EXPECT_FLOAT_EQ(got.green, want.green) << "green";
  EXPECT_FLOAT_EQ(got.blue, want.blue) << "blue";
  EXPECT_FLOAT_EQ(got.alpha, want.alpha) << "alpha";
}

// |RectT| has x, y, width and height.
template <typename RectT>
void ExpectRectFloatEq(const RectT& got, const RectT& want) {
  EXPECT_FLOAT_EQ(got.x, want.x) << "x";
  EXPECT_FLOAT_EQ(got.y, want.y) << "y";
  EXPECT_FLOAT_EQ(got.width, want.width) << "width";
  EXPECT_FLOAT_EQ(got.height, want.height) << "height";
}

}  // namespace ovtest
