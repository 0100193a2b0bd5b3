/*
 * Checks that the reader turns XML into the expected node tree or, for a bad document, into one
 * exact error text and no layout. Read parses the text and calls ReadLayout with fixed base
 * addresses; fixture trees are compared as text through DumpLayout, while other tests look at the
 * nodes directly. Fixtures are listed by file stem, so a new case needs a table entry as well as
 * its files.
 */
#include "src/core/layout/layout_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "src/core/app/xml_document.h"
#include "src/core/layout/empty_layout_document.h"
#include "src/core/layout/node.h"
#include "src/core/layout/text_container_node.h"
#include "tests/src/core/layout/layout_dump.h"
#include "tests/support/test_data.h"

namespace orvella_layout {
namespace {

// The feed and the style sheet have different hosts, so a dumped address shows which base it was
// resolved against.
constexpr char16_t kDocumentBase[] = u"http://feeds.example/feed/rss.xml";
constexpr char16_t kResourceBase[] = u"http://cdn.example/layouts/item.xsl";

LayoutReadResult Read(const std::string& xml) {
  const lumetra::DomDocumentPtr doc = lumetra::LoadXmlDocumentFromBytes(0, xml);
  EXPECT_TRUE(doc) << "not well-formed:\n" << xml;
  if (!doc)
    return LayoutReadResult{};
  return ReadLayout(doc->GetDocumentElement(), kDocumentBase, kResourceBase);
}

TEST(LayoutReader, FixtureDocumentsDumpToTheirTrees) {
  const char* const kFixtures[] = {"boxes", "media", "text", "flows", "controls", "fonts"};
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    const std::string base = std::string("layout/reader/") + name;
    const std::string xml = ovtest::ReadTestData(base + ".xml");
    ASSERT_FALSE(xml.empty());
    const LayoutReadResult read = Read(xml);
    // Has to stop here on failure, because the layout is dereferenced below.
    ASSERT_TRUE(read.layout) << read.error;
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(DumpLayout(*read.layout), ovtest::ReadTestData(base + ".tree"));
  }
}

TEST(LayoutReader, EachErrorEndsReadingWithItsText) {
  struct Case {
    const char* fixture;
    const char* error;
  };
  // Elements appear as namespace#name in brackets, which is (#) for a comment, as it has neither.
  // A bad value is printed as written: in ( 2) the leading space is itself what makes the flex
  // invalid.
  const Case kCases[] = {
      {"wrong_root",
       "Root element is not xul:window "
       "(http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul#vbox)"},
      {"no_layout_root", "Layout root element not found as a child of xul:window"},
      {"duplicate_id",
       "Element (http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul#hbox) has "
       "duplicate @id=twin"},
      {"bad_flex",
       "Node (http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul#hbox) has invalid "
       "@flex ( 2)"},
      {"signed_flex",
       "Node (http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul#vbox) has invalid "
       "@flex (-1)"},
      {"video_control",
       "videoPlaybackControl no longer supported "
       "(http://schemas.orvella.net/layout/2008#videoPlaybackControl)"},
      {"unexpected_node",
       "Encountered unexpected layout node "
       "(http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul#label)"},
      {"comment_in_text", "Encountered unexpected layout node (#)"},
      {"empty_continuation", "Invalid continuation control.\n"},
      {"bad_continuation", "Invalid continuation control.\n"},
      {"unknown_xhtml", "Text node has unknown type (http://www.w3.org/1999/xhtml#div)"},
      {"flow_without_idref", "xul:description in ov:textFlow does not specify @idref"},
      {"flow_unknown_id", "xul:description in ov:textFlow references unknown @id: missing"},
      {"flow_twice",
       "xul:description in ov:textFlow references an @id already in a text flow: both"},
      {"unresolved_show_if", "Unresolved -ov-show-if-description-truncated-idref"},
      {"bad_frame_style", "Unrecognized -ov-window-frame-style: Glow"},
      {"argument_without_value", "ov:argument does not specify @value"},
      {"link_argument_without_value", "ov:argument does not specify @value"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fixture);
    const std::string xml = ovtest::ReadTestData(std::string("layout/errors/") + c.fixture + ".xml");
    ASSERT_FALSE(xml.empty());
    const LayoutReadResult read = Read(xml);
    // A failed read hands back no partial tree, however far it got.
    EXPECT_FALSE(read.layout);
    EXPECT_EQ(read.error, c.error);
  }
}

TEST(LayoutReader, NoWindowElementFails) {
  const LayoutReadResult read = ReadLayout(nullptr, kDocumentBase, kResourceBase);
  EXPECT_FALSE(read.layout);
  EXPECT_EQ(read.error, "Root element is NULL");
  // ParseLayout returns just the layout, so its caller sees null without the reason.
  EXPECT_FALSE(ParseLayout(nullptr, kDocumentBase, kResourceBase));
}

TEST(LayoutReader, NestingIsBoundedInBoxesTextAndEmbeddedNodes) {
  struct Case {
    const char* name;
    const char* open;
    const char* close;
    const char* inner;
  };
  const Case kCases[] = {
      {"boxes", "<xul:vbox>", "</xul:vbox>", ""},
      {"spans", "<html:span>", "</html:span>", ""},
      {"embedded descriptions", "<xul:description><xul:vbox>", "</xul:vbox></xul:description>",
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A description holds the spans; every other case starts at the root.
    const bool spans = std::string(c.name) == "spans";
    auto document = [&](int levels) {
      std::string body;
      for (int i = 0; i < levels; ++i)
        body += c.open;
      body += c.inner;
      for (int i = 0; i < levels; ++i)
        body += c.close;
      if (spans)
        body = "<xul:description>" + body + "</xul:description>";
      return LayoutXml("", body);
    };
    // Each repetition of the embedded case nests three levels: the
    // description, the node holding the box in its text, and the box.
    const int per = std::string(c.name) == "embedded descriptions" ? 3 : 1;
    // The largest number of repetitions within the limit of 100: 100 boxes, 99 spans because the
    // enclosing description takes a level, and 100 / 3 = 33 embedded descriptions, which use 99
    // levels. One more repetition makes 101, 101 and 102 levels, just past the limit.
    const int fitting = (kMaxLayoutNesting - (spans ? 1 : 0)) / per;
    const LayoutReadResult near = Read(document(fitting));
    EXPECT_TRUE(near.layout) << near.error;
    const LayoutReadResult deep = Read(document(fitting + 1));
    EXPECT_FALSE(deep.layout);
    // Compares the start only, as the rest of the message depends on the element that went too
    // deep.
    EXPECT_EQ(deep.error.rfind("Layout nested deeper than 100 levels (", 0), 0u) << deep.error;
  }
}

// No layout pass is run here: runs and segments must be there as soon as reading is done.
TEST(LayoutReader, TextRunsAreBuiltForEveryTextRoot) {
  const LayoutReadResult read = Read(ovtest::ReadTestData("layout/reader/flows.xml"));
  ASSERT_TRUE(read.layout) << read.error;
  ASSERT_FALSE(read.layout->text_flows.empty());
  for (const auto& root : read.layout->text_flows) {
    SCOPED_TRACE(root->text());
    EXPECT_FALSE(root->runs().empty());
    EXPECT_FALSE(root->segments().empty());
  }
}

TEST(LayoutReader, EmbeddedNodesInheritFromTextThenFromTheDescription) {
  const LayoutReadResult read = Read(LayoutXml(
      "", "<xul:vbox style='color: #00f; font-size: 9px'>"
          "<xul:description style='color: #0f0; border: 1px solid #000'>"
          "<html:span style='color: #f00'>a <ov:button id='b'/></html:span>"
          "<ov:button id='c'/></xul:description></xul:vbox>"));
  ASSERT_TRUE(read.layout) << read.error;
  const TextContainerNode& root = *read.layout->text_flows.at(0);
  // An embedded button is not a direct child of the text. The span has the text "a " and then a
  // holder node, whose first child is the button; the root has the span and then the holder for
  // the second button.
  const Node& span = *root.children().at(0);
  const Node& in_span = *span.children().at(1)->children().at(0);
  const Node& direct = *root.children().at(1)->children().at(0);
  // Confirms that the indices above reached the intended buttons before their properties are
  // compared.
  ASSERT_EQ(in_span.id(), "b");
  ASSERT_EQ(direct.id(), "c");
  // Button b sits in the red span, within the green description, within the blue box, and the
  // nearest one that sets a color wins. Button c has no span around it and gets the description's
  // green.
  EXPECT_EQ(in_span.GetProperty("color", true, "none"), "#f00");
  EXPECT_EQ(direct.GetProperty("color", true, "none"), "#0f0");
  // The description's own layout ancestors come last.
  EXPECT_EQ(direct.GetProperty("font-size", true, "none"), "9px");
  EXPECT_EQ(direct.GetProperty("border", true, "none"), "1px solid #000");
  // The second argument decides whether ancestors are searched. With false, the button's own lack
  // of a border gives the default passed in.
  EXPECT_EQ(direct.GetProperty("border", false, "none"), "none");
}

TEST(EmptyLayoutDocument, IsOneEmptyBoxSharedForTheProcess) {
  const OvLayoutPtr first = EmptyLayoutDocument();
  ASSERT_TRUE(first);
  // Equal pointers mean that one object serves both calls, so a change made through one would show
  // in the other.
  EXPECT_EQ(first, EmptyLayoutDocument());
  EXPECT_EQ(DumpLayout(*first), "window interactive=false flash-links-in-new-tab=true frame=auto\n"
                                "HBox\n");
}

}  // namespace
}  // namespace orvella_layout
