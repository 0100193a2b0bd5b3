/*
 * Formats with std::to_chars, so 43 becomes "43" and 0.1f becomes "0.100000001".
 */
#include "src/core/ui/float_text.h"

#include <charconv>

namespace lumetra {

std::u16string FloatToWideString(float value) {
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
  return std::u16string(buffer, result.ptr);
}

}  // namespace lumetra
