/*
 * Turns the text of layout properties into numbers, colours, alignments and text styles.
 * ScanNumber reads a number off the front of a value and reports where it ended, and ParseNumber,
 * ParseLength and ParsePercent each decide what may follow it. Text that cannot be read yields a
 * default, a sentinel or false, not an error. ReadBorder, ReadLineHeight and ReadTextStyle fetch a
 * node's properties and build on these parsers. ReadTextStyle touches only what the node gives, so
 * values already in the style survive.
 */
#include "src/core/layout/style_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "src/core/app/string_utils.h"
#include "src/core/layout/layout_properties.h"
#include "src/core/layout/node.h"
#include "src/core/render/text_style.h"

namespace orvella_layout {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The C library's white space, which the number conversions skip.
bool IsLeadingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Where the magnitude of a number in |text| begins: past leading white
// space and one sign, which |negative| reports.
size_t SkipSpaceAndSign(std::string_view text, bool& negative) {
  // std::from_chars skips no white space and takes no plus sign, so both are handled here. For "
  // -5" the result is 2 with the sign reported as negative; the index can equal the text's size,
  // which callers must check.
  size_t i = 0;
  while (i < text.size() && IsLeadingSpace(text[i]))
    ++i;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  return i;
}

struct ScannedNumber {
  bool found = false;  // a number was read
  double value = 0;
  size_t end = 0;      // where the rest begins
};

// The decimal exponent of the first significant digit of the number in
// [begin, end); only asked for a number the conversion found out of range,
// to tell an overflow from an underflow.
long long SignificantExponent(std::string_view number) {
  // For "1234e400" the first digit stands for 10^3, so the result is 403, an overflow. For
  // "0.00012e-400" it stands for 10^-4, so the result is -404, an underflow.
  size_t i = 0;
  long long integer_digits = 0;
  // The lowest value marks that no nonzero integer digit has been seen yet.
  long long first = std::numeric_limits<long long>::min();
  for (; i < number.size() && IsDigit(number[i]); ++i) {
    if (first == std::numeric_limits<long long>::min() && number[i] != '0')
      first = integer_digits;
    ++integer_digits;
  }
  long long sig = 0;
  if (first != std::numeric_limits<long long>::min()) {
    // Leading zeros do not count: "0012" has four digits with the first nonzero one at index 2,
    // which gives 1.
    sig = integer_digits - 1 - first;
  } else {
    if (i < number.size() && number[i] == '.')
      ++i;
    long long zeros = 0;
    while (i < number.size() && number[i] == '0') {
      ++zeros;
      ++i;
    }
    // With no nonzero integer digit, the zeros after the point decide: "0.05" has one and gives
    // -2.
    sig = -(zeros + 1);
  }
  while (i < number.size() && number[i] != 'e' && number[i] != 'E')
    ++i;
  long long exponent = 0;
  if (i < number.size()) {
    ++i;
    bool negative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-'))
      negative = number[i++] == '-';
    // Capping at every step keeps an exponent of any length from overflowing the integer, and the
    // cap is still far beyond what a double can hold.
    for (; i < number.size() && IsDigit(number[i]); ++i)
      exponent = std::min(exponent * 10 + (number[i] - '0'), 1000000000LL);
    if (negative)
      exponent = -exponent;
  }
  return sig + exponent;
}

// The longest number at the start of |text|. An underflow reads as zero; an
// overflow gives an infinite value, which callers refuse.
ScannedNumber ScanNumber(std::string_view text) {
  ScannedNumber scanned;
  bool negative = false;
  const size_t i = SkipSpaceAndSign(text, negative);
  // Only a digit, or a point and a digit, may start the magnitude: that
  // keeps out "inf", "nan" and a second sign, which from_chars would take.
  size_t first_digit = i;
  if (first_digit < text.size() && text[first_digit] == '.')
    ++first_digit;
  if (first_digit >= text.size() || !IsDigit(text[first_digit]))
    return scanned;
  double magnitude = 0;
  const char* begin = text.data() + i;
  // The conversion stops at the longest valid number. In "1.5em" the "e" has no digits after it
  // and so is no exponent, which leaves "em" as the unit.
  const auto [ptr, ec] =
      std::from_chars(begin, text.data() + text.size(), magnitude, std::chars_format::general);
  if (ec == std::errc::invalid_argument)
    return scanned;
  // On a range error from_chars leaves the magnitude unset but still points past the number, so
  // the value is chosen here and the rest of the text can be read as usual.
  if (ec == std::errc::result_out_of_range) {
    const long long exponent = SignificantExponent(std::string_view(begin, ptr - begin));
    magnitude = exponent < 0 ? 0.0 : std::numeric_limits<double>::infinity();
  }
  scanned.found = true;
  scanned.value = negative ? -magnitude : magnitude;
  // Counted from the start of the whole text, including space and sign: " -5px" gives 3.
  scanned.end = ptr - text.data();
  return scanned;
}

// The scanned number as a float, or nothing when it does not fit in one.
bool ToFloat(const ScannedNumber& scanned, float& out) {
  if (!scanned.found)
    return false;
  // A number such as 1e39 fits a double but not a float, so finiteness is tested after narrowing.
  // The output is left alone on failure.
  const float value = static_cast<float>(scanned.value);
  if (!std::isfinite(value))
    return false;
  out = value;
  return true;
}

}  // namespace

