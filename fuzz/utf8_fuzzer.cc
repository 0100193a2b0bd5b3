/*
 * Converts bytes from UTF-8 to wide text and back, and traps unless accepted input returns byte
 * for byte.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "src/core/app/string_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::u16string wide;
  if (lumetra::Utf8ToWide(wide, in)) {
    std::string back;
    if (!lumetra::WideToUtf8(wide, back) || back != in)
      __builtin_trap();
  }
  return 0;
}
