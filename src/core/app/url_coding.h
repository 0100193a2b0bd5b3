#pragma once

// Percent-encoding of URL parts, on UTF-8 bytes. Any thread.

#include <string>
#include <string_view>

namespace lumetra {

// Keeps ASCII letters, digits and "."; every other byte becomes "%XX".
std::string UrlEncodeUtf8(std::string_view text);
// "%XX" becomes one byte; a "%" without two hex digits after it is kept as
// it is. "+" stays "+".
std::string UrlDecodeUtf8(std::string_view text);
std::u16string UrlEncode(const std::u16string& text);
// Empty when the decoded bytes are not well-formed UTF-8.
std::u16string UrlDecode(const std::u16string& text);

}  // namespace lumetra
