/*
 * Checks how property text turns into lengths, numbers, percentages, keywords, colors, borders,
 * line heights and text styles. Most tests walk a table of inputs and expected results, with
 * SCOPED_TRACE naming the row at fault. The parser tests pass strings to free functions; the
 * reader tests put properties on PlainNode objects, some with a parent, and read them back through
 * ReadTextStyle, ReadBorder or ReadLineHeight. What a failed call leaves in its outputs is
 * compared too, so those start at marker values. One test feeds random text, and the last one
 * switches the numeric locale of the whole process, which CommaDecimalLocale puts back.
 */
#include "src/core/layout/style_values.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "src/core/layout/node.h"
#include "src/core/render/text_style.h"
#include "tests/support/float_expect.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"

namespace orvella_layout {
namespace {

// It is finite as well, so the random-text test can accept a returned default as a finite answer.
constexpr float kDefault = -7.5f;  // a default no case parses to

// A node of the document model that measures nothing, to hold properties.
class PlainNode : public Node {
 public:
  // Leaves the result untouched, since the tests with this node only set and read properties and
  // run no layout.
  void Measure(LayoutContext&, const LayoutConstraints&, MeasureResult&) const override {}
};

// A bare number and px count as they are, pt is multiplied by 4/3 and em by a fixed 16, so 9pt
// gives 12 and 2em gives 32. The unit must be lower case and follow the number directly, with
// nothing after it. Forms that strtod would take, such as inf, nan and 0x10, must give the
// default.
TEST(StyleValues, ParseLength) {
  struct Case {
    const char* text;
    float want;
  } cases[] = {
      {"12", 12},
      {"12px", 12},
      {"9pt", 9 * 1.3333334f},
      {"2em", 32},
      {"1.5pt", 1.5f * 1.3333334f},
      {" 12", 12},  // leading white space is skipped
      {"+3px", 3},
      {".5", 0.5f},
      {"5.", 5},
      {"1e2px", 100},
      {"-1", -1},  // indistinguishable from a caller's -1 default
      {"-1px", -1},
      {"1e-50", 0},  // an underflow is zero, not a failure
      {"12 px", kDefault},
      {"12PX", kDefault},
      {"12Px", kDefault},
      {"12%", kDefault},
      {"1em2", kDefault},
      {"12 ", kDefault},
      {"1e", kDefault},
      {"px", kDefault},
      {"", kDefault},
      {"DEFAULT-VALUE-TOKEN", kDefault},
      {"1,5", kDefault},
      {"1.5.5", kDefault},
      {"--1", kDefault},
      {"+-1", kDefault},
      {"inf", kDefault},
      {"-inf", kDefault},
      {"infinity", kDefault},
      {"nan", kDefault},
      {"NaN", kDefault},
      {"0x10", kDefault},
      {"0x1p4", kDefault},
      {"1e39", kDefault},    // too large for a float
      {"3e38em", kDefault},  // fits, but not once times 16
      {"1e999999999999999999999", kDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Allows a few units in the last place, because products such as 9 * 1.3333334f are rounded. A
    // NaN result would fail, as it equals nothing.
    EXPECT_FLOAT_EQ(ParseLength(c.text, kDefault), c.want);
  }
}

// Unlike a length, a number takes no unit. 1e308 fits a double but not a float, so it has to give
// the default just like 1e39.
TEST(StyleValues, ParseNumber) {
  struct Case {
    const char* text;
    float want;
  } cases[] = {
      {"0.5", 0.5f},       {" 0.5", 0.5f},      {"-0.25", -0.25f},   {"1.5e-3", 0.0015f},
      {"7", 7},            {"0.5 ", kDefault},  {"0.5px", kDefault}, {"", kDefault},
      {"1e39", kDefault},  {"1e308", kDefault}, {"nan", kDefault},   {"INF", kDefault},
      {"0x1A", kDefault},  {"DEFAULT-VALUE-TOKEN", kDefault},        {"1,5", kDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(ParseNumber(c.text, kDefault), c.want);
  }
}

// Zero is the answer to every failure, so a caller cannot tell a bad text from a real 0. The
// usable range is one short at both ends: 2147483646 is read, 2147483647 gives 0.
TEST(StyleValues, ParseIntegerSaturatesToZero) {
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {
      {"7", 7},
      {" 7", 7},
      {"-3", -3},
      {"+3", 3},
      {"007", 7},
      {"2147483646", 2147483646},
      {"-2147483647", -2147483647},
      // A saturating conversion gives its limits for overflows, so the limits
      // themselves read as overflow.
      {"2147483647", 0},
      {"-2147483648", 0},
      {"2147483648", 0},
      {"99999999999999999999999", 0},
      {"7x", 0},
      {"7 ", 0},
      {"1.5", 0},
      {"0x10", 0},
      {"inf", 0},
      {"-", 0},
      {"", 0},
      {"DEFAULT-VALUE-TOKEN", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInteger(c.text), c.want);
  }
}

// The result is a fraction, 12.5% becoming 0.125, and -1 stands for an unreadable text. The
// percent sign is required, once and right after the number. Negative percentages are read, so a
// test for "below zero" would not single out failures.
TEST(StyleValues, ParsePercent) {
  struct Case {
    const char* text;
    float want;
  } cases[] = {
      {"50%", 0.5f}, {"12.5%", 0.125f}, {"-20%", -0.2f}, {"50", -1},   {"50 %", -1},
      {"%", -1},     {"50%%", -1},      {"inf%", -1},    {"", -1},     {"DEFAULT-VALUE-TOKEN", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(ParsePercent(c.text), c.want);
  }
}

// The three keyword parsers are case-sensitive. Unknown words give kAlignStart and kTextAlignLeft,
// while ParseScaleMode hands back the caller's default. Alignment has synonyms for both axes, such
// as left and top for start. One of them, middle, is unknown to ParseTextAlign and so gives left
// there.
TEST(StyleValues, ParseKeywords) {
  struct AlignCase {
    const char* text;
    Alignment want;
  } aligns[] = {
      {"start", kAlignStart},    {"left", kAlignStart},      {"top", kAlignStart},
      {"center", kAlignCenter},  {"middle", kAlignCenter},   {"end", kAlignEnd},
      {"right", kAlignEnd},      {"bottom", kAlignEnd},      {"stretch", kAlignStretch},
      {"-ov-no-padding", kAlignNoPadding},                   {"Center", kAlignStart},
      {"", kAlignStart},         {"DEFAULT-VALUE-TOKEN", kAlignStart},
  };
  for (const AlignCase& c : aligns) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseAlignment(c.text), c.want);
  }
  struct TextAlignCase {
    const char* text;
    TextAlign want;
  } text_aligns[] = {
      {"left", kTextAlignLeft},       {"center", kTextAlignCenter}, {"right", kTextAlignRight},
      {"justify", kTextAlignJustify}, {"middle", kTextAlignLeft},   {"RIGHT", kTextAlignLeft},
  };
  for (const TextAlignCase& c : text_aligns) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseTextAlign(c.text), c.want);
  }
  // The bare word stretch is a miss here, although ParseAlignment knows it.
  struct ScaleCase {
    const char* text;
    ScaleMode want;
  } scales[] = {
      {"none", kScaleNone},         {"scale-both", kScaleBoth},  {"scale-down", kScaleDown},
      {"scale-up", kScaleUp},       {"stretch-both", kStretchBoth},
      {"stretch-x", kStretchX},     {"stretch-y", kStretchY},    {"stretch", kStretchY},
      {"Scale-Both", kStretchY},    {"DEFAULT-VALUE-TOKEN", kStretchY},
  };
  for (const ScaleCase& c : scales) {
    SCOPED_TRACE(c.text);
    // kStretchY as the default, so a miss is told from a hit on the default.
    EXPECT_EQ(ParseScaleMode(c.text, kStretchY), c.want);
  }
}

// Takes a # with three or six hex digits of either case. A single digit is divided by 15 and a
// pair by 255, so the 1 of #1a2 becomes 1/15, the same as 0x11/255. A wrong length is refused
// before any channel is written, but a bad digit is only met on the way and leaves the color half
// changed.
TEST(StyleValues, ParseColor) {
  // No good row expects 0.25 in a channel, so a channel that was not written shows up.
  const lumetra::Color kUntouched{0.25f, 0.25f, 0.25f, 0.5f};
  struct Case {
    const char* text;
    bool ok;
    lumetra::Color want;  // alpha is never written
  } cases[] = {
      {"#fff", true, {1, 1, 1, 0.5f}},
      {"#FfFfFf", true, {1, 1, 1, 0.5f}},
      {"#f00", true, {1, 0, 0, 0.5f}},
      {"#808080", true, {128 / 255.f, 128 / 255.f, 128 / 255.f, 0.5f}},
      {"#1a2", true, {1 / 15.f, 10 / 15.f, 2 / 15.f, 0.5f}},
      {"#ff000", false, kUntouched},  // six characters
      {"#ffff", false, kUntouched},
      {"#ffffffff", false, kUntouched},  // no alpha digits
      {"fff", false, kUntouched},
      {"red", false, kUntouched},
      {"", false, kUntouched},
      {"DEFAULT-VALUE-TOKEN", false, kUntouched},
      // A bad digit stops the parse after the channels before it.
      {"#f0z", false, {1, 0, 0.25f, 0.5f}},
      {"#12345g", false, {0x12 / 255.f, 0x34 / 255.f, 0.25f, 0.5f}},
      {"#g00", false, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each row needs a fresh copy, because a failed parse may have changed some channels.
    lumetra::Color color = kUntouched;
    EXPECT_EQ(ParseColor(c.text, color), c.ok);
    ovtest::ExpectColorFloatEq(color, c.want);
  }
}

// The form is a width, the word solid and a color, with single spaces between. The width is stored
// before the style and the color are looked at, so "2px dashed #f00" fails and still leaves 2. An
// unreadable or negative width leaves -1. Two spaces in a row make the style between them empty,
// which is not solid.
TEST(StyleValues, ParseBorderShorthand) {
  struct Case {
    const char* text;
    bool ok;
    float width;  // as left behind, also on failure
    lumetra::Color color;
  } cases[] = {
      {"2px solid #f00", true, 2, {1, 0, 0, 1}},
      {"2pt solid #000", true, 2 * 1.3333334f, {0, 0, 0, 1}},
      {"2 solid #0f0", true, 2, {0, 1, 0, 1}},
      {"2px solid red", false, 2, {1, 1, 1, 1}},
      {"2px  solid #f00", false, 2, {1, 1, 1, 1}},  // two spaces
      {"2px dashed #f00", false, 2, {1, 1, 1, 1}},
      {"2px solid ", false, 2, {1, 1, 1, 1}},
      {"2px solid", false, 99, {1, 1, 1, 1}},  // no second space: nothing read
      {"solid #f00", false, 99, {1, 1, 1, 1}},
      {"thick solid #f00", false, -1, {1, 1, 1, 1}},
      {"-1px solid #f00", false, -1, {1, 1, 1, 1}},
      {"", false, 99, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No row's text holds 99 or white, so these values mark outputs that were not written.
    float width = 99;
    lumetra::Color color{1, 1, 1, 1};
    EXPECT_EQ(ParseBorderShorthand(c.text, width, color), c.ok);
    EXPECT_FLOAT_EQ(width, c.width);
    ovtest::ExpectColorFloatEq(color, c.color);
  }
}

// Each row sets a single property and compares the whole style, so a change to an unrelated field
// fails too. The _set flags tell a stated value from a default one: font-size 0 sets size_set
// although the size is zero. While font-weight normal states "not bold", font-style normal and
// text-decoration none leave the default style as it was.
TEST(TextStyle, ReadTextStyle) {
  struct Case {
    const char* name;
    const char* value;
    TextStyle want;  // over a default style
  };
  // Makes the expected style from a default one by changing only the fields the lambda names. A
  // plain TextStyle{} in the table means that the property had no effect.
  auto with = [](auto edit) {
    TextStyle s;
    edit(s);
    return s;
  };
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
    // Several rows share a property name, so the trace needs the value as well.
    SCOPED_TRACE(std::string(c.name) + ": " + c.value);
    // A new node for each row keeps properties of earlier rows out of the result.
    PlainNode node;
    node.SetProperty(c.name, c.value);
    TextStyle style;
    ReadTextStyle(node, style);
    EXPECT_EQ(style, c.want);
  }
}

// Size and color are found on the parent, the weight on the child. A value that is found replaces
// what the style held, so 30 becomes 14; a property found on neither node leaves its field alone.
TEST(TextStyle, ReadTextStyleInheritsAndOverlays) {
  PlainNode parent;
  parent.SetProperty("font-size", "14");
  parent.SetProperty("color", "#0f0");
  // The parent owns the child from here on; the plain pointer is good only while the parent lives.
  PlainNode* child = parent.AddChild(std::make_unique<PlainNode>());
  child->SetProperty("font-weight", "bold");

  TextStyle style;
  style.italic_set = style.italic = true;  // kept: the node says nothing of it
  style.size_set = true;
  style.size = 30;
  ReadTextStyle(*child, style);
  EXPECT_TRUE(style.italic);
  EXPECT_TRUE(style.bold);
  EXPECT_FLOAT_EQ(style.size, 14);
  ovtest::ExpectColorFloatEq(style.color, lumetra::Color{0, 1, 0, 1});
}

// The shorthand is tried first, and the separate properties count when it fails. A missing width
// becomes 1 and a missing color black, as long as the other one is set. An unreadable width also
// becomes 1, but an unreadable color makes the call fail after the width has been stored. In the
// fallback row, 4 has to replace the 3 of the bad shorthand.
TEST(StyleValues, ReadBorderFromTheNodesOwnProperties) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> props;
    bool ok;
    float width;
    lumetra::Color color;
  } cases[] = {
      {"shorthand", {{"border", "3px solid #00f"}}, true, 3, {0, 0, 1, 1}},
      {"colour only", {{"border-color", "#f00"}}, true, 1, {1, 0, 0, 1}},
      {"width only", {{"border-width", "3"}}, true, 3, {0, 0, 0, 1}},
      {"bad shorthand falls back",
       {{"border", "3px dotted #00f"}, {"border-width", "4"}, {"border-color", "#0f0"}},
       true,
       4,
       {0, 1, 0, 1}},
      {"unreadable width is one", {{"border-width", "x"}, {"border-color", "#0f0"}}, true, 1,
       {0, 1, 0, 1}},
      {"unreadable colour", {{"border-width", "2"}, {"border-color", "green"}}, false, 2,
       {1, 1, 1, 1}},
      {"none", {}, false, 99, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainNode node;
    for (const auto& [name, value] : c.props)
      node.SetProperty(name, value);
    float width = 99;
    lumetra::Color color{1, 1, 1, 1};
    EXPECT_EQ(ReadBorder(node, width, color), c.ok);
    EXPECT_FLOAT_EQ(width, c.width);
    ovtest::ExpectColorFloatEq(color, c.color);
  }
}

// Unlike ReadTextStyle and ReadLineHeight, ReadBorder asks the node alone; otherwise a border on a
// parent would be repeated around its children.
TEST(StyleValues, ReadBorderDoesNotInherit) {
  PlainNode parent;
  parent.SetProperty("border", "2px solid #f00");
  PlainNode* child = parent.AddChild(std::make_unique<PlainNode>());
  float width = 0;
  lumetra::Color color;
  EXPECT_FALSE(ReadBorder(*child, width, color));
}

// A percentage is taken of the font size in the given style, but em keeps the fixed 16 of
// ParseLength, so 2em is 32 and not 20.
TEST(StyleValues, ReadLineHeight) {
  struct Case {
    const char* value;  // null: not set
    float want;
  } cases[] = {
      {"150%", 15},  // of the font size 10
      {"1.5", 1.5f},  // a plain number is a length, not a factor
      {"20px", 20},
      {"2em", 32},
      {"abc", kDefault},
      {"", kDefault},
      {"DEFAULT-VALUE-TOKEN", kDefault},
      {nullptr, kDefault},
  };
  TextStyle style;
  // Differs from 16, so that a percentage of the font size cannot be mistaken for one of the em
  // size.
  style.size = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    PlainNode node;
    // An absent property and an empty one are separate cases, so the null row must leave the node
    // without it.
    if (c.value)
      node.SetProperty("line-height", c.value);
    EXPECT_FLOAT_EQ(ReadLineHeight(node, style, kDefault), c.want);
  }
}

