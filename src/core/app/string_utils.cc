/*
 * Converts numbers to and from text and compares, searches, trims and splits UTF-16 text, keeping
 * no state between calls. The searches, ContainsNoCase among them, end in one template that either
 * folds ASCII case or compares units as they are. Version comparison works on UTF-8: each text
 * becomes four integers, which are then compared from left to right.
 */
#include "src/core/app/string_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/win32/text.h"

namespace lumetra {

std::u16string IntToWString(int32_t value) {
  // Eleven units hold the longest result, "-2147483648". Digits are written backwards from the end
  // of the buffer: -120 stores 0, 2, 1 and then the sign, leaving p at the first character.
  char16_t buffer[12];
  char16_t* p = buffer + sizeof(buffer) / sizeof(buffer[0]);
  // Work on the magnitude as unsigned so INT32_MIN needs no special case.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value)
                                 : static_cast<uint32_t>(value);
  // The body runs at least once so that 0 gives "0" and not an empty text.
  do {
    *--p = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0)
    *--p = u'-';
  return std::u16string(p, buffer + sizeof(buffer) / sizeof(buffer[0]));
}

std::u16string FloatToWideString(float value) {
  char text[32];
  if (std::isnan(value)) {
    std::snprintf(text, sizeof text, "nan");
  } else if (std::isinf(value)) {
    std::snprintf(text, sizeof text, value < 0 ? "-inf" : "inf");
  } else if (value == std::trunc(value) && std::fabs(value) < 1e9f) {
    // Plain %.0f keeps whole numbers out of exponent form, which %g with few digits would choose.
    // Negative zero also comes here and gives "-0".
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
  } else {
    // The shortest text that is still this float.
    for (int digits = 1; digits <= 9; ++digits) {
      // For 2.8f one digit gives "3", which reads back as another float; two digits give "2.8",
      // which matches and ends the loop. Nine significant digits identify any finite float, so the
      // last round matches at the latest.
      std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
      if (std::strtof(text, nullptr) == value)
        break;
    }
  }
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// "12px" gives 12 with the end at 2. A text without leading digits gives 0 with the end at 0, so
// only the end tells it from a real "0". "4294967297" wraps to 1.
int32_t ParseDecimalDigits(std::u16string_view text, size_t* end) {
  uint32_t value = 0;  // unsigned: long digit runs wrap instead of being UB
  size_t i = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    value = value * 10 + static_cast<uint32_t>(text[i] - u'0');
    ++i;
  }
  if (end)
    *end = i;
  return static_cast<int32_t>(value);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

void ToLowerWide(std::u16string& text) {
  ovp::LowerAsciiInPlace(text);
}

bool EqualsExact(std::u16string_view a, std::u16string_view b) {
  return a == b;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return ovp::EqualsIgnoringAsciiCase(a, b);
}

// substr cuts the count to what is there, so a text shorter than the prefix simply compares
// unequal.
bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return prefix.size() <= text.size() &&
         ovp::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// The size test must come first: with a longer suffix the unsigned subtraction would wrap and
// substr would throw.
bool EndsWith(std::u16string_view text, std::u16string_view suffix) {
  return suffix.size() <= text.size() &&
         text.substr(text.size() - suffix.size()) == suffix;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
  return suffix.size() <= text.size() &&
         ovp::EqualsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view part) {
  return FindSubstringNoCase(text.data(), text.size(), part.data(),
                             part.size()) != kNotFound;
}

// Orders by code unit value. The difference is tested before the terminator, so a text that is a
// prefix of the other sorts first: "ab" against "abc" compares 0 with 'c' and gives -1.
int CompareExact(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b)
      return *a < *b ? -1 : 1;
    if (*a == 0)
      return 0;
  }
}

// Order is that of the folded letters: "Z" against "a" gives 1 here but -1 in CompareExact.
int CompareNoCase(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    const char16_t fa = ovp::ToLowerAscii(*a), fb = ovp::ToLowerAscii(*b);
    if (fa != fb)
      return fa < fb ? -1 : 1;
    if (fa == 0)
      return 0;
  }
}

namespace {

// Tries each start position in turn, so the cost can reach the product of both lengths. "cd" in
// "abcd" is tried at 0, 1 and 2 and found at 2. The empty needle is answered before the length
// test, so it is found even in an empty haystack.
template <bool kFold>
size_t FindSubstringImpl(const char16_t* haystack, size_t haystack_length,
                         const char16_t* needle, size_t needle_length) {
  if (needle_length == 0)
    return 0;
  if (haystack_length < needle_length)
    return kNotFound;
  for (size_t start = 0; start + needle_length <= haystack_length; ++start) {
    size_t k = 0;
    while (k < needle_length &&
           (kFold ? ovp::ToLowerAscii(haystack[start + k]) == ovp::ToLowerAscii(needle[k])
                  : haystack[start + k] == needle[k])) {
      ++k;
    }
    if (k == needle_length)
      return start;
  }
  return kNotFound;
}

size_t TerminatedLength(const char16_t* s) {
  return std::char_traits<char16_t>::length(s);
}

}  // namespace

