/*
 * Pins down the text helpers by example: integer text and digit parsing, comparison and search,
 * trimming, splitting and version order. The larger tests loop over a local table of cases, with a
 * trace that names the failing input. Where a helper has exact and case-folding forms, or a form
 * taking zero-terminated text, the same row goes through them, so the variants cannot drift apart.
 */
#include "src/core/app/string_utils.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumetra {
namespace {

TEST(StringUtils, IntegerText) {
  EXPECT_EQ(IntToWString(0), u"0");
  EXPECT_EQ(IntToWString(-42), u"-42");
  EXPECT_EQ(IntToWString(2147483647), u"2147483647");
  EXPECT_EQ(IntToWString(INT32_MIN), u"-2147483648");
  // Starts at a value no parse here could give, so the checks prove that end is written, also when
  // no digit is found.
  size_t end = 99;
  EXPECT_EQ(ParseDecimalDigits(u"123abc", &end), 123);
  EXPECT_EQ(end, 3u);
  // Leading space is not skipped and a sign is not accepted: parsing stops at index 0 and yields
  // 0, the same value as for empty text. Only end tells "no digits" from a real zero.
  EXPECT_EQ(ParseDecimalDigits(u" 12", &end), 0);
  EXPECT_EQ(end, 0u);
  EXPECT_EQ(ParseDecimalDigits(u"-5"), 0);
  EXPECT_EQ(ParseDecimalDigits(u""), 0);
  std::u16string text = u"MiXeD \u00C9T\u00C9";
  ToLowerWide(text);
  EXPECT_EQ(text, u"mixed \u00C9t\u00C9");  // only ASCII letters fold
}

TEST(StringUtils, ComparisonFoldsAsciiOnly) {
  struct Case {
    std::u16string text, other;
    bool equals_no_case, starts, starts_no_case, ends, ends_no_case,
        contains_no_case;
  } cases[] = {
      {u"Feed:abc", u"feed:", false, false, true, false, false, true},
      {u"abc", u"", false, true, true, true, true, true},
      {u"", u"", true, true, true, true, true, true},
      {u"ab", u"abc", false, false, false, false, false, false},
      {u"x.JPG", u".jpg", false, false, false, false, true, true},
      {u"ABC", u"abc", true, false, true, false, true, true},
      {u"\u00C9", u"\u00E9", false, false, false, false, false, false},
      {u"aXbXc", u"xB", false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    // Narrowing unit by unit garbles non-ASCII letters, which matters only to the failure message.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " / " +
                 std::string(c.other.begin(), c.other.end()));
    EXPECT_EQ(EqualsExact(c.text, c.other), c.text == c.other);
    EXPECT_EQ(EqualsNoCase(c.text, c.other), c.equals_no_case);
    EXPECT_EQ(StartsWith(c.text, c.other), c.starts);
    EXPECT_EQ(StartsWithNoCase(c.text, c.other), c.starts_no_case);
    EXPECT_EQ(EndsWith(c.text, c.other), c.ends);
    EXPECT_EQ(EndsWithNoCase(c.text, c.other), c.ends_no_case);
    EXPECT_EQ(ContainsNoCase(c.text, c.other), c.contains_no_case);
    // The compare functions must return zero exactly when the matching equality function says
    // true; the sign for unequal texts is not checked here.
    EXPECT_EQ(CompareNoCase(c.text.c_str(), c.other.c_str()) == 0,
              c.equals_no_case);
    EXPECT_EQ(CompareExact(c.text.c_str(), c.other.c_str()) == 0,
              c.text == c.other);
  }
}

TEST(StringUtils, FindSubstring) {
  // The two numbers are the expected index for the exact and the folding search. In "xAbab" the
  // exact search skips "Ab" and finds "ab" at 3, while the folding one stops at 1. In "aaab" the
  // match of "aab" fails at its third letter, and the search must resume at index 1, not behind
  // the letters already compared.
  struct Case {
    std::u16string haystack, needle;
    size_t exact, no_case;
  } cases[] = {
      {u"abc", u"", 0, 0},
      {u"", u"", 0, 0},
      {u"ab", u"abc", kNotFound, kNotFound},
      {u"aab", u"ab", 1, 1},  // restarts after a failed partial match
      {u"aaab", u"aab", 1, 1},
      {u"xAbab", u"ab", 3, 1},
      {u"abab", u"ab", 0, 0},
      {u"abc", u"d", kNotFound, kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.haystack.begin(), c.haystack.end()) + " / " +
                 std::string(c.needle.begin(), c.needle.end()));
    EXPECT_EQ(FindSubstring(c.haystack.data(), c.haystack.size(),
                            c.needle.data(), c.needle.size()),
              c.exact);
    EXPECT_EQ(FindSubstringNoCase(c.haystack.data(), c.haystack.size(),
                                  c.needle.data(), c.needle.size()),
              c.no_case);
    EXPECT_EQ(FindNoCase(c.haystack.c_str(), c.needle.c_str()), c.no_case);
  }
}