int32_t ParseInteger(std::string_view text) {
  if (text == kDefaultValueToken)
    return 0;
  bool negative = false;
  const size_t i = SkipSpaceAndSign(text, negative);
  // Requiring a digit here refuses a second sign, as in "--5", which from_chars would accept as a
  // minus.
  if (i >= text.size() || !IsDigit(text[i]))
    return 0;
  int64_t magnitude = 0;
  const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), magnitude);
  // The number must reach the end of the text, so "12px" and "12 " both give 0, as does a number
  // too large for 64 bits.
  if (ec != std::errc() || ptr != text.data() + text.size())
    return 0;
  // The value stays in 64 bits until its range is checked. 2147483646 is the largest result;
  // 2147483647 already gives 0.
  const int64_t value = negative ? -magnitude : magnitude;
  // A saturating conversion cannot tell its limits from an overflow, so the
  // limits count as one.
  if (value >= std::numeric_limits<int32_t>::max() || value <= std::numeric_limits<int32_t>::min())
    return 0;
  return static_cast<int32_t>(value);
}

float ParseNumber(std::string_view text, float default_value) {
  if (text == kDefaultValueToken)
    return default_value;
  const ScannedNumber scanned = ScanNumber(text);
  float value = 0;
  // Nothing may follow the number, not even a space or a unit.
  if (!ToFloat(scanned, value) || scanned.end != text.size())
    return default_value;
  return value;
}

float ParseLength(std::string_view text, float default_value) {
  if (text == kDefaultValueToken)
    return default_value;
  const ScannedNumber scanned = ScanNumber(text);
  float value = 0;
  if (!ToFloat(scanned, value))
    return default_value;
  // The unit must follow directly and match exactly: "10px" and "10" are both 10 units, while "10
  // px" and "10PX" give the default.
  const std::string_view unit = text.substr(scanned.end);
  if (unit == "pt")
    value *= kUnitsPerPoint;
  else if (unit == "em")
    value *= kUnitsPerEm;
  else if (!unit.empty() && unit != "px")
    return default_value;
  // A finite number can still overflow when multiplied by its unit.
  return std::isfinite(value) ? value : default_value;
}

float ParsePercent(std::string_view text) {
  constexpr float kNotAPercentage = -1;
  if (text == kDefaultValueToken)
    return kNotAPercentage;
  const ScannedNumber scanned = ScanNumber(text);
  float value = 0;
  // The percent sign is required and must be last. "50%" gives 0.5, while "50" is refused.
  if (!ToFloat(scanned, value) || text.substr(scanned.end) != "%")
    return kNotAPercentage;
  return value * 0.01f;
}

