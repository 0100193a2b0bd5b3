/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions against bytes and code units
 * written out in full. Good input must come back unchanged; ill-formed input must return false and
 * leave the output empty, never partly filled. Outputs start as "stale" in the failure checks, so
 * a conversion that gave up without clearing them is caught.
 */
#include "src/core/app/utf.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>


namespace lumetra {
namespace {

TEST(StringUtils, Utf8AndWideRoundTrip) {
  struct Case {
    const char* name;
    // The row with a zero inside passes its length, since a string built from the bare literal
    // would end at the zero.
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"empty", "", u""},
      {"ascii", "abc", u"abc"},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"astral", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      // Runs of ASCII longer than a block, with wider characters at every
      // offset within and after them.
      {"ascii blocks", "0123456789abcdefXYZ", u"0123456789abcdefXYZ"},
      {"wide after seven", "abcdefg\xC3\xA9", u"abcdefg\u00E9"},
      {"wide after eight", "abcdefgh\xC3\xA9i", u"abcdefgh\u00E9i"},
      {"wide inside a block", "abc\xE2\x82\xAC" "defghijklm", u"abc\u20ACdefghijklm"},
      {"astral between blocks", "abcdefgh\xF0\x9F\x98\x80ijklmnop",
       u"abcdefgh\U0001F600ijklmnop"},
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
      "abcdefgh\xFF",        // after a whole block
      "abcdefghijkl\xC3",    // truncated after a block and a half
  };
  for (const std::string& s : bad_utf8) {
    SCOPED_TRACE(s);
    std::u16string out = u"stale";
    EXPECT_FALSE(Utf8ToWide(out, s));
    EXPECT_TRUE(out.empty());
    // This form returns no flag, so bad input and empty input look the same to its caller.
    EXPECT_TRUE(Utf8ToWideString(s).empty());
  }
  const std::u16string bad_wide[] = {std::u16string(1, char16_t(0xD800)),
                                     std::u16string(1, char16_t(0xDC00)),
                                     std::u16string({char16_t(0xD800), u'a'})};
  // The last row has a high surrogate followed by an ordinary letter, so checking for the end of
  // the text is not enough.
  for (const std::u16string& s : bad_wide) {
    std::string out = "stale";
    EXPECT_FALSE(WideToUtf8(s, out));
    EXPECT_TRUE(out.empty());
  }
}

TEST(StringUtils, EdgeCasesOfTheConversions) {
  std::u16string wide = u"stale";
  // C0 80 is zero spelled in two bytes, an overlong form, and is refused like the others.
  EXPECT_FALSE(Utf8ToWide(wide, "\xC0\x80"));
  EXPECT_TRUE(wide.empty());
  ASSERT_TRUE(Utf8ToWide(wide, "\xF0\x9F\x98\x80"));
  // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten,
  // 0x200, give 0xDE00.
  EXPECT_EQ(wide, (std::u16string{char16_t(0xD83D), char16_t(0xDE00)}));
  std::ostringstream out;
  WriteUtf8(out, u"\u00E9t\u00E9") << "|";
  // Ill-formed text adds nothing to the stream and leaves what was written before it.
  WriteUtf8(out, std::u16string(1, char16_t(0xDC00)));
  EXPECT_EQ(out.str(), "\xC3\xA9t\xC3\xA9|");
}

}  // namespace
}  // namespace lumetra
