#include "src/core/app/string_utils.h"

#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <zlib.h>

namespace lumetra {
namespace {

TEST(StringUtils, Utf8AndWideRoundTrip) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"empty", "", u""},
      {"ascii", "abc", u"abc"},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"astral", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string wide;
    EXPECT_TRUE(Utf8ToWide(wide, c.utf8));
    EXPECT_EQ(wide, c.wide);
    std::string utf8;
    EXPECT_TRUE(WideToUtf8(c.wide, utf8));
    EXPECT_EQ(utf8, c.utf8);
  }
}

TEST(StringUtils, IllFormedInputEmptiesTheOutput) {
  const std::string bad_utf8[] = {
      "\x80",              // lone continuation
      "\xC3",              // truncated
      "\xC0\xAF",          // overlong
      "\xED\xA0\x80",      // encoded surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "ok\xFF",
  };
  for (const std::string& s : bad_utf8) {
    SCOPED_TRACE(s);
    std::u16string out = u"stale";
    EXPECT_FALSE(Utf8ToWide(out, s));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(Utf8ToWideString(s).empty());
  }
  const std::u16string bad_wide[] = {std::u16string(1, char16_t(0xD800)),
                                     std::u16string(1, char16_t(0xDC00)),
                                     std::u16string({char16_t(0xD800), u'a'})};
  for (const std::u16string& s : bad_wide) {
    std::string out = "stale";
    EXPECT_FALSE(WideToUtf8(s, out));
    EXPECT_TRUE(out.empty());
  }
}

TEST(StringUtils, EdgeCasesOfTheConversions) {
  std::u16string wide = u"stale";
  EXPECT_FALSE(Utf8ToWide(wide, "\xC0\x80"));
  EXPECT_TRUE(wide.empty());
  ASSERT_TRUE(Utf8ToWide(wide, "\xF0\x9F\x98\x80"));
  EXPECT_EQ(wide, (std::u16string{char16_t(0xD83D), char16_t(0xDE00)}));
  std::ostringstream out;
  WriteUtf8(out, u"\u00E9t\u00E9") << "|";
  WriteUtf8(out, std::u16string(1, char16_t(0xDC00)));
  EXPECT_EQ(out.str(), "\xC3\xA9t\xC3\xA9|");
}

TEST(StringUtils, IntegerText) {
  EXPECT_EQ(IntToWString(0), u"0");
  EXPECT_EQ(IntToWString(-42), u"-42");
  EXPECT_EQ(IntToWString(2147483647), u"2147483647");
  EXPECT_EQ(IntToWString(INT32_MIN), u"-2147483648");
  size_t end = 99;
  EXPECT_EQ(ParseDecimalDigits(u"123abc", &end), 123);
  EXPECT_EQ(end, 3u);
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
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " / " +
                 std::string(c.other.begin(), c.other.end()));
    EXPECT_EQ(EqualsExact(c.text, c.other), c.text == c.other);
    EXPECT_EQ(EqualsNoCase(c.text, c.other), c.equals_no_case);
    EXPECT_EQ(StartsWith(c.text, c.other), c.starts);
    EXPECT_EQ(StartsWithNoCase(c.text, c.other), c.starts_no_case);
    EXPECT_EQ(EndsWith(c.text, c.other), c.ends);
    EXPECT_EQ(EndsWithNoCase(c.text, c.other), c.ends_no_case);
    EXPECT_EQ(ContainsNoCase(c.text, c.other), c.contains_no_case);
    EXPECT_EQ(CompareNoCase(c.text.c_str(), c.other.c_str()) == 0,
              c.equals_no_case);
    EXPECT_EQ(CompareExact(c.text.c_str(), c.other.c_str()) == 0,
              c.text == c.other);
  }
}