Alignment ParseAlignment(std::string_view text) {
  // Horizontal and vertical names share one result, so the parser need not know the axis; an
  // unknown word also ends up as start.
  if (text == "start" || text == "left" || text == "top")
    return kAlignStart;
  if (text == "center" || text == "middle")
    return kAlignCenter;
  if (text == "end" || text == "right" || text == "bottom")
    return kAlignEnd;
  if (text == "stretch")
    return kAlignStretch;
  if (text == "-ov-no-padding")
    return kAlignNoPadding;
  return kAlignStart;
}

TextAlign ParseTextAlign(std::string_view text) {
  if (text == "center")
    return kTextAlignCenter;
  if (text == "right")
    return kTextAlignRight;
  if (text == "justify")
    return kTextAlignJustify;
  return kTextAlignLeft;
}

ScaleMode ParseScaleMode(std::string_view text, ScaleMode default_value) {
  static constexpr struct {
    std::string_view name;
    ScaleMode mode;
  } kModes[] = {
      {"none", kScaleNone},           {"scale-both", kScaleBoth},     {"scale-down", kScaleDown},
      {"scale-up", kScaleUp},         {"stretch-both", kStretchBoth}, {"stretch-x", kStretchX},
      {"stretch-y", kStretchY},
  };
  for (const auto& m : kModes) {
    if (text == m.name)
      return m.mode;
  }
  return default_value;
}

bool ParseColor(std::string_view text, lumetra::Color& color) {
  // Only "#rgb" and "#rrggbb" are accepted.
  if ((text.size() != 4 && text.size() != 7) || text[0] != '#')
    return false;
  const bool short_form = text.size() == 4;
  const size_t digits = short_form ? 1 : 2;
  // Dividing by the largest value of the form makes "f" and "ff" both exactly 1.
  const float scale = short_form ? 15.0f : 255.0f;
  float* channels[] = {&color.red, &color.green, &color.blue};
  // Channels are written as they are read, so a bad digit late in the text leaves earlier ones
  // changed: "#12g" has already set red and green. Alpha is never written. "#ff8000" gives 1,
  // 128/255 and 0.
  for (size_t c = 0; c < 3; ++c) {
    int value = 0;
    for (size_t d = 0; d < digits; ++d) {
      const int digit = lumetra::HexDigitValue(text[1 + c * digits + d]);
      if (digit < 0)
        return false;
      value = value * 16 + digit;
    }
    *channels[c] = value / scale;
  }
  return true;
}

bool ParseBorderShorthand(std::string_view text, float& width, lumetra::Color& color) {
  // The form is width, "solid" and colour with single spaces. In "2px solid #f00" the spaces are
  // at 3 and 9; a doubled space makes the middle part empty and the value is refused.
  const size_t a = text.find(' ');
  if (a == std::string_view::npos)
    return false;
  const size_t b = text.find(' ', a + 1);
  if (b == std::string_view::npos)
    return false;
  constexpr float kNoWidth = -1;
  // The width is stored before the style and colour are checked, so callers must not use it when
  // the result is false.
  width = ParseLength(text.substr(0, a), kNoWidth);
  if (width == kNoWidth)
    return false;
  if (text.substr(a + 1, b - a - 1) != "solid")
    return false;
  return ParseColor(text.substr(b + 1), color);
}

bool ReadBorder(const Node& node, float& width, lumetra::Color& color) {
  // A valid shorthand wins over the separate properties. A missing or unreadable one falls through
  // to them, and they overwrite whatever it left in the width.
  if (ParseBorderShorthand(node.GetProperty(kPropBorder, false, ""), width, color))
    return true;
  const std::string border_width = node.GetProperty(kPropBorderWidth, false, "");
  const std::string border_color = node.GetProperty(kPropBorderColor, false, "");
  if (border_width.empty() && border_color.empty())
    return false;
  // A colour alone gives a border one unit wide.
  width = ParseLength(border_width, 1.0f);
  // A width alone gives a black border, but a colour that is given and cannot be read means no
  // border.
  return ParseColor(border_color.empty() ? std::string_view("#000") : border_color, color);
}