size_t FindSubstring(const char16_t* haystack, size_t haystack_length,
                     const char16_t* needle, size_t needle_length) {
  return FindSubstringImpl<false>(haystack, haystack_length, needle,
                                  needle_length);
}

size_t FindSubstringNoCase(const char16_t* haystack, size_t haystack_length,
                           const char16_t* needle, size_t needle_length) {
  return FindSubstringImpl<true>(haystack, haystack_length, needle,
                                 needle_length);
}

size_t FindNoCase(const char16_t* haystack, const char16_t* needle) {
  return FindSubstringNoCase(haystack, TerminatedLength(haystack), needle,
                             TerminatedLength(needle));
}

bool IsWhiteSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}

// Start is clamped before the subtraction, which therefore cannot wrap, and an oversized length is
// cut to the end of the text. The tail is trimmed first, so an all-blank range ends with length 0
// and start where it was. For " a " the range 0, 3 becomes 0, 2 and then 1, 1.
void TrimRange(std::u16string_view text, size_t& start, size_t& length) {
  if (start > text.size())
    start = text.size();
  length = std::min(length, text.size() - start);
  while (length > 0 && IsWhiteSpace(text[start + length - 1]))
    --length;
  while (length > 0 && IsWhiteSpace(text[start])) {
    ++start;
    --length;
  }
}

std::u16string Trim(std::u16string_view text) {
  size_t start = 0, length = text.size();
  TrimRange(text, start, length);
  return std::u16string(text.substr(start, length));
}

size_t SplitAtChar(std::u16string_view text, char16_t separator,
                   std::vector<std::u16string>& out) {
  // Cleared before the text is read, so the text must not be a view of a string held in this
  // vector.
  out.clear();
  if (text.empty())
    return 0;
  std::u16string token;
  for (char16_t c : text) {
    if (c == separator) {
      out.push_back(std::move(token));
      // A moved-from string has unspecified contents, so it is emptied before reuse.
      token.clear();
    } else {
      token.push_back(c);
    }
  }
  // The last token has no separator after it; a trailing separator therefore yields a final empty
  // entry, as "a," gives "a" and "".
  out.push_back(std::move(token));
  return out.size();
}

size_t SplitPathSegments(std::u16string_view text,
                         std::vector<std::u16string>& out) {
  // This prefix test is case-sensitive: a text starting with "FILE:" keeps its backslashes.
  if (StartsWith(text, u"file:")) {
    std::u16string copy(text);
    std::replace(copy.begin(), copy.end(), u'\\', u'/');
    return SplitAtChar(copy, u'/', out);
  }
  return SplitAtChar(text, u'/', out);
}

namespace {

constexpr size_t kVersionComponents = 4;

// As a lenient decimal conversion: leading blanks and a sign allowed, stops
// at the first non-digit, text without digits gives 0. Saturates.
int64_t LenientDecimal(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
    ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-'))
    negative = s[i++] == '-';
  int64_t value = 0;
  // Clamping after every digit keeps value * 10 far inside int64_t, however long the run. Two
  // components that both exceed the limit compare equal.
  constexpr int64_t kLimit = int64_t{1} << 40;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    value = std::min(kLimit, value * 10 + (s[i] - '0'));
  return negative ? -value : value;
}

// Components past the end of a short version count as 0, so no caller can
// make the comparison read outside the list.
void VersionComponents(const std::string& version, int64_t (&out)[4]) {
  size_t n = 0, start = 0;
  // The <= lets an empty component after a final dot be read as 0. When no dot is left, start
  // becomes size + 1 and the loop ends; "1.10" gives 1, 10, 0, 0.
  while (n < kVersionComponents && start <= version.size()) {
    size_t dot = version.find('.', start);
    if (dot == std::string::npos)
      dot = version.size();
    out[n++] = LenientDecimal(std::string_view(version).substr(start, dot - start));
    start = dot + 1;
  }
  for (; n < kVersionComponents; ++n)
    out[n] = 0;
}

}  // namespace

int CompareVersionsUtf8(const std::string& a, const std::string& b) {
  int64_t ca[kVersionComponents], cb[kVersionComponents];
  VersionComponents(a, ca);
  VersionComponents(b, cb);
  // The first differing component decides, by number and not by text: "1.10" is above "1.9". A
  // fifth component has no effect.
  for (size_t i = 0; i < kVersionComponents; ++i) {
    if (ca[i] != cb[i])
      return ca[i] > cb[i] ? 1 : -1;
  }
  return 0;
}

int CompareVersions(const std::u16string& a, const std::u16string& b) {
  return CompareVersionsUtf8(WideToUtf8String(a), WideToUtf8String(b));
}

}  // namespace lumetra
