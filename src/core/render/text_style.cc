/*
 * Lays one text style over another, property by property. MergeTextStyles hands each value and its
 * set flag to MergeOne, which writes into a fresh default style.
 */
#include "src/core/render/text_style.h"

namespace orvella_layout {

namespace {

template <typename T>
void MergeOne(bool inner_set, const T& inner, bool outer_set, const T& outer, bool& set, T& value) {
  // The flag decides, not the value: an inner style with bold set to false over an outer bold of
  // true gives false, so a span can switch bold off.
  if (inner_set) {
    set = true;
    value = inner;
  } else if (outer_set) {
    set = true;
    value = outer;
  }
}

}  // namespace

TextStyle MergeTextStyles(const TextStyle& inner, const TextStyle& outer) {
  // What neither side sets stays as constructed, such as size 10 with size_set false, so the
  // result can be merged again. A property added to TextStyle needs its own call below, or merging
  // drops it.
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
