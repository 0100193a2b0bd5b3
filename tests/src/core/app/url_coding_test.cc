#include "src/core/app/url_coding.h"

#include <string>

#include <gtest/gtest.h>


namespace lumetra {
namespace {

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

}  // namespace
}  // namespace lumetra
