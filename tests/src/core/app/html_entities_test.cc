/*
 * Pins down three conversions between plain text and HTML entities. Escaping turns UTF-16 into
 * UTF-8 and touches five characters; its inverse undoes just those five and works in UTF-16. The
 * third decoder is wider: it knows named entities and numeric references, and joins surrogates
 * written as two references. The round trip at the end of the first test needs a UTF-8 conversion
 * between the two directions.
 */
#include "src/core/app/html_entities.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "src/core/app/utf.h"

namespace lumetra {
namespace {

TEST(StringUtils, HtmlEscapeAndUnescape) {
  EXPECT_EQ(GetHtmlEntityMap().size(), 5u);
  EXPECT_EQ(HtmlEscape(u"<a href=\"x\">Tom's & \u00E9</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom&#039;s &amp; \xC3\xA9&lt;/a&gt;");
  // An unpaired surrogate has no UTF-8 form, and the result is then an empty string.
  EXPECT_EQ(HtmlEscape(std::u16string(1, char16_t(0xD800))), "");

  // One unescaped character leaves the whole text as it was, including valid entities after it.
  // Decoding is a single pass: "&amp;lt;" becomes "&lt;" and not "<".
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
  // A reference counts when its semicolon is there. Without it a name stays as text, but a number
  // vanishes with its digits. For the split pair, D83D gives 0x3D and DE00 gives 0x200, so 0x10000
  // + (0x3D << 10) + 0x200 = 0x1F600.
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

}  // namespace
}  // namespace lumetra
