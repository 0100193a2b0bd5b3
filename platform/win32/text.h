#pragma once

// The one UTF-8/UTF-16 conversion and ASCII case folding of the program,
// what the system's string conversions and case mappings gave it. Strict
// forms fail on ill-formed input (bad UTF-8 bytes, lone surrogates); lossy
// forms put U+FFFD in place of each ill-formed part, one per maximal bad
// subsequence as the Unicode standard recommends. Case folding touches the
// ASCII letters only, so it is the same in every locale. No state: any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovp {

inline constexpr char16_t kReplacementCharacter = 0xFFFD;

// ---- Code points ------------------------------------------------------------

// The length of the well-formed UTF-8 sequence at |i| and its code point in
// |cp|; 0 when there is none (an overlong form, a surrogate, a value past
// U+10FFFF, a bad or missing continuation byte, or |i| past the end).
size_t DecodeUtf8Sequence(std::string_view utf8, size_t i, uint32_t& cp);
// Write one code point (at most U+10FFFF). AppendUtf8 writes a surrogate
// code point in three bytes as CESU-8 does; AppendUtf16 writes a pair for
// code points past U+FFFF.
void AppendUtf16(std::u16string& out, uint32_t cp);
void AppendUtf8(std::string& out, uint32_t cp);

inline constexpr bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline constexpr bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
inline constexpr bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// ---- Conversions ------------------------------------------------------------

// Strict: false, and |out| emptied, for ill-formed input.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& out);
bool Utf16ToUtf8(std::u16string_view text, std::string& out);
bool IsWellFormedUtf8(std::string_view utf8);
// True when every surrogate is half of a pair.
bool IsWellFormedUtf16(std::u16string_view text);

// Lossy: never fail.
std::u16string Utf8ToUtf16Lossy(std::string_view utf8);
std::string Utf16ToUtf8Lossy(std::u16string_view text);

// CESU-8, the form a script engine keeps its strings in: every UTF-16 unit
// on its own, so a pair stays two characters and a lone surrogate survives.
// The decoder also takes four-byte UTF-8; what it cannot read is U+FFFD.
std::string Utf16ToCesu8(std::u16string_view text);
std::u16string Cesu8ToUtf16(std::string_view cesu8);

// ---- ASCII case ---------------------------------------------------------------

inline constexpr char ToLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
inline constexpr char16_t ToLowerAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}
std::string LowerAscii(std::string_view text);
std::u16string LowerAscii(std::u16string_view text);
void LowerAsciiInPlace(std::string& text);
void LowerAsciiInPlace(std::u16string& text);

// Equal when the texts differ at most in the case of ASCII letters, as
// member names, tag names and host names are compared.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);

}  // namespace ovp