float ReadLineHeight(const Node& node, const TextStyle& style, float default_value) {
  const std::string value = node.GetProperty(kPropLineHeight, true, "");
  if (value.empty())
    return default_value;
  constexpr float kNone = -1;
  // Lengths are tried before percentages, so a bare "1.5" means 1.5 units and not a multiple of
  // the font size. "150%" fails as a length and, with a size of 16, gives 24.
  const float length = ParseLength(value, kNone);
  if (length != kNone)
    return length;
  const float fraction = ParsePercent(value);
  if (fraction != kNone)
    return fraction * style.size;
  return default_value;
}

namespace {

// The keyword properties' value, with the not-given marker read as absent.
std::string ReadKeyword(const Node& node, std::string_view name) {
  std::string value = node.GetProperty(name, true, "");
  if (value == kDefaultValueToken)
    value.clear();
  return value;
}

bool Contains(const std::string& text, std::string_view word) {
  // A substring match lets one value carry several words: "underline line-through" turns on both.
  return text.find(word) != std::string::npos;
}

void ReadColor(const Node& node, std::string_view name, bool& set, lumetra::Color& color) {
  // Parsing goes into a local because ParseColor can change some channels before it fails; the
  // style's colour must then stay untouched.
  lumetra::Color parsed{1, 1, 1, 1};
  if (ParseColor(node.GetProperty(name, true, ""), parsed)) {
    parsed.alpha = 1;
    color = parsed;
    set = true;
  }
}

}  // namespace

void ReadTextStyle(const Node& node, TextStyle& style) {
  const std::string family = ReadKeyword(node, kPropFontFamily);
  if (!family.empty()) {
    style.family_set = true;
    style.family = family;
  }
  const std::string weight = ReadKeyword(node, kPropFontWeight);
  if (!weight.empty()) {
    // "normal" thus clears an outer bold.
    style.bold_set = true;
    // Only the exact word "bold" counts, so any other weight given, numeric ones included, turns
    // bold off.
    style.bold = weight == "bold";
  }
  // Italics and the decorations below are only ever switched on; a value without the word leaves
  // the style as it was.
  if (Contains(ReadKeyword(node, kPropFontStyle), "italic")) {
    style.italic_set = true;
    style.italic = true;
  }
  const std::string decoration = ReadKeyword(node, kPropTextDecoration);
  if (Contains(decoration, "underline")) {
    style.underline_set = true;
    style.underline = true;
  }
  if (Contains(decoration, "line-through")) {
    style.line_through_set = true;
    style.line_through = true;
  }
  if (Contains(ReadKeyword(node, kPropTextDecorationHover), "underline")) {
    style.hover_underline_set = true;
    style.hover_underline = true;
  }
  if (Contains(ReadKeyword(node, kPropTextDecorationClicked), "underline")) {
    style.clicked_underline_set = true;
    style.clicked_underline = true;
  }
  constexpr float kNoSize = -1;
  // The not-given marker is passed as the fallback, so a missing size comes back from ParseLength
  // as the sentinel, just like an unreadable one, and the style keeps its size.
  const float size =
      ParseLength(node.GetProperty(kPropFontSize, true, kDefaultValueToken), kNoSize);
  if (size != kNoSize) {
    style.size_set = true;
    style.size = size;
  }
  // The three colours are independent: a hover colour that is missing or unreadable leaves its
  // flag and value alone and does not affect the others.
  ReadColor(node, kPropColor, style.color_set, style.color);
  ReadColor(node, kPropColorHover, style.hover_color_set, style.hover_color);
  ReadColor(node, kPropColorClicked, style.clicked_color_set, style.clicked_color);
}

}  // namespace orvella_layout
