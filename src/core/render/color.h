#pragma once

#include <cstring>
#include <string_view>

namespace lumetra {

// An RGBA colour of four floats, normally each in [0, 1]. Equality is byte
// equality, so the renderer can skip a colour change that changes no bit.
struct Color {
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 0;

  void set_red(float v) { red = v; }
  void set_green(float v) { green = v; }
  void set_blue(float v) { blue = v; }

  bool operator==(const Color& o) const { return std::memcmp(this, &o, sizeof(Color)) == 0; }
  bool operator!=(const Color& o) const { return !(*this == o); }
};

// Two hex digits as a fraction of 255; with |with_hash| the text is "#" and
// the two digits. A text of another length or form gives 0; a character that
// is no hex digit counts as 0.
float ParseHexColorComponent(std::u16string_view text, bool with_hash);

// "#RRGGBB" as an opaque colour; any other text gives opaque white.
Color ParseHexColor(std::u16string_view text);

}  // namespace lumetra
