/*
 * Checks the BSTR functions and the owning wrapper around them. The length is stored with the
 * string rather than found by a scan, so the tests cover embedded zeros, odd byte counts, null as
 * the empty string, and the handover of ownership between wrappers and raw pointers.
 */
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

namespace {

TEST(Bstr, LengthsCountEmbeddedZeros) {
  // Lengths are in UTF-16 units, not characters: in the last case U+00E9 takes one unit and
  // U+1F600 a surrogate pair, so 1 + 2 = 3.
  struct Case {
    std::u16string text;
    UINT length;
  } cases[] = {
      {u"", 0},
      {u"abc", 3},
      {std::u16string(u"a\0b", 3), 3},
      {std::u16string(u"\0\0", 2), 2},
      {u"\u00e9\U0001F600", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    BSTR b = SysAllocStringLen(c.text.data(), static_cast<UINT>(c.text.size()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), c.length);
    EXPECT_EQ(SysStringByteLen(b), c.length * 2);
    EXPECT_EQ(ovp::BstrToU16String(b), c.text);
    EXPECT_EQ(b[c.length], u'\0');
    SysFreeString(b);
  }
}

TEST(Bstr, SysAllocStringStopsAtTheTerminator) {
  BSTR b = SysAllocString(u"ab\0cd");
  EXPECT_EQ(SysStringLen(b), 2u);
  SysFreeString(b);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

TEST(Bstr, NullIsTheEmptyString) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_EQ(ovp::BstrToU16String(nullptr), u"");
  SysFreeString(nullptr);
}

TEST(Bstr, NullTextGivesZeroedRoom) {
  BSTR b = SysAllocStringLen(nullptr, 4);
  ASSERT_EQ(SysStringLen(b), 4u);
  // The loop runs to 4 inclusive, so it also reads the terminator behind the four units.
  for (int i = 0; i <= 4; ++i)
    EXPECT_EQ(b[i], 0);
  SysFreeString(b);
}

TEST(Bstr, ByteLengthsMayBeOdd) {
  BSTR b = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(b), 3u);
  // Three bytes hold one whole 16-bit unit, 3 / 2 = 1; the odd byte shows only in the byte length.
  EXPECT_EQ(SysStringLen(b), 1u);
  EXPECT_EQ(std::memcmp(b, "abc\0", 4), 0);
  SysFreeString(b);
}

TEST(Bstr, ScopedBstrOwnsItsText) {
  ovp::ScopedBstr a(u"feed");
  EXPECT_EQ(a.Length(), 4u);
  ovp::ScopedBstr b(std::move(a));
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(b.ToU16String(), u"feed");
  *b.Receive() = SysAllocString(u"other");
  EXPECT_EQ(b.ToU16String(), u"other");
  BSTR raw = b.Release();
  EXPECT_EQ(b.Get(), nullptr);
  SysFreeString(raw);
}

}  // namespace
