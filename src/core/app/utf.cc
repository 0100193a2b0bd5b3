/*
 * Hands each conversion to the platform's ovp functions and wraps them for callers that want a
 * returned string or stream output.
 */
#include "src/core/app/utf.h"

namespace lumetra {

bool Utf8ToWide(std::u16string& out, const std::string& utf8) {
  return ovp::Utf8ToUtf16(utf8, out);
}

bool WideToUtf8(const std::u16string& wide, std::string& out) {
  return ovp::Utf16ToUtf8(wide, out);
}

std::u16string Utf8ToWideString(const std::string& utf8) {
  std::u16string out;
  // The result can go unchecked: a failed conversion leaves out empty.
  Utf8ToWide(out, utf8);
  return out;
}

std::string WideToUtf8String(const std::u16string& wide) {
  std::string out;
  WideToUtf8(wide, out);
  return out;
}

std::ostream& WriteUtf8(std::ostream& out, const std::u16string& text) {
  std::string utf8;
  if (WideToUtf8(text, utf8))
    out.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
  return out;
}

}  // namespace lumetra
