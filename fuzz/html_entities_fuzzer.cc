/*
 * Decodes the bytes' entities as a stream, then traps when input that was valid UTF-8 gave output
 * that no longer converts; input malformed from the start is only decoded.
 */
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "src/core/app/string_utils.h"

// Decoding must always give well-formed UTF-8, whatever the references say.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out;
  lumetra::DecodeHtmlEntitiesUtf8(in, out);
  std::string decoded = out.str();
  std::u16string wide;
  bool input_ok = lumetra::Utf8ToWide(wide, in.str());
  if (input_ok && !lumetra::Utf8ToWide(wide, decoded))
    __builtin_trap();
  return 0;
}