// The percentage is worked out against the size in the style passed in, not one belonging to the
// parent: 200% of 12 is 24.
TEST(StyleValues, ReadLineHeightInherits) {
  PlainNode parent;
  parent.SetProperty("line-height", "200%");
  PlainNode* child = parent.AddChild(std::make_unique<PlainNode>());
  TextStyle style;
  style.size = 12;
  EXPECT_FLOAT_EQ(ReadLineHeight(*child, style, kDefault), 24);
}

// Texts from outside: whatever they hold, the parsers answer a finite value
// or their default.
TEST(StyleValues, ArbitraryTextsGiveFiniteValues) {
  // Holds the letters of inf, nan, px and hex numbers, so near misses come up often. The last two
  // bytes form one UTF-8 character but are drawn singly, so texts with broken UTF-8 occur too.
  const std::string alphabet = "0123456789.eE+-x px%#afAFnNiI \t\xC3\xA9";
  // The standard fixes the sequence of mt19937 but not that of the distributions, so a fixed seed
  // with a plain remainder gives the same texts everywhere and a failure can be repeated.
  std::mt19937 random(2008);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Gives 0 to 11 bytes, so the empty text is among them.
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i)
      text += alphabet[random() % alphabet.size()];
    SCOPED_TRACE(text);
    const float length_value = ParseLength(text, kDefault);
    const float number = ParseNumber(text, kDefault);
    const float percent = ParsePercent(text);
    // ASSERT ends the test at the first bad text instead of reporting up to 20000 of them.
    ASSERT_TRUE(std::isfinite(length_value));
    ASSERT_TRUE(std::isfinite(number));
    ASSERT_TRUE(std::isfinite(percent));
    // Any integer is a valid answer, so the call only has to return.
    ParseInteger(text);
    lumetra::Color color{0, 0, 0, 1};
    // After a failure the color may be partly written, so its range is checked on success only.
    if (ParseColor(text, color)) {
      ASSERT_GE(color.red, 0);
      ASSERT_LE(color.red, 1);
    }
    float width = 0;
    // The width can be written even when the call fails, so it is checked whatever the result.
    ParseBorderShorthand(text, width, color);
    ASSERT_TRUE(std::isfinite(width));
  }
}

