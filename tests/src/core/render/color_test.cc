/*
 * Checks three things about colours: strict parsing of "#RRGGBB" text, the parsing of a single
 * two-digit component, and equality. Text of the wrong shape comes back as opaque white, while
 * text of the right shape with bad digits still parses, those digits counting as 0.
 */
#include "src/core/render/color.h"

#include <gtest/gtest.h>

#include <string>

namespace lumetra {
namespace {

TEST(Color, ParseHexColor) {
  struct Case {
    std::u16string text;
    float r, g, b;
  } cases[] = {
      {u"#FF8000", 1, 0.50196f, 0},
      {u"#ff8000", 1, 0.50196f, 0},
      {u"FF8000", 1, 1, 1},    // no hash
      {u"#FFF", 1, 1, 1},      // too short
      {u"", 1, 1, 1},
      {u"#FF80001", 1, 1, 1},  // too long
      {u"#GG0000", 0, 0, 0},   // invalid digits count as 0
      {u"#0a1B2c", 10 / 255.f, 27 / 255.f, 44 / 255.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    Color col = ParseHexColor(c.text);
    EXPECT_NEAR(col.red, c.r, 1e-5);
    EXPECT_NEAR(col.green, c.g, 1e-5);
    EXPECT_NEAR(col.blue, c.b, 1e-5);
    EXPECT_EQ(col.alpha, 1);
  }
}

TEST(Color, ParseHexColorComponentWithAndWithoutHash) {
  EXPECT_NEAR(ParseHexColorComponent(u"#80", true), 0.50196f, 1e-5);
  EXPECT_EQ(ParseHexColorComponent(u"80", true), 0);
  EXPECT_NEAR(ParseHexColorComponent(u"80", false), 0.50196f, 1e-5);
  EXPECT_EQ(ParseHexColorComponent(u"#80", false), 0);
  EXPECT_EQ(ParseHexColorComponent(u"x80", true), 0);
  // Each component is its byte times 0.003921569, about 1/255: 0x80 is 128 and gives 0.50196, FF
  // gives 1.
  EXPECT_FLOAT_EQ(ParseHexColorComponent(u"FF", false), 255 * 0.003921569f);
}

TEST(Color, EqualityIsBytewise) {
  Color a{0, 0, 0, 1};
  Color b{-0.0f, 0, 0, 1};
  EXPECT_EQ(a, (Color{0, 0, 0, 1}));
  EXPECT_NE(a, b);  // 0.0 and -0.0 differ
  Color c;
  c.set_red(0.25f);
  c.set_green(0.5f);
  c.set_blue(0.75f);
  // Alpha was not set above, so this also pins the default alpha at 0, where parsed colours have
  // 1.
  EXPECT_EQ(c, (Color{0.25f, 0.5f, 0.75f, 0}));
}

}  // namespace
}  // namespace lumetra
