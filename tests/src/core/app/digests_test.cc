#include "src/core/app/digests.h"

#include <string>

#include <gtest/gtest.h>

#include "src/core/app/utf.h"

namespace lumetra {
namespace {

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

}  // namespace
}  // namespace lumetra