// A locale whose decimal point is a comma, for this process's LC_NUMERIC,
// restored to "C" at the end of the scope. An installed one when there is
// one, else one compiled with localedef into a temporary folder.
class CommaDecimalLocale {
 public:
  // Failure is not reported from here: active() stays false and the test skips itself.
  CommaDecimalLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
      // Use also turns down a locale that is installed but has another decimal point, and the loop
      // goes on.
      if (Use(name))
        return;
    }
    const char* localedef = "/usr/bin/localedef";
    if (!std::filesystem::exists(localedef))
      return;
    const std::filesystem::path source = folder_.path() / "comma.src";
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before localedef reads it.
    std::ofstream(source) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                             "grouping 3;3\nEND LC_NUMERIC\n";
    // Other categories are missing on purpose; localedef warns and, with -c,
    // still writes the locale.
    ovtest::RunProgram({localedef, "-c", "-i", source.string(), "-f", "UTF-8",
                        (folder_.path() / "xx_XX.UTF-8").string()});
    // setlocale searches LOCPATH, so it must be set before the call to Use below.
    setenv("LOCPATH", folder_.path().c_str(), 1);
    set_locpath_ = true;
    // The result can be dropped, as active_ holds it. If localedef failed, this fails too.
    Use("xx_XX.UTF-8");
  }
  // The body runs before folder_ is destroyed, so the locale is no longer in use when its folder
  // goes.
  ~CommaDecimalLocale() {
    std::setlocale(LC_NUMERIC, "C");
    if (set_locpath_)
      unsetenv("LOCPATH");
  }
  bool active() const { return active_; }

 private:
  // A locale without a decimal comma stays in force after a false result, until the next try or
  // the destructor replaces it.
  bool Use(const char* name) {
    if (!std::setlocale(LC_NUMERIC, name))
      return false;
    active_ = std::localeconv()->decimal_point[0] == ',';
    return active_;
  }

  ovtest::TempDir folder_;
  bool set_locpath_ = false;
  bool active_ = false;
};

