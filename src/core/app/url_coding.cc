/*
 * Percent-encodes and decodes byte by byte; the UTF-16 forms convert to UTF-8, run the byte form
 * and convert back, so ill-formed input gives an empty result.
 */
#include "src/core/app/url_coding.h"

#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"

namespace lumetra {

std::string UrlEncodeUtf8(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Bytes from 0x80 up would be negative where char is signed, and the shift below would then
    // index outside kHex. 0xC3 gives 12 and 3, so "%C3".
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0)
      break;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
        (c >= 'A' && c <= 'Z') || c == '.') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string UrlDecodeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" near the end or before non-hex characters is kept as it is
    // rather than decoded from whatever follows the text.
    if (text[i] == '%' && i + 2 < text.size() &&
        HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigitValue(text[i + 1]) * 16 +
                                      HexDigitValue(text[i + 2])));
      // With the loop's own step this passes all three characters, so output is not decoded again:
      // "%2541" gives "%41", not "A".
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::u16string UrlEncode(const std::u16string& text) {
  return Utf8ToWideString(UrlEncodeUtf8(WideToUtf8String(text)));
}

std::u16string UrlDecode(const std::u16string& text) {
  return Utf8ToWideString(UrlDecodeUtf8(WideToUtf8String(text)));
}

}  // namespace lumetra
