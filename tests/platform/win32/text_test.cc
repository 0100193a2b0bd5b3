/*
 * Checks the conversions between UTF-8, UTF-16 and CESU-8, and case folding limited to ASCII.
 * Tables feed one input to the strict and the lossy converter: on well-formed text both must give
 * the same result, on ill-formed text the strict one fails with an empty output and the lossy one
 * puts in U+FFFD. CESU-8 is tested for round trips, since it can carry lone surrogates that UTF-8
 * cannot.
 */
#include "platform/win32/text.h"

#include <string>

#include <gtest/gtest.h>

namespace ovp {
namespace {

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: with a signed char, bytes from 0x80 up would give a negative index.
  // 0xC3 becomes "C3 ".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
    out += ' ';
  }
  return out;
}

TEST(Text, StrictAndLossyUtf8Decoding) {
  const std::u16string r(1, kReplacementCharacter);
  // The number of replacements follows how far a sequence could still have been valid. E2 82 is a
  // good start cut short and gives one; in ED A0 80 the A0 may not follow ED, so each of the three
  // bytes gives its own.
  struct Case {
    const char* name;
    std::string utf8;
    bool well_formed;
    std::u16string lossy;  // also the strict result when well-formed
  } cases[] = {
      {"empty", "", true, u""},
      {"ascii and zero", std::string("a\0b", 3), true, std::u16string(u"a\0b", 3)},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true,
       u"\u00E9\u20AC\U0001F600"},
      {"highest code point", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
      {"lone continuation", "a\x80" "b", false, u"a" + r + u"b"},
      {"truncated at the end", "a\xC3", false, u"a" + r},
      {"truncated three bytes: one replacement", "\xE2\x82z", false, r + u"z"},
      {"overlong two bytes", "\xC0\xAF", false, r + r},
      {"overlong three bytes", "\xE0\x80\xAF", false, r + r + r},
      {"encoded surrogate", "\xED\xA0\x80", false, r + r + r},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, r + r + r + r},
      {"bad lead", "ok\xFF", false, u"ok" + r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsWellFormedUtf8(c.utf8), c.well_formed);
    // Old content shows that a failed conversion clears its output and leaves no converted prefix
    // behind.
    std::u16string strict = u"stale";
    EXPECT_EQ(Utf8ToUtf16(c.utf8, strict), c.well_formed);
    EXPECT_EQ(strict, c.well_formed ? c.lossy : u"");
    EXPECT_EQ(Utf8ToUtf16Lossy(c.utf8), c.lossy);
  }
}

// ASCII is read eight bytes at a time: a sequence at any place in or after
// such a block is still seen.
TEST(Text, Utf8BeforeAndAfterAsciiRunsOfEveryLength) {
  const std::u16string r(1, kReplacementCharacter);
  // 0 to 17 covers no block, one and two full blocks, and the places just before and after their
  // ends.
  for (size_t pad = 0; pad <= 17; ++pad) {
    SCOPED_TRACE(pad);
    const std::string a(pad, 'a');
    const std::u16string wa(pad, u'a');
    const std::string good = a + "\xC3\xA9" + a;
    std::u16string strict;
    EXPECT_TRUE(IsWellFormedUtf8(good));
    EXPECT_TRUE(Utf8ToUtf16(good, strict));
    EXPECT_EQ(strict, wa + u"\u00E9" + wa);
    // The bad byte stands before a full block, at the very end, and after at least one block. The
    // literal is split after \xFF because c, d, e and f would be read as more hex digits.
    for (const std::string& bad : {a + "\xFF" + "cdefghij", a + "\xE2\x82", "abcdefgh" + a + "\x80"}) {
      EXPECT_FALSE(IsWellFormedUtf8(bad));
      EXPECT_FALSE(Utf8ToUtf16(bad, strict));
    }
    EXPECT_EQ(Utf8ToUtf16Lossy(a + "\xFF" + a), wa + r + wa);
  }
}

TEST(Text, StrictAndLossyUtf16Encoding) {
  struct Case {
    const char* name;
    std::u16string text;
    bool well_formed;
    std::string lossy;
  } cases[] = {
      {"empty", u"", true, ""},
      {"pair joined", u"x\U0001F600", true, "x\xF0\x9F\x98\x80"},
      {"lone high", std::u16string{u'a', char16_t(0xD800)}, false, "a\xEF\xBF\xBD"},
      {"lone low", std::u16string{char16_t(0xDC00), u'b'}, false, "\xEF\xBF\xBD" "b"},
      {"high then letter", std::u16string{char16_t(0xD83D), u'c'}, false, "\xEF\xBF\xBD" "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string strict = "stale";
    EXPECT_EQ(Utf16ToUtf8(c.text, strict), c.well_formed);
    EXPECT_EQ(strict, c.well_formed ? c.lossy : "");
    EXPECT_EQ(Hex(Utf16ToUtf8Lossy(c.text)), Hex(c.lossy));
  }
}

TEST(Text, Cesu8KeepsEveryUtf16UnitApart) {
  const std::u16string pair = u"\U0001F600";
  const std::string cesu8 = Utf16ToCesu8(pair);
  // The pair is D83D DE00, and each half is encoded by itself: D83D as ED A0 BD, DE00 as ED B8 80.
  EXPECT_EQ(Hex(cesu8), Hex("\xED\xA0\xBD\xED\xB8\x80"));
  EXPECT_EQ(Cesu8ToUtf16(cesu8), pair);
  // A lone surrogate, which script strings may hold, survives the round trip.
  const std::u16string lone{u'a', char16_t(0xDC01)};
  EXPECT_EQ(Cesu8ToUtf16(Utf16ToCesu8(lone)), lone);
  // Four-byte UTF-8 reads as its pair; what cannot be read is U+FFFD.
  EXPECT_EQ(Cesu8ToUtf16("\xF0\x9F\x98\x80"), pair);
  EXPECT_EQ(Cesu8ToUtf16("a\xC3"), std::u16string(u"a\uFFFD"));
  // C0 80 is not taken as an encoded zero, as some UTF-8 variants do.
  EXPECT_EQ(Cesu8ToUtf16("\xC0\x80"), std::u16string(u"\uFFFD\uFFFD"));
}

TEST(Text, AsciiCaseFoldsAsciiLettersOnly) {
  EXPECT_EQ(LowerAscii(std::string_view("MiXeD-09_Z\xC3\x89")), "mixed-09_z\xC3\x89");
  EXPECT_EQ(LowerAscii(std::u16string_view(u"\u00C9T\u00C9 A")), u"\u00C9t\u00C9 a");
  std::u16string text = u"ABC";
  LowerAsciiInPlace(text);
  EXPECT_EQ(text, u"abc");
  EXPECT_TRUE(EqualsIgnoringAsciiCase(u"ClassName", u"classNAME"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase(std::string_view("A"), std::string_view("a")));
  EXPECT_FALSE(EqualsIgnoringAsciiCase(u"\u00C9", u"\u00E9"));  // not ASCII
  EXPECT_FALSE(EqualsIgnoringAsciiCase(u"a", u"ab"));
  // These pairs differ by 0x20 just as A and a do, so a fold that sets that bit without a range
  // check would call them equal.
  EXPECT_FALSE(EqualsIgnoringAsciiCase(u"@", u"`"));  // neighbours of the letters
  EXPECT_FALSE(EqualsIgnoringAsciiCase(u"[", u"{"));
}

}  // namespace
}  // namespace ovp