TEST(StringUtils, TrimStopsAtTheDefinedWhiteSpace) {
  EXPECT_EQ(Trim(u" \t\r\n\v\fa b\t "), u"a b");
  EXPECT_EQ(Trim(u"   "), u"");
  EXPECT_EQ(Trim(u""), u"");
  // No-break space and other Unicode spaces are not white space here.
  EXPECT_EQ(Trim(u"\u00A0a\u2003"), u"\u00A0a\u2003");
  const std::u16string text = u"[  ab ]";
  // The range covers "  ab " inside the brackets, indexes 1 to 5. Two leading spaces move start to
  // 3, and dropping the trailing one as well leaves length 2.
  size_t start = 1, length = 5;
  TrimRange(text, start, length);
  EXPECT_EQ(start, 3u);
  EXPECT_EQ(length, 2u);
}

TEST(StringUtils, SplitKeepsEmptyTokens) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> parts;
  } cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u"a,", {u"a", u""}},
      {u",a", {u"", u"a"}},
      {u",", {u"", u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    // Old content must be cleared by the call, even for empty text, which gives no tokens at all.
    // Otherwise n separators give n + 1 tokens.
    std::vector<std::u16string> out = {u"stale"};
    EXPECT_EQ(SplitAtChar(c.text, u',', out), c.parts.size());
    EXPECT_EQ(out, c.parts);
  }
  std::vector<std::u16string> out;
  // Six segments: "file:", two empty ones from the slashes, "C:", "dir" and "a.jpg".
  EXPECT_EQ(SplitPathSegments(u"file:///C:\\dir\\a.jpg", out), 6u);
  EXPECT_EQ(out.back(), u"a.jpg");
  // Only the exact "file:" prefix turns backslashes into separators.
  EXPECT_EQ(SplitPathSegments(u"FILE:///a\\b", out), 4u);
  EXPECT_EQ(out.back(), u"a\\b");
  EXPECT_EQ(SplitPathSegments(u"http://h/a/b.html", out), 5u);
}

TEST(StringUtils, CompareVersions) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"1.11.5.29501", "1.11.5.29501", 0},
      {"1.12.0.1", "1.11.9.9", 1},
      {"1.9.0.0", "1.10.0.0", -1},
      {"1.0.0.0.9", "1.0.0.0.1", 0},  // only four components count
      {" 2.+3.x.4", "2.3.0.4", 0},    // lenient numbers
      {"-1.0.0.0", "0.0.0.0", -1},
      // Short versions must not read past their components: they are 0.
      {"1", "1.0.0.0", 0},
      {"1.2", "1.1.9.9", 1},
      {"", "0.0.0.1", -1},
      {"99999999999999999999.0.0.0", "1.0.0.0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    // The twenty-digit component is too large for 64 bits, yet must still rank above 1 rather than
    // wrap to something smaller.
    EXPECT_EQ(CompareVersionsUtf8(c.a, c.b), c.result);
    // Swapping the arguments must flip the sign, so each row also tests the opposite order.
    EXPECT_EQ(CompareVersionsUtf8(c.b, c.a), -c.result);
  }
  // The wide form must compare components as numbers too: as text, "9" would sort after "10".
  EXPECT_EQ(CompareVersions(u"1.9.0.0", u"1.10.0.0"), -1);
}

}  // namespace
}  // namespace lumetra
