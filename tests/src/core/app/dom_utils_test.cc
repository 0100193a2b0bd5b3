/*
 * Checks the DOM helper functions on small XML documents parsed from memory. The helpers find
 * children by name or namespace, read text and attributes, and decode entities left in text. Many
 * accept a null node, so lookups can be chained without a check at each step. The last test covers
 * the base classes, whose default answers are empty, zero or null.
 */
#include "src/core/app/dom_utils.h"

#include <gtest/gtest.h>

#include "src/core/app/dom_document.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/xml_document.h"

namespace lumetra {
namespace {

TEST(DomUtils, SplitQualifiedNameAtTheLastColon) {
  struct Case {
    std::u16string name, prefix, local;
  } cases[] = {
      {u"a:b:c", u"a:b", u"c"},
      {u"plain", u"", u"plain"},
      {u":rest", u"", u"rest"},
      {u"p:", u"p", u""},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.name));
    // Both outputs start with old text, so the cases with an empty part also show that it is
    // overwritten and not left alone.
    std::u16string prefix = u"stale", local = u"stale";
    SplitQualifiedName(c.name, prefix, local);
    EXPECT_EQ(prefix, c.prefix);
    EXPECT_EQ(local, c.local);
  }
}

TEST(DomUtils, ChildSearchesCompareExactly) {
  // The root mixes text, a comment, names differing in case or prefix, and a nested item, so that
  // each search has something close by to pass over.
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(
      0,
      "<r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\">text<!--c-->"
      "<Item/><item n=\"1\"/><a:item n=\"2\"/><b:item n=\"3\"/><a:item n=\"4\"/>"
      "<deep><item n=\"5\"/></deep></r>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr root = doc->GetDocumentElement();
  ASSERT_NE(DomFindChildNamed(root, u"item"), nullptr);
  // The whole name is compared, prefix and case included: "item" passes over both the earlier Item
  // and the prefixed elements.
  EXPECT_EQ(DomFindChildNamed(root, u"item")->GetAttribute(u"n"), u"1");
  EXPECT_EQ(DomChildNamed(root, u"a:item")->GetAttribute(u"n"), u"2");
  EXPECT_EQ(DomFindChildNamed(root, u"ITEM"), nullptr);
  EXPECT_EQ(DomFindChildNamed(nullptr, u"item"), nullptr);

  EXPECT_EQ(DomFindChildElementNS(root, u"urn:b", u"item")->GetAttribute(u"n"), u"3");
  EXPECT_EQ(DomFindChildElementNS(root, u"urn:B", u"item"), nullptr);
  DomNodeList list;
  DomGetChildElementsNS(root, u"urn:a", u"item", list);
  DomGetChildElementsNS(root, u"urn:a", u"item", list);
  // The search appends to the list without clearing it. Two matches per call give 2, 4, 2, 4, so
  // index 2 is the first match again. Callers that reuse a list must clear it themselves.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1]->GetAttribute(u"n"), u"4");
  EXPECT_EQ(list[2]->GetAttribute(u"n"), u"2");
}

TEST(DomUtils, ShortcutsAnswerLikeTheOperations) {
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(0, "<r k=\"v\"><a>x</a><b/></r>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr root = doc->GetDocumentElement();
  EXPECT_EQ(DomGetChildNodes(root).size(), 2u);
  EXPECT_EQ(DomGetElementsByTagName(root, u"b").size(), 1u);
  // The root has no text of its own; the "x" comes from its child.
  EXPECT_EQ(DomGetText(root), u"x");
  EXPECT_EQ(DomGetNodeName(DomGetFirstChild(root)), u"a");
  EXPECT_EQ(DomGetAttribute(root, u"k"), u"v");
  EXPECT_EQ(DomGetNodeName(DomGetParentNode(DomGetFirstChild(root))), u"r");
  EXPECT_EQ(DomGetNamespaceURI(root), u"");
  EXPECT_EQ(DomGetText(nullptr), u"");
}

TEST(DomUtils, TextQueriesDecodeEntities) {
  // The XML parser already decodes one level, so "&amp;amp;lt;" reaches the helpers as "&amp;lt;"
  // and the second decoding makes it "<". In element b nothing is left to decode after parsing,
  // and the text stays as it is.
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(
      0, "<r><a>AT&amp;amp;T &amp;lt;b&amp;gt;</a><b>raw &lt; here</b>"
         "<c>&amp;eacute;&amp;#233;&amp;bogus;</c></r>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr root = doc->GetDocumentElement();
  EXPECT_EQ(DomGetTextUnescaped(DomFindChildNamed(root, u"a")), u"AT&T <b>");
  EXPECT_EQ(DomGetTextUnescaped(DomFindChildNamed(root, u"b")), u"raw < here");
  // Named and numeric references both become the letter, while an unknown name is kept as written.
  EXPECT_EQ(DomGetTextDecoded(DomFindChildNamed(root, u"c")), u"\u00E9\u00E9&bogus;");
}

TEST(DomUtils, BaseClassAnswersNeutrally) {
  // Neither struct overrides anything, so the calls below reach the base class defaults. The
  // shared list stays empty because those defaults add nothing.
  struct BareNode : DomNode {} node;
  struct BareDocument : DomDocument {} document;
  DomNodeList list;
  node.GetChildNodes(list);
  node.GetElementsByTagName(u"x", list);
  node.SelectNodes(u"//x", list);
  document.GetElementsByTagName(u"x", list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(node.GetNodeType(), 0);
  EXPECT_EQ(node.GetFirstChildElement(), nullptr);
  EXPECT_EQ(node.GetAttribute(u"a"), u"");
  EXPECT_FALSE(node.HasAttribute(u"a"));
  EXPECT_EQ(node.GetScreenBounds().width, 0.0f);
  EXPECT_EQ(node.GetScriptObject(), nullptr);
  EXPECT_EQ(document.GetDocumentElement(), nullptr);
  EXPECT_EQ(document.AddScript(u"s.js"), nullptr);
}

}  // namespace
}  // namespace lumetra