// strtod follows LC_NUMERIC, so a parser that relied on it would take "1,5px" and stop at the
// point of "1.5px". Results must be those of the "C" locale.
TEST(StyleValues, NumbersReadTheSameUnderACommaDecimalLocale) {
  // Lives to the end of the test body, so "C" is restored after a skip as well.
  CommaDecimalLocale locale;
  if (!locale.active())
    GTEST_SKIP() << "no comma-decimal locale can be made here";
  // The locale is really in force for the C library's conversion.
  EXPECT_FLOAT_EQ(static_cast<float>(std::strtod("1,5", nullptr)), 1.5f);
  EXPECT_FLOAT_EQ(ParseLength("1.5px", kDefault), 1.5f);
  EXPECT_FLOAT_EQ(ParseLength("1,5px", kDefault), kDefault);
  EXPECT_FLOAT_EQ(ParseNumber("2.25", kDefault), 2.25f);
  EXPECT_FLOAT_EQ(ParseNumber("2,25", kDefault), kDefault);
  EXPECT_FLOAT_EQ(ParsePercent("12.5%"), 0.125f);
  // The compiled locale groups thousands with a full stop; the text must still read neither as 1
  // nor as 1000.
  EXPECT_EQ(ParseInteger("1.000"), 0);
}

}  // namespace
}  // namespace orvella_layout
