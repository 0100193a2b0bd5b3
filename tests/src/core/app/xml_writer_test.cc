/*
 * Compares the writer's output, byte for byte, with expected XML in pretty and plain form. Start
 * and end calls move a depth counter that sets the indentation of pretty output, and GetText
 * returns what has been written so far without closing anything. Larger documents are put together
 * from several writers, whose depths have to match for the lines to align.
 */
#include "src/core/app/xml_writer.h"

#include <gtest/gtest.h>

#include "src/core/app/create_guid.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/string_utils.h"

namespace lumetra {
namespace {

// The same calls serve each writer, so differences in output come from the constructor arguments
// alone: the starting depth and whether to print pretty.
void WriteSample(XmlWriter& writer) {
  writer.WriteHeader();
  writer.StartElement("a");
  writer.WriteElement("b", u"x & y");
  writer.EndElement();
}

TEST(XmlWriter, PrettyAndPlainOutputAreByteExact) {
  XmlWriter pretty(0, true);
  WriteSample(pretty);
  EXPECT_EQ(WideToUtf8String(pretty.GetText()),
            "<?xml version=\"1.0\"?>\n"
            "<a>\n"
            "\t<b>x &amp; y</b>\n"
            "</a>\n");
  XmlWriter plain(0, false);
  WriteSample(plain);
  EXPECT_EQ(WideToUtf8String(plain.GetText()),
            "<?xml version=\"1.0\"?><a><b>x &amp; y</b></a>");
  // Depth only indents pretty output.
  XmlWriter deep_plain(3, false);
  WriteSample(deep_plain);
  EXPECT_EQ(deep_plain.GetText(), plain.GetText());
}

TEST(XmlWriter, ElementsAndText) {
  struct Case {
    const char* name;
    void (*write)(XmlWriter&);
    const char* expected;
  } cases[] = {
      {"empty text", [](XmlWriter& w) { w.WriteElement("b", u""); }, "<b/>"},
      {"all five escaped",
       [](XmlWriter& w) { w.WriteElement("t", u"<'\"&>"); },
       "<t>&lt;&#039;&quot;&amp;&gt;</t>"},
      {"raw text is not escaped",
       [](XmlWriter& w) { w.WriteText(u"<x>a < b</x>"); }, "<x>a < b</x>"},
      {"end with nothing open",
       [](XmlWriter& w) {
         // An end with nothing open must write nothing and leave the depth at 0; at -1 the next
         // element would be counted wrongly.
         w.EndElement();
         w.StartElement("a");
         w.EndElement();
         w.EndElement();
       },
       "<a></a>"},
      {"nested starts",
       [](XmlWriter& w) {
         w.StartElement("a");
         w.StartElement("b");
         w.WriteElement("c", u"1");
         w.EndElement();
         w.EndElement();
       },
       "<a><b><c>1</c></b></a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A default writer gives plain output, which is why the expected texts hold no tabs or line
    // breaks.
    XmlWriter writer;
    c.write(writer);
    EXPECT_EQ(WideToUtf8String(writer.GetText()), c.expected);
    // Also holds for the row with more ends than starts.
    EXPECT_EQ(writer.depth(), 0);
  }
}

TEST(XmlWriter, NonAsciiTextSurvives) {
  XmlWriter writer(0, false);
  writer.WriteElement("title", u"caf\u00E9 \U0001F600 \u4E2D");
  EXPECT_EQ(writer.GetText(), u"<title>caf\u00E9 \U0001F600 \u4E2D</title>");
}

TEST(XmlWriter, FileNamesThatAreNotUtf8Survive) {
  XmlWriter writer(0, false);
  // The byte E9 alone is not UTF-8. NativeToPath turns it into the text %E9, and the writer then
  // only has "&" left to escape.
  writer.WriteElement("name", NativeToPath("caf\xE9 & co.jpg"));
  EXPECT_EQ(WideToUtf8String(writer.GetText()), "<name>caf%E9 &amp; co.jpg</name>");
}

TEST(XmlWriter, NestedWritersLineUp) {
  XmlWriter outer(0, true);
  outer.WriteHeader();
  outer.StartElement("request");
  outer.StartElement("objects");
  for (const char16_t* id : {u"1", u"2"}) {
    // Starts at the depth of the outer writer, 2 at this point, so the "object" line gets two tabs
    // and its children three.
    XmlWriter inner(outer.depth(), true);
    inner.StartElement("object");
    inner.WriteElement("id", id);
    inner.WriteElement("note", u"");
    inner.EndElement();
    // WriteText adds the finished lines as they are. WriteElement would escape their tags.
    outer.WriteText(inner.GetText());
  }
  outer.EndElement();
  outer.EndElement();
  EXPECT_EQ(WideToUtf8String(outer.GetText()),
            "<?xml version=\"1.0\"?>\n"
            "<request>\n"
            "\t<objects>\n"
            "\t\t<object>\n"
            "\t\t\t<id>1</id>\n"
            "\t\t\t<note/>\n"
            "\t\t</object>\n"
            "\t\t<object>\n"
            "\t\t\t<id>2</id>\n"
            "\t\t\t<note/>\n"
            "\t\t</object>\n"
            "\t</objects>\n"
            "</request>\n");
  // GetText does not close what is open.
  XmlWriter open(0, true);
  open.StartElement("a");
  // The start tag and its line break are there, but no end tag.
  EXPECT_EQ(open.GetText(), u"<a>\n");
}

TEST(CreateGuid, GivesNewRandomIds) {
  const GUID a = CreateGuid();
  const GUID b = CreateGuid();
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a == GUID{});
  // Data3 has 16 bits, so the shift leaves its top four, where a GUID keeps its version.
  EXPECT_EQ(a.Data3 >> 12, 4);  // random (version 4)
}

}  // namespace
}  // namespace lumetra
