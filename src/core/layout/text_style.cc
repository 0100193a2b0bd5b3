/*
 * Turns a node's text properties into a TextStyle and lays one style over another. Each value
 * travels with a flag saying whether it was given, so an absent property changes nothing while
 * reading and lets the outer style show through when merging. Line layout reads the description's
 * style as the base this way and merges the style of each run over it.
 */
#include "src/core/layout/text_style.h"

#include <string_view>

#include "src/core/layout/layout_properties.h"
#include "src/core/layout/node.h"
#include "src/core/layout/style_values.h"

namespace orvella_layout {

namespace {

// The keyword properties' value, with the not-given marker read as absent.
std::string ReadKeyword(const Node& node, std::string_view name) {
  std::string value = node.GetProperty(name, true, "");
  if (value == kDefaultValueToken)
    value.clear();
  return value;
}

bool Contains(const std::string& text, std::string_view word) {
  return text.find(word) != std::string::npos;
}

// Parses into a local, so a value that fails to parse leaves both the color and its flag as they
// were. Alpha is forced to 1, which makes each color stored here opaque.
void ReadColor(const Node& node, std::string_view name, bool& set, lumetra::Color& color) {
  lumetra::Color parsed{1, 1, 1, 1};
  if (ParseColor(node.GetProperty(name, true, ""), parsed)) {
    parsed.alpha = 1;
    color = parsed;
    set = true;
  }
}

// The flag decides, not the value: an inner false that was given beats an outer true. With inner
// size 12 and outer size 10 the result is 12, or 10 when the inner flag is off. With neither flag
// set the outputs stay untouched.
template <typename T>
void MergeOne(bool inner_set, const T& inner, bool outer_set, const T& outer, bool& set, T& value) {
  if (inner_set) {
    set = true;
    value = inner;
  } else if (outer_set) {
    set = true;
    value = outer;
  }
}

}  // namespace

// Only adds to the style: a field whose property is absent keeps what the caller passed in, flag
// included.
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
    style.bold = weight == "bold";
  }
  // Other values leave the flag off, so unlike the weight they do not clear an outer italic.
  if (Contains(ReadKeyword(node, kPropFontStyle), "italic")) {
    style.italic_set = true;
    style.italic = true;
  }
  // One value may hold both words: "underline line-through" sets both pairs of fields.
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
  // Passed as the fallback, so getting it back means no size was given. Zero differs from it and
  // counts as a given size.
  constexpr float kNoSize = -1;
  const float size =
      ParseLength(node.GetProperty(kPropFontSize, true, kDefaultValueToken), kNoSize);
  if (size != kNoSize) {
    style.size_set = true;
    style.size = size;
  }
  ReadColor(node, kPropColor, style.color_set, style.color);
  ReadColor(node, kPropColorHover, style.hover_color_set, style.hover_color);
  ReadColor(node, kPropColorClicked, style.clicked_color_set, style.clicked_color);
}

// The result starts from defaults and takes over just the fields named here, so a field added to
// TextStyle needs its own MergeOne call or it is lost in the merge.
TextStyle MergeTextStyles(const TextStyle& inner, const TextStyle& outer) {
  TextStyle m;
  MergeOne(inner.family_set, inner.family, outer.family_set, outer.family, m.family_set, m.family);
  MergeOne(inner.bold_set, inner.bold, outer.bold_set, outer.bold, m.bold_set, m.bold);
  MergeOne(inner.italic_set, inner.italic, outer.italic_set, outer.italic, m.italic_set, m.italic);
  MergeOne(inner.underline_set, inner.underline, outer.underline_set, outer.underline,
           m.underline_set, m.underline);
  MergeOne(inner.hover_underline_set, inner.hover_underline, outer.hover_underline_set,
           outer.hover_underline, m.hover_underline_set, m.hover_underline);
  MergeOne(inner.clicked_underline_set, inner.clicked_underline, outer.clicked_underline_set,
           outer.clicked_underline, m.clicked_underline_set, m.clicked_underline);
  MergeOne(inner.line_through_set, inner.line_through, outer.line_through_set, outer.line_through,
           m.line_through_set, m.line_through);
  MergeOne(inner.size_set, inner.size, outer.size_set, outer.size, m.size_set, m.size);
  MergeOne(inner.color_set, inner.color, outer.color_set, outer.color, m.color_set, m.color);
  MergeOne(inner.hover_color_set, inner.hover_color, outer.hover_color_set, outer.hover_color,
           m.hover_color_set, m.hover_color);
  MergeOne(inner.clicked_color_set, inner.clicked_color, outer.clicked_color_set,
           outer.clicked_color, m.clicked_color_set, m.clicked_color);
  return m;
}

}  // namespace orvella_layout
