#pragma once

// The style of a run of layout text, and the key by which the font registry
// finds a font (family, bold, italic, size). Every property carries a "set"
// flag so that the style of a span can be laid over the style around it.

#include <string>

#include "src/core/render/color.h"

namespace orvella_layout {

struct TextStyle {
  bool family_set = false;
  std::string family;  // empty: the registry's default family
  bool bold_set = false;
  bool bold = false;
  bool italic_set = false;
  bool italic = false;
  bool underline_set = false;
  bool underline = false;
  bool hover_underline_set = false;
  bool hover_underline = false;
  bool clicked_underline_set = false;
  bool clicked_underline = false;
  bool line_through_set = false;
  bool line_through = false;
  bool size_set = false;
  float size = 10;
  bool color_set = false;
  lumetra::Color color{1, 1, 1, 1};
  bool hover_color_set = false;
  lumetra::Color hover_color{0, 0.5f, 1, 1};
  bool clicked_color_set = false;
  lumetra::Color clicked_color{1, 1, 1, 1};

  bool operator==(const TextStyle&) const = default;
};

// Per property: |inner|'s value when set, else |outer|'s when set (and
// marked set), else the default.
TextStyle MergeTextStyles(const TextStyle& inner, const TextStyle& outer);

}  // namespace orvella_layout
