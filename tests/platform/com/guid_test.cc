/*
 * Checks GUID text conversion in both directions, through the narrow-string helpers and the COM
 * functions, and the shape of newly created GUIDs. The accepted text is the braced form with
 * hyphens at fixed places; output is in upper case, while input may be in either case.
 */
#include "platform/com/guid.h"

#include <set>

#include <gtest/gtest.h>

namespace {

constexpr GUID kSample = {
    0x9a78797b, 0x4249, 0x48d1, {0x91, 0xd3, 0xb8, 0x34, 0xd1, 0xe3, 0x5e, 0xb8}};

TEST(Guid, TextRoundTrips) {
  struct Case {
    GUID guid;
    const char* text;
  } cases[] = {
      {kSample, "{9A78797B-4249-48D1-91D3-B834D1E35EB8}"},
      {GUID_NULL, "{00000000-0000-0000-0000-000000000000}"},
      {{0xffffffff, 0xffff, 0xffff, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
       "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
      {{0x00000001, 0x0002, 0x0003, {0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b}},
       "{00000001-0002-0003-0405-060708090A0B}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ovp::GuidToString(c.guid), c.text);
    std::optional<GUID> back = ovp::ParseGuid(std::string_view(c.text));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.guid);
    // The text is 38 characters, two braces, four hyphens and 32 digits, and the terminator makes
    // 39. StringFromGUID2 counts the terminator in its result.
    OLECHAR buf[39];
    ASSERT_EQ(StringFromGUID2(c.guid, buf, 39), 39);
    CLSID parsed;
    ASSERT_EQ(CLSIDFromString(buf, &parsed), S_OK);
    EXPECT_EQ(parsed, c.guid);
  }
}

TEST(Guid, AcceptsLowerCaseAndRejectsOtherShapes) {
  EXPECT_EQ(ovp::ParseGuid(std::string_view("{9a78797b-4249-48d1-91d3-b834d1e35eb8}")), kSample);
  // Most entries break one rule each: braces, length, separator or digit. The last has the right
  // length and the right number of digits and hyphens, so only a check of hyphen positions rejects
  // it.
  const char* bad[] = {
      "",
      "9A78797B-4249-48D1-91D3-B834D1E35EB8",
      "{9A78797B-4249-48D1-91D3-B834D1E35EB}",
      "{9A78797B-4249-48D1-91D3-B834D1E35EB88}",
      "{9A78797B 4249-48D1-91D3-B834D1E35EB8}",
      "{9A78797B-4249-48D1-91D3-B834D1E35EG8}",
      "(9A78797B-4249-48D1-91D3-B834D1E35EB8)",
      "{9A78797B-424948D1-91D3-B834D1E35EB8-}",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ovp::ParseGuid(std::string_view(text)));
    // The texts are plain ASCII, so widening byte by byte gives valid UTF-16.
    std::u16string wide(text, text + std::strlen(text));
    CLSID out;
    EXPECT_EQ(CLSIDFromString(wide.c_str(), &out), CO_E_CLASSSTRING);
  }
}

TEST(Guid, StringFromGuid2NeedsRoomForTheTerminator) {
  OLECHAR buf[39];
  // 38 units would hold the text but not its terminator, and the answer is 0 rather than a cut-off
  // string.
  EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);
}

TEST(Guid, CreatesDistinctVersionFourGuids) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    // The top four bits of Data3 hold the version, 4 for random GUIDs; the top two bits of
    // Data4[0] hold the variant, binary 10.
    EXPECT_EQ(g.Data3 >> 12, 4);
    EXPECT_EQ(g.Data4[0] & 0xc0, 0x80);
    seen.insert(ovp::GuidToString(g));
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
