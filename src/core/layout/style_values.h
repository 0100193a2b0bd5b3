#pragma once

// Parsers for layout property values, which nodes keep as UTF-8 texts and
// parse only where they are used. All are pure functions of their input and
// never throw; every one answers kDefaultValueToken with its own default.
// Keywords compare exactly (case-sensitive); the style reader has trimmed
// the text already.
//
// Numbers are read the same way whatever the process locale is: optional
// leading white space, an optional sign, decimal digits with an optional
// point and an optional exponent. "inf", "nan" and hexadecimal forms are not
// numbers. "Rest" below is what follows the longest such number.

#include <cstdint>
#include <string_view>

#include "src/core/render/color.h"

namespace orvella_layout {

class Node;
struct TextStyle;

enum Alignment : int32_t {
  kAlignStart = 0,
  kAlignCenter = 1,
  kAlignEnd = 2,
  kAlignStretch = 3,
  kAlignNoPadding = 4,
};

enum TextAlign : int32_t {
  kTextAlignLeft = 0,
  kTextAlignCenter = 1,
  kTextAlignRight = 2,
  kTextAlignJustify = 3,
};

enum ScaleMode : int32_t {
  kScaleNone = 0,
  kScaleBoth = 1,
  kScaleDown = 2,
  kScaleUp = 3,
  kStretchBoth = 4,
  kStretchX = 5,
  kStretchY = 6,
};

// Points to layout units (4/3 in single precision) and ems to layout units.
inline constexpr float kUnitsPerPoint = 1.3333334f;
inline constexpr float kUnitsPerEm = 16.0f;

// A base-10 integer filling the whole text. 0 when no digit was read,
// anything follows it, or it reaches the 32-bit limits: INT32_MAX and
// INT32_MIN themselves count as overflow, as saturated conversions do.
int32_t ParseInteger(std::string_view text);

// The whole text as one number; |default_value| otherwise, and when the
// number does not fit in a float.
float ParseNumber(std::string_view text, float default_value);

// A number with no unit or "px" (layout units), "pt" (times 4/3) or "em"
// (times 16); |default_value| for any other rest (a space before the unit,
// an upper-case unit), no number, or a number too large for a float.
float ParseLength(std::string_view text, float default_value);

// A number followed by exactly "%", as a fraction (50% gives 0.5); -1 for
// anything else, a plain number included.
float ParsePercent(std::string_view text);

// "start" "left" "top", "center" "middle", "end" "right" "bottom",
// "stretch", "-ov-no-padding"; kAlignStart for anything else.
Alignment ParseAlignment(std::string_view text);
// "left", "center", "right", "justify"; kTextAlignLeft for anything else.
TextAlign ParseTextAlign(std::string_view text);
// "none", "scale-both", "scale-down", "scale-up", "stretch-both",
// "stretch-x", "stretch-y"; |default_value| for anything else.
ScaleMode ParseScaleMode(std::string_view text, ScaleMode default_value);

// "#rgb" or "#rrggbb", hex digits of either case. Writes red, green and blue
// only (callers set alpha first) and answers true when all three were read.
// A bad digit ends the parse with false after the channels before it were
// written; any other form (named colours, an alpha digit) is false with the
// colour untouched. Callers use the colour only after true.
bool ParseColor(std::string_view text, lumetra::Color& color);

// "<length> solid <colour>", single spaces. The width is written as soon as
// it has been read, even when the rest then fails.
bool ParseBorderShorthand(std::string_view text, float& width, lumetra::Color& color);

// Lays the node's text properties, each read with inheritance, over |style|.
// A property whose value is the not-given marker leaves the style as it was.
void ReadTextStyle(const Node& node, TextStyle& style);

// The node's own border (no inheritance): "border" as a shorthand, else
// "border-width" (default 1) and "border-color" (default black). False, no
// border, when none of the three is given.
bool ReadBorder(const Node& node, float& width, lumetra::Color& color);

// "line-height" read with inheritance: a length, else a percentage of the
// style's font size, else |default_value|. A plain number is a length here.
float ReadLineHeight(const Node& node, const TextStyle& style, float default_value);

}  // namespace orvella_layout
