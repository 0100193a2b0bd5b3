/*
 * Checks how the bytes of an HTML page are decoded to UTF-8 and how the charset label is read out
 * of a Content-Type value.
 */
#include "platform/browser/html_charset.h"

#include <string>

#include <gtest/gtest.h>

namespace ovp {
namespace {

// The cases fix an order: a byte-order mark beats the HTTP charset, which beats a meta tag.
// Without a usable label, valid UTF-8 is kept and other bytes are read as a Western single-byte
// encoding, where E9 becomes C3 A9. A meta tag naming UTF-16 is read as UTF-8, because a tag
// readable as ASCII cannot be in UTF-16.
TEST(HtmlCharset, PicksTheEncodingAsBrowsersDo) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string declared;
    std::string utf8;
  } cases[] = {
      {"undeclared UTF-8", "caf\xC3\xA9", "", "caf\xC3\xA9"},
      {"undeclared, not UTF-8", "caf\xE9", "", "caf\xC3\xA9"},
      {"HTTP charset", "caf\xE9", "ISO-8859-1", "caf\xC3\xA9"},
      {"HTTP charset beats meta", "<meta charset=utf-8>\xE9", "windows-1252",
       "<meta charset=utf-8>\xC3\xA9"},
      {"meta charset", "<meta charset=\"koi8-r\">\xC1", "", "<meta charset=\"koi8-r\">\xD0\xB0"},
      {"meta in a comment is ignored", "<!-- <meta charset=koi8-r> -->\xC3\xA9", "",
       "<!-- <meta charset=koi8-r> -->\xC3\xA9"},
      {"meta claiming UTF-16", "<meta charset=utf-16>\xC3\xA9", "", "<meta charset=utf-16>\xC3\xA9"},
      {"unknown label falls back", "caf\xE9", "no-such-charset", "caf\xC3\xA9"},
      {"byte-order mark wins", "\xEF\xBB\xBF" "caf\xC3\xA9", "windows-1252", "caf\xC3\xA9"},
      {"UTF-16LE mark", std::string("\xFF\xFEh\0i\0", 6), "", "hi"},
      {"bad UTF-8 declared", "a\xFF" "b", "utf-8", "a\xEF\xBF\xBD" "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeHtmlBytes(c.bytes, c.declared), c.utf8);
  }
}

// The label comes back in lower case, without quotes or surrounding blanks, and is empty when
// there is no charset parameter.
TEST(HtmlCharset, CharsetOfAContentType) {
  struct Case {
    const char* value;
    const char* charset;
  } cases[] = {
      {"text/html; charset=Windows-1252", "windows-1252"},
      {"text/html;charset=\"utf-8\"", "utf-8"},
      {"text/html; q=1; charset = koi8-r ; x=y", "koi8-r"},
      {"text/html", ""},
      {"text/html; foo=bar", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CharsetFromContentType(c.value), c.charset);
  }
}

}  // namespace
}  // namespace ovp
