/*
 * Checks the length and hash of a colour text, then cuts it into two-digit slices that are each
 * parsed and scaled to a fraction.
 */
#include "src/core/render/color.h"

namespace lumetra {

namespace {

constexpr float kOneOver255 = 0.003921569f;

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  return 0;
}

}  // namespace

float ParseHexColorComponent(std::u16string_view text, bool with_hash) {
  if (with_hash) {
    if (text.size() != 3 || text[0] != u'#')
      return 0;
    text.remove_prefix(1);
  } else if (text.size() != 2) {
    return 0;
  }
  // The first digit is the high one: "80" gives 16 * 8 + 0 = 128, or about 0.502.
  return static_cast<float>(16 * HexDigitValue(text[0]) + HexDigitValue(text[1])) * kOneOver255;
}

Color ParseHexColor(std::u16string_view text) {
  Color c{1, 1, 1, 1};
  if (text.size() != 7 || text[0] != u'#')
    return c;
  // Bad digits no longer bring back white here: "#GG8000" gives red 0, green about 0.502 and blue
  // 0.
  c.red = ParseHexColorComponent(text.substr(1, 2), false);
  c.green = ParseHexColorComponent(text.substr(3, 2), false);
  c.blue = ParseHexColorComponent(text.substr(5, 2), false);
  return c;
}

}  // namespace lumetra
