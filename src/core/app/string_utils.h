#pragma once

// Free functions on text. The program's text type is std::u16string (UTF-16
// code units); protocol, HTTP and SQL text is UTF-8 in std::string.
// Every function here is safe to call from any thread. The headers below
// hold the other text concerns; they are included so that one include
// still gives callers all of them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/app/digests.h"
#include "src/core/app/gzip.h"
#include "src/core/app/html_entities.h"
#include "src/core/app/regex.h"
#include "src/core/app/url_coding.h"
#include "src/core/app/utf.h"

namespace lumetra {

// ---- Numbers -------------------------------------------------------------------

std::u16string IntToWString(int32_t value);
// The decimal text of a float in at most nine significant digits: a whole
// number below 1e9 as an integer ("43"), anything else in the fewest digits
// that read back as the same float ("2.8", "0.004", "1e+20"); "inf", "-inf"
// and "nan" for those.
std::u16string FloatToWideString(float value);
// The value of the leading ASCII digits (no sign, no blanks skipped; wraps on
// overflow). `end`, when given, receives the index where the digits stop.
int32_t ParseDecimalDigits(std::u16string_view text, size_t* end = nullptr);
// The value of one hex digit (either case); -1 for any other character.
int HexDigitValue(char c);
// Folds A-Z to a-z in place; nothing else changes.
void ToLowerWide(std::u16string& text);

// ---- Comparison and search ---------------------------------------------------
// Names ending in NoCase fold ASCII letters only. Lengths count code units.

inline constexpr size_t kNotFound = std::u16string_view::npos;

bool EqualsExact(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool StartsWith(std::u16string_view text, std::u16string_view prefix);
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);
bool EndsWith(std::u16string_view text, std::u16string_view suffix);
bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix);
bool ContainsNoCase(std::u16string_view text, std::u16string_view part);
// Zero-terminated texts; 0 when equal, otherwise -1 or 1.
int CompareExact(const char16_t* a, const char16_t* b);
int CompareNoCase(const char16_t* a, const char16_t* b);
// Position of the first occurrence or kNotFound; an empty needle is at 0.
size_t FindSubstring(const char16_t* haystack, size_t haystack_length,
                     const char16_t* needle, size_t needle_length);
size_t FindSubstringNoCase(const char16_t* haystack, size_t haystack_length,
                           const char16_t* needle, size_t needle_length);
size_t FindNoCase(const char16_t* haystack, const char16_t* needle);

// ---- Trimming, splitting and versions ---------------------------------------
// White space is U+0009..U+000D and U+0020, nothing else.

bool IsWhiteSpace(char16_t c);
// Narrows [start, start + length) of `text` past white space at both ends.
void TrimRange(std::u16string_view text, size_t& start, size_t& length);
std::u16string Trim(std::u16string_view text);
// 'a,,b' gives 'a', '' and 'b'; the empty text gives no entries.
size_t SplitAtChar(std::u16string_view text, char16_t separator,
                   std::vector<std::u16string>& out);
// Splits at "/"; in a text beginning with "file:" backslashes count as "/".
size_t SplitPathSegments(std::u16string_view text,
                         std::vector<std::u16string>& out);
// Compares the first four dotted components numerically: 1 when a is newer,
// 0 when equal, -1 when older. Missing components count as 0.
int CompareVersionsUtf8(const std::string& a, const std::string& b);
int CompareVersions(const std::u16string& a, const std::u16string& b);

}  // namespace lumetra
