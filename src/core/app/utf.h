#pragma once

// The program's text conversions: std::u16string (UTF-16 code units) to and
// from UTF-8 std::string, as protocol, HTTP and SQL text is. Built on the
// platform's one conversion (platform/win32/text.h); any thread.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/win32/text.h"

namespace lumetra {

// Exact for every well-formed text. Ill-formed input (bad UTF-8 bytes, lone
// surrogates) fails: the output is emptied and false returned.
bool Utf8ToWide(std::u16string& out, const std::string& utf8);
bool WideToUtf8(const std::u16string& wide, std::string& out);
// As above; empty when the input is ill-formed.
std::u16string Utf8ToWideString(const std::string& utf8);
std::string WideToUtf8String(const std::u16string& wide);

// The pieces of the conversions. DecodeUtf8Sequence gives the length of the
// well-formed sequence at `i` and its code point, 0 when there is none;
// the Append functions write one code point (at most U+10FFFF).
using ovp::AppendUtf16;
using ovp::AppendUtf8;
using ovp::DecodeUtf8Sequence;

// Writes the UTF-8 form of `text` (nothing when it is ill-formed).
std::ostream& WriteUtf8(std::ostream& out, const std::u16string& text);

}  // namespace lumetra