TEST(StringUtils, FindSubstring) {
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
    std::vector<std::u16string> out = {u"stale"};
    EXPECT_EQ(SplitAtChar(c.text, u',', out), c.parts.size());
    EXPECT_EQ(out, c.parts);
  }
  std::vector<std::u16string> out;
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
    EXPECT_EQ(CompareVersionsUtf8(c.a, c.b), c.result);
    EXPECT_EQ(CompareVersionsUtf8(c.b, c.a), -c.result);
  }
  EXPECT_EQ(CompareVersions(u"1.9.0.0", u"1.10.0.0"), -1);
}

TEST(StringUtils, UrlEncoding) {
  EXPECT_EQ(UrlEncodeUtf8("a b-c.d~"), "a%20b%2Dc.d%7E");
  EXPECT_EQ(UrlEncodeUtf8("_+/\xC3\xA9"), "%5F%2B%2F%C3%A9");
  EXPECT_EQ(UrlEncodeUtf8(std::string("ab\0cd", 5)), "ab");  // stops at zero
  EXPECT_EQ(UrlEncode(u"\u00E9 x"), u"%C3%A9%20x");

  struct Case {
    std::string in, out;
  } cases[] = {
      {"a%20b", "a b"},
      {"%c3%A9", "\xC3\xA9"},
      {"a+b", "a+b"},
      {"%00", std::string(1, '\0')},
      // A "%" without two hex digits stays as it is; nothing past the end
      // of the text is read.
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%41", "%zzA"},
      {"%%41", "%A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(UrlDecodeUtf8(c.in), c.out);
  }
  EXPECT_EQ(UrlDecode(u"%C3%A9t%C3%A9"), u"\u00E9t\u00E9");
  EXPECT_EQ(UrlDecode(u"%C3"), u"");  // not well-formed once decoded
}

TEST(StringUtils, HtmlEscapeAndUnescape) {
  EXPECT_EQ(GetHtmlEntityMap().size(), 5u);
  EXPECT_EQ(HtmlEscape(u"<a href=\"x\">Tom's & \u00E9</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom&#039;s &amp; \xC3\xA9&lt;/a&gt;");
  EXPECT_EQ(HtmlEscape(std::u16string(1, char16_t(0xD800))), "");

  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"a &lt; b", u"a < b"},
      {u"a < b &lt;", u"a < b &lt;"},  // not escaped text comes back as is
      {u"AT&T", u"AT&T"},
      {u"&quot;&amp;&#039;&lt;&gt;", u"\"&'<>"},
      {u"&amp;lt;", u"&lt;"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    EXPECT_EQ(HtmlUnescape(c.in), c.out);
  }
  const std::u16string original = u"x < \"y\" & 'z' >";
  EXPECT_EQ(HtmlUnescape(Utf8ToWideString(HtmlEscape(original))), original);
}

TEST(StringUtils, DecodeHtmlEntities) {
  struct Case {
    const char* name;
    std::u16string in, out;
  } cases[] = {
      {"named and numeric", u"&eacute;&#233;&#xE9;&bogus;",
       u"\u00E9\u00E9\u00E9&bogus;"},
      {"ang is not decoded", u"&ang;", u"&ang;"},
      {"empty numeric", u"x&#;y", u"x;y"},
      {"names are case-sensitive", u"&Agrave;&agrave;&AGRAVE;",
       u"\u00C0\u00E0&AGRAVE;"},
      {"special names", u"&lt;&gt;&amp;&quot;&euro;&hearts;",
       u"<>&\"\u20AC\u2665"},
      {"hex either case", u"&#X41;&#x6a;", u"Aj"},
      {"bare ampersand", u"a & b &", u"a & b &"},
      {"double ampersand", u"&&amp;", u"&&"},
      {"unterminated name mid-text", u"&amp x", u"&amp x"},
      {"text ending in a name keeps it", u"AT&T", u"AT&T"},
      {"unterminated number mid-text is dropped", u"a&#65 b", u"a b"},
      {"unterminated number at the end is dropped", u"a&#65", u"a"},
      {"digits in names", u"&frac12;&sup2;", u"\u00BD\u00B2"},
      // Code points past U+FFFF come out whole, as a surrogate pair.
      {"astral decimal", u"&#128512;", u"\U0001F600"},
      {"astral hex", u"x&#x1F600;y", u"x\U0001F600y"},
      // A pair written as two references is one character.
      {"pair as two references", u"&#xD83D;&#xDE00;", u"\U0001F600"},
      {"pair in decimal", u"&#55357;&#56832;!", u"\U0001F600!"},
      // A surrogate without its partner cannot be text: U+FFFD, and the
      // rest of the text survives.
      {"lone high", u"a&#xD83D;b", u"a\uFFFDb"},
      {"lone high at the end", u"a&#xD83D;", u"a\uFFFD"},
      {"lone low", u"a&#xDE00;b", u"a\uFFFDb"},
      {"two highs", u"&#xD83D;&#xD83D;&#xDE00;", u"\uFFFD\U0001F600"},
      {"past U+10FFFF", u"a&#x110000;b&#99999999999999;c",
       u"a\uFFFDb\uFFFDc"},
      {"non-ASCII text passes", u"\u00E9\u4E2D&amp;", u"\u00E9\u4E2D&"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeHtmlEntities(c.in), c.out);
  }
}

TEST(StringUtils, GzipWritesOneMemberThatInflatesBack) {
  std::string input;
  for (int i = 0; i < 2000; ++i)
    input += "line " + std::to_string(i) + " of the log\n";
  for (const std::string& in : {input, std::string()}) {
    SCOPED_TRACE(in.size());
    std::string gz = "stale";
    GzipCompress(gz, in);
    ASSERT_GE(gz.size(), 18u);
    // Magic, deflate, no flags (no name or comment), modification time 0.
    EXPECT_EQ(gz.substr(0, 8), std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8));
    // Inflate with zlib itself, which checks the CRC and length trailer.
    z_stream z{};
    ASSERT_EQ(inflateInit2(&z, 16 + 15), Z_OK);
    std::string back(in.size() + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(gz.data());
    z.avail_in = static_cast<uInt>(gz.size());
    z.next_out = reinterpret_cast<Bytef*>(back.data());
    z.avail_out = static_cast<uInt>(back.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u);  // exactly one member, nothing after it
    back.resize(z.total_out);
    inflateEnd(&z);
    EXPECT_EQ(back, in);
  }
  std::string gz;
  GzipCompress(gz, input);
  EXPECT_LT(gz.size(), input.size() / 4);
}

TEST(StringUtils, DigestsMatchPublishedVectors) {
  // FIPS 180-2 examples.
  EXPECT_EQ(Sha256Hex(u"abc"),
            u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(u""),
            u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex(u"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            u"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(ShortHash(u"abc"), u"ba7816bf8f01");
  // Hashed over UTF-8: U+00E9 is the two bytes C3 A9.
  EXPECT_EQ(Sha256Hex(u"\u00E9"), Sha256Hex(Utf8ToWideString("\xC3\xA9")));
  EXPECT_NE(Sha256Hex(u"\u00E9"), Sha256Hex(u"\u00C3\u00A9"));
  // An ill-formed text hashes as the empty text.
  EXPECT_EQ(Sha256Hex(std::u16string(1, char16_t(0xD800))), Sha256Hex(u""));

  // RFC 4231 test cases 1 and 2.
  EXPECT_EQ(HmacSha256Hex(std::u16string(20, char16_t(0x0B)), "Hi There"),
            u"b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(HmacSha256Hex(u"Jefe", "what do ya want for nothing?"),
            u"5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");

  EXPECT_EQ(HexEncode(std::string("\x00\x0F\xA5\xFF", 4)), u"000fa5ff");
  EXPECT_EQ(HexEncode(""), u"");
}

TEST(StringUtils, RegexMatchesTheWholeText) {
  const RegexPtr re = CompileRegex(u"([a-z]+)-(\\d+)(x)?");
  EXPECT_TRUE(RegexMatches(re, u"abc-12"));
  EXPECT_FALSE(RegexMatches(re, u"abc-12 tail"));  // not a search
  EXPECT_FALSE(RegexMatches(re, u"ABC-12"));       // case-sensitive

  RegexMatchResult result;
  ASSERT_TRUE(RegexMatchWithGroups(re, result, u"abc-12"));
  std::u16string group = u"stale";
  EXPECT_FALSE(result.GetGroup(0, group));  // the whole match is refused
  EXPECT_TRUE(group.empty());
  EXPECT_TRUE(result.GetGroup(1, group));
  EXPECT_EQ(group, u"abc");
  EXPECT_TRUE(result.GetGroup(2, group));
  EXPECT_EQ(group, u"12");
  EXPECT_FALSE(result.GetGroup(3, group));  // did not take part
  EXPECT_FALSE(result.GetGroup(4, group));  // no such group
  EXPECT_FALSE(RegexMatchWithGroups(re, result, u"nope"));
  EXPECT_FALSE(result.GetGroup(1, group));

  // Patterns and subjects are UTF-8: a non-ASCII character is several bytes.
  const RegexPtr utf8 = CompileRegex(u"caf(\u00E9|..)");
  ASSERT_TRUE(RegexMatchWithGroups(utf8, result, u"caf\u00E9"));
  EXPECT_TRUE(result.GetGroup(1, group));
  EXPECT_EQ(group, u"\u00E9");
}

TEST(StringUtils, RegexReplaceAndBadPatterns) {
  const RegexPtr re = CompileRegex(u"(\\w+)@(\\w+)");
  EXPECT_EQ(RegexReplace(re, u"a@b, c@d", u"$2 at $1"), u"b at a, d at c");
  EXPECT_EQ(RegexReplace(CompileRegex(u"\\{ovVersion\\}"),
                         u"x?v={ovVersion}&w={ovVersion}", u"1.2"),
            u"x?v=1.2&w=1.2");

  EXPECT_THROW(CompileRegex(u"(unclosed"), std::runtime_error);
  std::string error;
  EXPECT_EQ(TryCompileRegex(u"a[b", &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_NE(TryCompileRegex(u"a[b]"), nullptr);
  // A pattern that did not compile matches nothing and replaces nothing.
  RegexMatchResult result;
  EXPECT_FALSE(RegexMatches(nullptr, u""));
  EXPECT_FALSE(RegexMatchWithGroups(nullptr, result, u"x"));
  EXPECT_EQ(RegexReplace(nullptr, u"keep", u"x"), u"keep");
}

TEST(StringUtils, LongSubjectsDoNotOverflowTheStack) {
  // A repeated group recurses per byte: far too deep for a thread's stack.
  const std::u16string long_text(100000, u'a');
  const RegexPtr own = CompileRegex(u"(a|b)*");
  EXPECT_TRUE(RegexMatches(own, long_text));
  RegexMatchResult result;
  EXPECT_TRUE(RegexMatchWithGroups(own, result, long_text + u"b"));
  std::u16string group;
  EXPECT_TRUE(result.GetGroup(1, group));
  EXPECT_EQ(group, u"b");
  EXPECT_EQ(RegexReplace(CompileRegex(u"(a)+"), long_text, u"x"), u"x");

  // A pattern from outside gets no subject past its bound.
  const RegexPtr outside = TryCompileRegex(u"(a|b)*");
  ASSERT_TRUE(outside);
  EXPECT_TRUE(RegexMatches(outside, std::u16string(60000, u'a')));
  EXPECT_FALSE(RegexMatches(outside, long_text));
  EXPECT_FALSE(RegexMatchWithGroups(outside, result, long_text));
  EXPECT_EQ(RegexReplace(outside, long_text, u"x"), long_text);
  EXPECT_EQ(RegexReplace(outside, u"ab", u"x"), u"xx");
}

}  // namespace
}  // namespace lumetra
