/*
 * Checks the defaults of a text style and how two styles merge. A style holds a value and a set
 * flag per property, and MergeTextStyles goes by the flags: the inner value if set, else the outer
 * one if set, else the default.
 */
#include "src/core/render/text_style.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/float_expect.h"

namespace orvella_layout {
namespace {

TEST(TextStyle, Defaults) {
  const TextStyle style;
  EXPECT_FALSE(style.family_set || style.bold_set || style.italic_set || style.underline_set ||
               style.hover_underline_set || style.clicked_underline_set ||
               style.line_through_set || style.size_set || style.color_set ||
               style.hover_color_set || style.clicked_color_set);
  EXPECT_FLOAT_EQ(style.size, 10);
  ovtest::ExpectColorFloatEq(style.color, lumetra::Color{1, 1, 1, 1});
  ovtest::ExpectColorFloatEq(style.hover_color, lumetra::Color{0, 0.5f, 1, 1});
  ovtest::ExpectColorFloatEq(style.clicked_color, lumetra::Color{1, 1, 1, 1});
}

TEST(TextStyle, MergeTakesInnerThenOuterThenDefault) {
  TextStyle inner;
  inner.bold_set = true;  // "not bold" is a value too
  inner.size_set = true;
  inner.size = 8;
  TextStyle outer;
  // The outer bold is set and true, so it would win if the merge tested the value of the inner
  // bold instead of its flag.
  outer.bold_set = outer.bold = true;
  outer.family_set = true;
  outer.family = "DejaVu Serif";
  outer.color_set = true;
  outer.color = {0, 0, 0, 1};
  outer.size = 99;  // not set: ignored

  const TextStyle merged = MergeTextStyles(inner, outer);
  EXPECT_TRUE(merged.bold_set);
  EXPECT_FALSE(merged.bold);
  EXPECT_TRUE(merged.size_set);
  EXPECT_FLOAT_EQ(merged.size, 8);
  EXPECT_TRUE(merged.family_set);
  EXPECT_EQ(merged.family, "DejaVu Serif");
  EXPECT_TRUE(merged.color_set);
  ovtest::ExpectColorFloatEq(merged.color, lumetra::Color{0, 0, 0, 1});
  EXPECT_FALSE(merged.italic_set);
  EXPECT_FALSE(merged.hover_color_set);

  const TextStyle from_unset = MergeTextStyles(TextStyle{}, outer);
  EXPECT_FLOAT_EQ(from_unset.size, 10);  // the default, not the unset 99
  // The result stays unset, so a later merge with it as the inner style can still supply a size.
  EXPECT_FALSE(from_unset.size_set);
}

}  // namespace
}  // namespace orvella_layout
