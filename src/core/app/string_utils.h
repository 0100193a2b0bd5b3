#pragma once

// Free functions on text. The program's text type is std::u16string (UTF-16
// code units); protocol, HTTP and SQL text is UTF-8 in std::string.
// Every function here is safe to call from any thread: the only shared state
// is two lookup tables, built once under the language's static-init guard.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra {

// ---- Conversion and numbers ------------------------------------------------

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
size_t DecodeUtf8Sequence(std::string_view utf8, size_t i, uint32_t& cp);
void AppendUtf16(std::u16string& out, uint32_t cp);
void AppendUtf8(std::string& out, uint32_t cp);

// Writes the UTF-8 form of `text` (nothing when it is ill-formed).
std::ostream& WriteUtf8(std::ostream& out, const std::u16string& text);

std::u16string IntToWString(int32_t value);
// The value of the leading ASCII digits (no sign, no blanks skipped; wraps on
// overflow). `end`, when given, receives the index where the digits stop.
int32_t ParseDecimalDigits(std::u16string_view text, size_t* end = nullptr);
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

// ---- URL and HTML --------------------------------------------------------------

// Keeps ASCII letters, digits and "."; every other byte becomes "%XX".
std::string UrlEncodeUtf8(std::string_view text);
// "%XX" becomes one byte; a "%" without two hex digits after it is kept as
// it is. "+" stays "+".
std::string UrlDecodeUtf8(std::string_view text);
std::u16string UrlEncode(const std::u16string& text);
// Empty when the decoded bytes are not well-formed UTF-8.
std::u16string UrlDecode(const std::u16string& text);

// '>', '<', '&', '\'' and '"' to their entities.
const std::map<char16_t, std::u16string>& GetHtmlEntityMap();
// UTF-8 text with the five characters escaped; empty for ill-formed input.
std::string HtmlEscape(const std::u16string& text);
// Undoes HtmlEscape; returns the input unchanged when it cannot be the
// output of HtmlEscape (a bare special character or an unknown entity).
std::u16string HtmlUnescape(const std::u16string& text);
// Decodes named (HTML 4) and numeric character references. References to a
// surrogate pair written as two numeric references combine into one
// character; a lone surrogate and values past U+10FFFF become U+FFFD.
void DecodeHtmlEntitiesUtf8(std::istream& in, std::ostream& out);
std::u16string DecodeHtmlEntities(const std::u16string& text);

// ---- Compression and digests --------------------------------------------------

// `out` holds one complete gzip member of `in` (modification time 0).
void GzipCompress(std::string& out, std::string_view in);
// Two lower-case hex digits per byte, high nibble first.
std::u16string HexEncode(std::string_view bytes);
// SHA-256 of the UTF-8 form (an ill-formed text hashes as the empty one).
std::u16string Sha256Hex(const std::u16string& text);
// The first 12 digits of Sha256Hex.
std::u16string ShortHash(const std::u16string& text);
std::u16string HmacSha256Hex(const std::u16string& key,
                             std::string_view message);

// ---- Regular expressions ----------------------------------------------------
// Patterns and subjects are matched as UTF-8 bytes, Perl-like syntax,
// case-sensitive. A compiled pattern is immutable and may be shared between
// threads.

class CompiledRegex;
using RegexPtr = std::shared_ptr<const CompiledRegex>;

// The groups of the last whole-text match; owns the subject they point into.
class RegexMatchResult {
 public:
  // Group 1 <= number < group count that took part in the match; group 0 is
  // refused. Otherwise false and `out` emptied.
  bool GetGroup(size_t number, std::u16string& out) const;
  size_t GroupCount() const { return groups_.size(); }

 private:
  friend bool RegexMatchWithGroups(const RegexPtr&, RegexMatchResult&,
                                   const std::u16string&);
  struct Group {
    bool matched = false;
    size_t begin = 0;
    size_t end = 0;
  };
  std::string subject_;
  std::vector<Group> groups_;
};

// Throws the library's error (a std::runtime_error) when the pattern does not
// compile. For patterns from outside use TryCompileRegex.
RegexPtr CompileRegex(const std::u16string& pattern);
// Null when the pattern does not compile; `error`, when given, says why.
// Subjects of a pattern compiled here are bounded: a text of more than
// 64 KiB in UTF-8 matches nothing.
RegexPtr TryCompileRegex(const std::u16string& pattern,
                         std::string* error = nullptr);
// True when the whole text matches. A null holder matches nothing, and so does
// a match the library gives up on (it reports a failure, never a crash). Long
// subjects are matched on a helper thread with a large stack, since the
// matcher recurses per byte for repeated groups.
bool RegexMatches(const RegexPtr& regex, const std::u16string& text);
bool RegexMatchWithGroups(const RegexPtr& regex, RegexMatchResult& result,
                          const std::u16string& text);
// Every non-overlapping match replaced by `format` ("$1" names a group). A
// null holder or a failed replacement gives the text unchanged.
std::u16string RegexReplace(const RegexPtr& regex, const std::u16string& text,
                            const std::u16string& format);

}  // namespace lumetra
