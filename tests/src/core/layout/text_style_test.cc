/*
 * Checks how text style settings are read from a node's properties and how two partial styles
 * combine. A style pairs a value with a flag saying whether it was set, so the tests look at both.
 * ReadTextStyle writes over the style it is given, while MergeTextStyles builds a new one from an
 * inner and an outer style. The nodes get their properties by hand and are never measured.
 */
#include "src/core/layout/text_style.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/core/layout/node.h"
#include "tests/support/float_expect.h"

namespace orvella_layout {
namespace {

class PlainNode : public Node {
 public:
  void Measure(LayoutContext&, const LayoutConstraints&, MeasureResult&) const override {}
};

TEST(TextStyle, Defaults) {
  const TextStyle style;
  // A flag set by default would let an untouched inner style hide the outer style's value in a
  // merge.
  EXPECT_FALSE(style.family_set || style.bold_set || style.italic_set || style.underline_set ||
               style.hover_underline_set || style.clicked_underline_set ||
               style.line_through_set || style.size_set || style.color_set ||
               style.hover_color_set || style.clicked_color_set);
  EXPECT_FLOAT_EQ(style.size, 10);
  ovtest::ExpectColorFloatEq(style.color, lumetra::Color{1, 1, 1, 1});
  ovtest::ExpectColorFloatEq(style.hover_color, lumetra::Color{0, 0.5f, 1, 1});
  ovtest::ExpectColorFloatEq(style.clicked_color, lumetra::Color{1, 1, 1, 1});
}

TEST(TextStyle, ReadTextStyle) {
  struct Case {
    const char* name;
    const char* value;
    TextStyle want;  // over a default style
  };
  // Edits a fresh default style, so a case spells out just the fields that should differ from the
  // defaults.
  auto with = [](auto edit) {
    TextStyle s;
    edit(s);
    return s;
  };
  // Values that can't be used, such as an empty family or the size "big", expect the flag to stay
  // false as well. Size "0" is a real value and sets the flag. "12pt" gives 16 because a point is
  // 1/72 inch and a pixel 1/96: 12 * 96 / 72 = 16.
  const Case cases[] = {
      {"font-family", "DejaVu Sans",
       with([](TextStyle& s) { s.family_set = true, s.family = "DejaVu Sans"; })},
      {"font-family", "", TextStyle{}},
      {"font-weight", "bold", with([](TextStyle& s) { s.bold_set = s.bold = true; })},
      // Any other weight sets "not bold", so it clears an outer bold.
      {"font-weight", "normal", with([](TextStyle& s) { s.bold_set = true; })},
      {"font-weight", "700", with([](TextStyle& s) { s.bold_set = true; })},
      {"font-style", "oblique italic", with([](TextStyle& s) { s.italic_set = s.italic = true; })},
      {"font-style", "normal", TextStyle{}},
      {"text-decoration", "underline line-through", with([](TextStyle& s) {
         s.underline_set = s.underline = true;
         s.line_through_set = s.line_through = true;
       })},
      {"text-decoration", "none", TextStyle{}},
      {"-ov-text-decoration-hover", "underline",
       with([](TextStyle& s) { s.hover_underline_set = s.hover_underline = true; })},
      {"-ov-text-decoration-clicked", "underline",
       with([](TextStyle& s) { s.clicked_underline_set = s.clicked_underline = true; })},
      {"font-size", "12pt", with([](TextStyle& s) { s.size_set = true, s.size = 16; })},
      {"font-size", "0", with([](TextStyle& s) { s.size_set = true, s.size = 0; })},
      {"font-size", "-1", TextStyle{}},  // the parser's "no length"
      {"font-size", "big", TextStyle{}},
      {"color", "#f00", with([](TextStyle& s) { s.color_set = true, s.color = {1, 0, 0, 1}; })},
      {"color", "red", TextStyle{}},
      {"-ov-color-hover", "#00f",
       with([](TextStyle& s) { s.hover_color_set = true, s.hover_color = {0, 0, 1, 1}; })},
      {"-ov-color-clicked", "#0f0",
       with([](TextStyle& s) { s.clicked_color_set = true, s.clicked_color = {0, 1, 0, 1}; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.value);
    // Node and style are new for each case, so no property of an earlier case can leak into this
    // one.
    PlainNode node;
    node.SetProperty(c.name, c.value);
    TextStyle style;
    ReadTextStyle(node, style);
    EXPECT_EQ(style, c.want);
  }
}

TEST(TextStyle, ReadTextStyleInheritsAndOverlays) {
  PlainNode parent;
  parent.SetProperty("font-size", "14");
  parent.SetProperty("color", "#0f0");
  // The child has no size or color of its own, so both must come from the parent. The parent owns
  // the child, and the raw pointer is good while the parent lives.
  PlainNode* child = parent.AddChild(std::make_unique<PlainNode>());
  child->SetProperty("font-weight", "bold");

  TextStyle style;
  style.italic_set = style.italic = true;  // kept: the node says nothing of it
  // A size that is already set doesn't shield itself: the 14 inherited from the parent replaces
  // this 30.
  style.size_set = true;
  style.size = 30;
  ReadTextStyle(*child, style);
  EXPECT_TRUE(style.italic);
  EXPECT_TRUE(style.bold);
  EXPECT_FLOAT_EQ(style.size, 14);
  ovtest::ExpectColorFloatEq(style.color, lumetra::Color{0, 1, 0, 1});
}

TEST(TextStyle, MergeTakesInnerThenOuterThenDefault) {
  TextStyle inner;
  inner.bold_set = true;  // "not bold" is a value too
  inner.size_set = true;
  inner.size = 8;
  TextStyle outer;
  outer.bold_set = outer.bold = true;
  outer.family_set = true;
  outer.family = "DejaVu Serif";
  outer.color_set = true;
  outer.color = {0, 0, 0, 1};
  outer.size = 99;  // not set: ignored

  // Each field is chosen by its own flag. Bold comes from the inner style although the outer one
  // is true; family and color come from the outer style because the inner one leaves them unset.
  const TextStyle merged = MergeTextStyles(inner, outer);
  EXPECT_TRUE(merged.bold_set);
  EXPECT_FALSE(merged.bold);
  EXPECT_TRUE(merged.size_set);
  EXPECT_FLOAT_EQ(merged.size, 8);
  EXPECT_TRUE(merged.family_set);
  EXPECT_EQ(merged.family, "DejaVu Serif");
  EXPECT_TRUE(merged.color_set);
  ovtest::ExpectColorFloatEq(merged.color, lumetra::Color{0, 0, 0, 1});
  // What neither style sets stays unset in the result too, so a default is not mistaken for a
  // choice.
  EXPECT_FALSE(merged.italic_set);
  EXPECT_FALSE(merged.hover_color_set);

  const TextStyle from_unset = MergeTextStyles(TextStyle{}, outer);
  EXPECT_FLOAT_EQ(from_unset.size, 10);  // the default, not the unset 99
  EXPECT_FALSE(from_unset.size_set);
}

}  // namespace
}  // namespace orvella_layout
