#pragma once

// Free functions on text. The program's text type is std::u16string (UTF-16
// code units); protocol, HTTP and SQL text is UTF-8 in std::string.

#include <string>

namespace lumetra {

// Exact for every well-formed text. Ill-formed input (bad UTF-8 bytes, lone
// surrogates) fails: the output is emptied and false returned.
bool Utf8ToWide(std::u16string& out, const std::string& utf8);
bool WideToUtf8(const std::u16string& wide, std::string& out);
// As above; empty when the input is ill-formed.
std::u16string Utf8ToWideString(const std::string& utf8);
std::string WideToUtf8String(const std::u16string& wide);

}  // namespace lumetra
