/*
 * Drives XML documents through parsing, reading, searching, changing and writing, and compares the
 * results with literal markup and values. A typical test loads bytes, takes the root element
 * through Root(), walks to the nodes it needs, changes them, and then reads the markup back or
 * parses it again. Nodes are shared handles: one that is held keeps its tree usable after the
 * document handle is gone, and several tests end documents early to prove it. Searches append to
 * the list they are given, so a reused list keeps its earlier results. The last tests share
 * documents between threads, which needs the free-threaded flag at load.
 */
#include "src/core/app/xml_document.h"

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/dom_utils.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/xml_namespaces.h"
#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

// A null document gives a null root, so a failed load shows up as a failed check on the node.
DomNodePtr Root(const DomDocumentPtr& doc) { return doc ? doc->GetDocumentElement() : nullptr; }

DomNodePtr Child(const DomNodePtr& node, const std::u16string& name) {
  return DomFindChildNamed(node, name);
}

TEST(XmlDocument, LoadRejectsWhatDoesNotParse) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not well-formed", "<a><b></a>"},
      {"no root element", "<?xml version=\"1.0\"?>"},
      {"text only", "hello"},
      {"declared UTF-8, written Latin-1", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>caf\xE9</a>"},
      {"two roots", "<a/><b/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Byte E9 opens a three-byte UTF-8 sequence that the following '<' cannot continue, so the
    // Latin-1 case fails in decoding, not in its markup.
    EXPECT_EQ(LoadXmlDocumentFromBytes(0, c.bytes), nullptr);
  }
}

TEST(XmlDocument, LoadDecodesByTheDeclarationAndMark) {
  struct Case {
    const char* name;
    // A std::string because the UTF-16 case holds zero bytes, at which a plain C string would end.
    // Its length is given for the same reason: 2 bytes of mark and 11 characters of 2 bytes make
    // 24.
    std::string bytes;
  } cases[] = {
      {"UTF-8", "<a>caf\xC3\xA9</a>"},
      {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>"},
      {"windows-1252 declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>caf\xE9</a>"},
      {"UTF-16LE with mark", std::string("\xFF\xFE<\0a\0>\0c\0a\0f\0\xE9\0<\0/\0a\0>\0", 24)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DomDocumentPtr doc = LoadXmlDocumentFromBytes(0, c.bytes);
    ASSERT_NE(doc, nullptr);
    // However the bytes were written, the text comes out as the same four characters.
    EXPECT_EQ(Root(doc)->GetText(), u"caf\u00E9");
  }
}

// Plants a text file and a DTD that points to it, then tries four routes to outside content: a
// direct entity, a parameter entity that pulls in the DTD, the DTD as external subset, and an
// entity over HTTP. None may bring the planted text into the tree.
TEST(XmlDocument, NeverReadsExternalEntitiesOrDtds) {
  ovtest::TempDir dir;
  const std::string secret = (dir.path() / "secret.txt").string();
  // The stream is a temporary, so the file is written and closed by the end of the statement,
  // before any parsing.
  std::ofstream(secret) << "TOP-SECRET";
  const std::string dtd = (dir.path() / "evil.dtd").string();
  // Should the parser read this DTD, |leak| becomes defined and leads on to the text file, so both
  // steps would show in the result.
  std::ofstream(dtd) << "<!ENTITY leak SYSTEM \"file://" + secret + "\">";
  const std::string fixtures[] = {
      "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secret + "\">]><a>&x;</a>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + dtd + "\">%p;]><a>&leak;</a>",
      "<!DOCTYPE a SYSTEM \"file://" + dtd + "\"><a>&leak;</a>",
      "<!DOCTYPE a [<!ENTITY x SYSTEM \"http://127.0.0.1:1/x\">]><a>&x;</a>",
  };
  // The plain case parses, keeping the reference unexpanded.
  DomDocumentPtr plain = LoadXmlDocumentFromBytes(kXmlKeepWhiteSpace, fixtures[0]);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(Root(plain)->GetXml(), u"<a>&x;</a>");
  for (const std::string& xml : fixtures) {
    SCOPED_TRACE(xml);
    DomDocumentPtr doc = LoadXmlDocumentFromBytes(kXmlKeepWhiteSpace, xml);
    if (!doc) continue;  // refusing the document is as good as not expanding it
    // Markup and text are both searched: an expansion could surface in the text while the markup
    // still shows the reference.
    EXPECT_EQ(doc->GetXml().find(u"TOP-SECRET"), std::u16string::npos);
    EXPECT_EQ(Root(doc)->GetText().find(u"TOP-SECRET"), std::u16string::npos);
  }
}

// Each entity stands for ten of the one before, starting from two letters, so &e10; would grow to
// 2 * 10^10 characters from a very short input. A null document passes, and so does one whose text
// stays below a million characters.
TEST(XmlDocument, EntityExpansionBombIsRefused) {
  std::string xml = "<!DOCTYPE a [<!ENTITY e0 \"ha\">";
  for (int i = 1; i <= 10; ++i) {
    // For i = 1 this is "&e0;", repeated ten times to form the value of e1.
    std::string ref = "&e" + std::to_string(i - 1) + ";";
    std::string value;
    for (int k = 0; k < 10; ++k) value += ref;
    xml += "<!ENTITY e" + std::to_string(i) + " \"" + value + "\">";
  }
  xml += "]><a>&e10;</a>";
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(0, xml);
  if (doc) {
    EXPECT_LT(Root(doc)->GetText().size(), 1000000u);
  }
}

TEST(XmlDocument, WhiteSpaceIsKeptOnlyWhenAsked) {
  const std::string xml = "<a>\n  <b> x </b>\n  <c xml:space=\"preserve\"> </c>\n</a>";
  DomDocumentPtr dropped = LoadXmlDocumentFromBytes(0, xml);
  ASSERT_NE(dropped, nullptr);
  DomNodeList children;
  Root(dropped)->GetChildNodes(children);
  // Only b and c are left; the three runs of line breaks and indentation around them are gone.
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0]->GetNodeName(), u"b");
  // Dropping white space also trims the ends of a text that has other content.
  EXPECT_EQ(children[0]->GetText(), u"x");
  DomNodeList preserved;
  children[1]->GetChildNodes(preserved);
  // xml:space="preserve" overrides the load flag for the content of c, so its single space
  // survives as a text node.
  EXPECT_EQ(preserved.size(), 1u);

  DomDocumentPtr kept = LoadXmlDocumentFromBytes(kXmlKeepWhiteSpace, xml);
  ASSERT_NE(kept, nullptr);
  DomNodeList all;
  Root(kept)->GetChildNodes(all);
  // Three white space texts, before, between and after the two elements, plus b and c.
  EXPECT_EQ(all.size(), 5u);
  EXPECT_EQ(Child(Root(kept), u"b")->GetText(), u" x ");
  // Flags other than 1 and 4 change nothing: 3 keeps white space like 1.
  DomDocumentPtr three = LoadXmlDocumentFromBytes(3, xml);
  DomNodeList all3;
  Root(three)->GetChildNodes(all3);
  EXPECT_EQ(all3.size(), 5u);
}

// Node types are the DOM's numbers: 1 element, 2 attribute, 3 text, 4 CDATA section, 7 processing
// instruction, 8 comment, 9 document. Kinds without a local name, prefix or value answer with an
// empty string.
TEST(XmlDocument, NodeNamesTypesAndValues) {
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(
      0, "<r xmlns:p=\"urn:p\"><p:e a=\"1\" p:b=\"2\">t<![CDATA[c<]]><!--m--><?pi data?></p:e></r>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr e = Root(doc)->GetFirstChild();
  DomNodeList kids;
  e->GetChildNodes(kids);
  // The text and the CDATA section next to it stay two nodes instead of being joined.
  ASSERT_EQ(kids.size(), 4u);
  struct Case {
    const char* what;
    DomNodePtr node;
    std::u16string name, local, prefix, value;
    int32_t type;
  } cases[] = {
      {"element", e, u"p:e", u"e", u"p", u"", 1},
      {"text", kids[0], u"#text", u"", u"", u"t", 3},
      {"cdata", kids[1], u"#cdata-section", u"", u"", u"c<", 4},
      {"comment", kids[2], u"#comment", u"", u"", u"m", 8},
      {"instruction", kids[3], u"pi", u"pi", u"", u"data", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.node->GetNodeName(), c.name);
    EXPECT_EQ(c.node->GetLocalName(), c.local);
    EXPECT_EQ(c.node->GetPrefix(), c.prefix);
    EXPECT_EQ(c.node->GetNodeValue(), c.value);
    EXPECT_EQ(c.node->GetNodeType(), c.type);
  }
  EXPECT_EQ(e->GetNamespaceURI(), u"urn:p");
  DomNodeList docs;
  // The document handle is not itself a node; selecting "/" is how these tests get the document's
  // node, needed for calls such as AppendChild on it.
  doc->SelectNodes(u"/", docs);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]->GetNodeType(), 9);
  EXPECT_EQ(docs[0]->GetNodeName(), u"#document");
  DomNodeList attrs;
  e->SelectNodes(u"@p:b | @a", attrs);
  EXPECT_TRUE(attrs.empty());  // prefixes in expressions are not declared to the engine
  e->SelectNodes(u"@*", attrs);
  // The failed search before added nothing, so the list holds just these two, in the order they
  // were written.
  ASSERT_EQ(attrs.size(), 2u);
  EXPECT_EQ(attrs[1]->GetNodeName(), u"p:b");
  EXPECT_EQ(attrs[1]->GetNodeType(), 2);
  EXPECT_EQ(attrs[1]->GetNodeValue(), u"2");
  // An attribute is not a child of its element, so it reports no parent.
  EXPECT_EQ(attrs[1]->GetParentNode(), nullptr);
  EXPECT_EQ(attrs[1]->GetXml(), u"p:b=\"2\"");
}

// The element walks step over the texts and the comment, while GetFirstChild and GetLastChild
// return whatever node is there. Both kinds of walk end in null when nothing is left.
TEST(XmlDocument, ElementWalksSkipOtherNodes) {
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(
      kXmlKeepWhiteSpace, "<r>text<!--c--><first/>mid<second/>tail</r>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr root = Root(doc);
  DomNodePtr first = root->GetFirstChildElement();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetNodeName(), u"first");
  EXPECT_EQ(first->GetNextSiblingElement()->GetNodeName(), u"second");
  EXPECT_EQ(root->GetLastChildElement()->GetNodeName(), u"second");
  EXPECT_EQ(root->GetLastChildElement()->GetPreviousSiblingElement()->GetNodeName(), u"first");
  EXPECT_EQ(first->GetPreviousSiblingElement(), nullptr);
  EXPECT_EQ(first->GetFirstChildElement(), nullptr);
  EXPECT_EQ(root->GetFirstChild()->GetNodeValue(), u"text");
  EXPECT_EQ(root->GetLastChild()->GetNodeValue(), u"tail");
  EXPECT_EQ(first->GetParentNode()->GetNodeName(), u"r");
  // Going up from the root element reaches the document node, not null.
  EXPECT_EQ(root->GetParentNode()->GetNodeType(), 9);
}

TEST(XmlDocument, AttributesReadWriteAndRemove) {
  DomDocumentPtr doc =
      LoadXmlDocumentFromBytes(0, "<r xmlns:p=\"urn:p\" xmlns=\"urn:d\" a=\"1\" p:b=\"&lt;2\"/>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr r = Root(doc);
  EXPECT_EQ(r->GetAttribute(u"a"), u"1");
  EXPECT_EQ(r->GetAttribute(u"p:b"), u"<2");
  // Names are compared as written: "b" does not find p:b.
  EXPECT_EQ(r->GetAttribute(u"b"), u"");
  // Namespace declarations can be read like ordinary attributes.
  EXPECT_EQ(r->GetAttribute(u"xmlns:p"), u"urn:p");
  EXPECT_EQ(r->GetAttribute(u"xmlns"), u"urn:d");
  EXPECT_TRUE(r->HasAttribute(u"p:b"));
  // A missing attribute and an empty one both read as "", so only HasAttribute tells them apart.
  EXPECT_FALSE(r->HasAttribute(u"missing"));

  // Values are plain text, not markup: the ampersand and quotes go in and come back unchanged, and
  // escaping happens only on writing.
  r->SetAttribute(u"a", u"one & \"two\"");
  r->SetAttribute(u"p:c", u"3");
  r->SetAttribute(u"new", u"4");
  EXPECT_EQ(r->GetAttribute(u"a"), u"one & \"two\"");
  // p:c was set by its written name, yet it is found by namespace because the prefix is declared
  // on this element.
  EXPECT_EQ(r->GetAttributeNS(u"urn:p", u"c"), u"3");
  EXPECT_EQ(r->GetAttribute(u"new"), u"4");
  r->RemoveAttribute(u"a");
  // Removing what is not there is ignored.
  r->RemoveAttribute(u"nothing");
  EXPECT_FALSE(r->HasAttribute(u"a"));
  // New attributes follow the old ones in the order they were set, and the document's markup ends
  // with a line break.
  EXPECT_EQ(doc->GetXml(),
            u"<r xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:b=\"&lt;2\" p:c=\"3\" new=\"4\"/>\r\n");
}

TEST(XmlDocument, NamespacedAttributesFollowPrefixesInScope) {
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(
      0, "<r xmlns:p=\"urn:p\" xmlns=\"urn:d\"><e p:x=\"px\" x=\"plain\"/></r>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr e = Root(doc)->GetFirstChildElement();
  EXPECT_EQ(e->GetAttributeNS(u"urn:p", u"x"), u"px");
  EXPECT_TRUE(e->HasAttributeNS(u"urn:p", u"x"));
  // Bound only as the default namespace: no prefix, so no answer.
  EXPECT_EQ(e->GetAttributeNS(u"urn:d", u"x"), u"");
  EXPECT_EQ(e->GetAttributeNS(u"urn:none", u"x"), u"");
  EXPECT_FALSE(e->HasAttributeNS(u"urn:none", u"x"));

  // The name has no prefix, so the one in scope for urn:p is used and the attribute becomes p:y.
  e->SetAttributeNS(u"urn:p", u"y", u"py");
  EXPECT_EQ(e->GetAttribute(u"p:y"), u"py");
  // urn:q is declared nowhere, but the name brings its own prefix, which is enough to bind it.
  e->SetAttributeNS(u"urn:q", u"q:z", u"qz");
  EXPECT_EQ(e->GetAttributeNS(u"urn:q", u"z"), u"qz");
  // Neither the scope nor the name offers a prefix here, so nothing is set and no error is
  // reported.
  e->SetAttributeNS(u"urn:unbound", u"w", u"lost");
  EXPECT_FALSE(e->HasAttribute(u"w"));
  e->RemoveAttributeNS(u"urn:p", u"x");
  EXPECT_FALSE(e->HasAttribute(u"p:x"));
  // Only the attribute in the namespace goes; the unprefixed x on the same element is a different
  // one.
  EXPECT_EQ(e->GetAttribute(u"x"), u"plain");
  // The output declares what the new attributes use.
  DomDocumentPtr again = LoadXmlDocumentFromBytes(0, WideToUtf8String(doc->GetXml()));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Root(again)->GetFirstChildElement()->GetAttributeNS(u"urn:q", u"z"), u"qz");
}

// Readers ask for several attributes, and for both names, in one call; the
// answers must be those of the single questions, whatever the names' form.
TEST(XmlDocument, BulkReadsAnswerAsTheSingleQuestions) {
  // Two prefixes, p and q, are bound to the same URI, and attributes come with empty, non-ASCII
  // and xml: names, so that a shortcut in the bulk read has many forms to get wrong.
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(
      0,
      "<r xmlns:p=\"urn:p\" xmlns:q=\"urn:p\" xmlns=\"urn:d\">"
      "<e url=\"/u\" p:url=\"/pu\" type=\"\" caf\xC3\xA9=\"\xC3\xA9\" xml:lang=\"en\""
      " xmlns:m=\"urn:m\"/><plain a=\"1\"/><p:n p:k=\"v\">t</p:n></r>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr e = Root(doc)->GetFirstChildElement();
  DomNodePtr plain = e->GetNextSiblingElement();
  e->SetAttribute(u"z:odd", u"set");  // a prefix bound nowhere
  // An empty URI asks by the written name, otherwise the name is looked up in the namespace. The
  // list includes prefixed names together with a URI and names that only some of the elements
  // carry.
  const DomAttributeName names[] = {
      {{}, u"url"},     {u"urn:p", u"url"},    {u"urn:p", u"p:url"}, {u"urn:d", u"url"},
      {{}, u"type"},    {{}, u"missing"},      {{}, u"caf\u00E9"},   {{}, u"p:url"},
      {{}, u"xmlns:m"}, {{}, u"xmlns"},        {{}, u"xml:lang"},    {kXmlNamespaceUri, u"lang"},
      {{}, u"z:odd"},   {u"urn:none", u"url"}, {{}, u"a"},           {u"urn:p", u"a"},
  };
  constexpr size_t kCount = std::size(names);
  for (const DomNodePtr& node : {e, plain, Root(doc)}) {
    std::u16string values[kCount];
    // Bit i of the mask answers for names[i].
    const uint32_t present = node->GetAttributes(names, values);
    for (size_t i = 0; i < kCount; ++i) {
      SCOPED_TRACE(WideToUtf8String(std::u16string(names[i].namespace_uri) + u" " +
                                    std::u16string(names[i].name)));
      const std::u16string uri(names[i].namespace_uri);
      const std::u16string name(names[i].name);
      const bool has = uri.empty() ? node->HasAttribute(name) : node->HasAttributeNS(uri, name);
      EXPECT_EQ(values[i],
                uri.empty() ? node->GetAttribute(name) : node->GetAttributeNS(uri, name));
      // The mask matters for type="": its value is empty like that of a missing attribute, but its
      // bit is set.
      EXPECT_EQ((present >> i) & 1, has ? 1u : 0u);
    }
  }
  // Only a few names can be asked for at once; the rest are left alone.
  std::vector<DomAttributeName> many(DomNode::kMaxAttributeNames + 1, DomAttributeName{{}, u"url"});
  std::vector<std::u16string> room(many.size(), u"untouched");
  // Every bit of the 32-bit mask is taken, since each name asked for is the present url. The one
  // name past kMaxAttributeNames has no bit left, and its slot keeps "untouched".
  EXPECT_EQ(e->GetAttributes(many, room), 0xFFFFFFFFu);
  EXPECT_EQ(room.front(), u"/u");
  EXPECT_EQ(room.back(), u"untouched");

  DomNodePtr n = plain->GetNextSiblingElement();
  ASSERT_NE(n, nullptr);
  DomNodeList nodes = {Root(doc), e, n, n->GetFirstChild()};
  // Attribute and namespace nodes join the elements and the text node, as GetNames has to agree
  // with the single getters for all these kinds.
  n->SelectNodes(u"@*", nodes);
  e->SelectNodes(u"namespace::*", nodes);
  // Reused through the whole loop and filled with junk first: GetNames must overwrite both strings
  // even when the answer is empty, as for a text node.
  std::u16string ns = u"stale";
  std::u16string local = u"stale";
  for (const DomNodePtr& node : nodes) {
    ASSERT_NE(node, nullptr);
    SCOPED_TRACE(WideToUtf8String(node->GetNodeName()));
    node->GetNames(ns, local);
    EXPECT_EQ(ns, node->GetNamespaceURI());
    EXPECT_EQ(local, node->GetLocalName());
  }
  // A literal check as well, since the loop would not notice if both ways gave the same wrong
  // answer.
  n->GetNames(ns, local);
  EXPECT_EQ(ns, u"urn:p");
  EXPECT_EQ(local, u"n");
}

TEST(XmlDocument, DeclaredNamespacesAreFoundAgain) {
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(0, "<r xmlns:a=\"urn:a\"><e/></r>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr e = Root(doc)->GetFirstChildElement();
  // The declaration goes on e, so it is visible from e but, as checked below, not from the root
  // above it.
  e->DeclareNamespace(u"m", u"urn:m");
  EXPECT_EQ(e->LookupPrefix(u"urn:m"), u"m");
  EXPECT_EQ(e->LookupNamespaceURI(u"m"), u"urn:m");
  EXPECT_EQ(e->LookupPrefix(u"urn:a"), u"a");
  EXPECT_EQ(e->LookupNamespaceURI(u"a"), u"urn:a");
  EXPECT_EQ(Root(doc)->LookupPrefix(u"urn:m"), u"");
  // The xml prefix is bound without any declaration.
  EXPECT_EQ(e->LookupNamespaceURI(u"xml"), kXmlNamespaceUri);
  EXPECT_EQ(e->GetAttribute(u"xmlns:m"), u"urn:m");
  // A declaration is also an attribute, so removing that attribute undoes it.
  e->RemoveAttribute(u"xmlns:m");
  EXPECT_EQ(e->LookupPrefix(u"urn:m"), u"");

  DomNodeList namespaces;
  e->SelectNodes(u"namespace::*", namespaces);
  ASSERT_EQ(namespaces.size(), 2u);  // a and xml

  DomDocumentPtr target = LoadXmlDocumentFromBytes(0, "<t/>");
  // Copies what is in scope at e, including urn:a that e inherits from its parent. The built-in
  // xml binding is left out, as it needs no declaration.
  Root(target)->CopyNamespaceDeclarations(e);
  EXPECT_EQ(Root(target)->LookupNamespaceURI(u"a"), u"urn:a");
  EXPECT_FALSE(Root(target)->HasAttribute(u"xmlns:xml"));
  EXPECT_EQ(Root(target)->GetXml(), u"<t xmlns:a=\"urn:a\"/>");
}

// An element made in a namespace needs a prefix, either in the name given or from a declaration in
// the document. Without one the result is null rather than an element in the wrong namespace.
TEST(XmlDocument, CreateElementNSNeedsADeclaredPrefix) {
  DomDocumentPtr empty = CreateEmptyXmlDocument();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->CreateElementNS(kLayoutNamespaceUri, u"feedData"), nullptr);
  DomNodePtr made = empty->CreateElementNS(kLayoutNamespaceUri, u"ov:feedData");
  ASSERT_NE(made, nullptr);
  // A created element is not in the tree until it is placed there.
  empty->SetDocumentElement(made);
  EXPECT_EQ(Root(empty)->GetNamespaceURI(), kLayoutNamespaceUri);
  EXPECT_EQ(Root(empty)->GetLocalName(), u"feedData");

  DomDocumentPtr doc = LoadXmlDocumentFromBytes(
      0, "<r xmlns=\"urn:default\"><x xmlns:k=\"urn:k\"/></r>");
  // urn:default is declared, but only as the default namespace, which offers no prefix.
  EXPECT_EQ(doc->CreateElementNS(u"urn:default", u"e"), nullptr);
  // The prefix is declared on x, below the root, and is found all the same.
  DomNodePtr k = doc->CreateElementNS(u"urn:k", u"e");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->GetNodeName(), u"k:e");
  // A name with spaces is not a valid XML name, so nothing is made.
  EXPECT_EQ(doc->CreateElement(u"not a name"), nullptr);
}

TEST(XmlDocument, TreeChangesKeepHeldNodesValid) {
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(0, "<r><a/><b/></r>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr r = Root(doc);
  DomNodePtr a = Child(r, u"a");
  DomNodePtr b = Child(r, u"b");
  DomNodePtr c = doc->CreateElement(u"c");
  // The new node comes first, then the one it goes before: a b becomes a c b, and moving a to the
  // end gives c b a.
  r->InsertBefore(c, b);
  r->AppendChild(a);  // moves a to the end
  EXPECT_EQ(doc->GetXml(), u"<r><c/><b/><a/></r>\r\n");
  DomNodePtr d = doc->CreateElement(u"d");
  // New node first, then the one replaced: c b a becomes c d a, and removing c leaves d a.
  r->ReplaceChild(d, b);
  r->RemoveChild(c);
  EXPECT_EQ(doc->GetXml(), u"<r><d/><a/></r>\r\n");
  // Detached nodes live on and can come back.
  EXPECT_EQ(b->GetNodeName(), u"b");
  EXPECT_EQ(b->GetParentNode(), nullptr);
  a->AppendChild(b);
  EXPECT_EQ(doc->GetXml(), u"<r><d/><a><b/></a></r>\r\n");

  // Refused: cycles, a second root, text on the document, foreign nodes.
  b->AppendChild(a);
  // Both calls would put a node under its own descendant, as b now sits inside a, inside r. They
  // are ignored, and the markup at the end must be unchanged.
  b->AppendChild(r);
  DomNodeList docs;
  doc->SelectNodes(u"/", docs);
  // |docs| holds the document's node, which already has its one root element.
  docs[0]->AppendChild(doc->CreateElement(u"second"));
  r->AppendChild(nullptr);
  // b is empty, so this asks to remove null.
  r->RemoveChild(Child(a, u"b")->GetFirstChild());
  EXPECT_EQ(doc->GetXml(), u"<r><d/><a><b/></a></r>\r\n");
}

// Short texts are kept inside their nodes; every change the tree allows
// must still free and copy them correctly (the sanitizer builds check).
TEST(XmlDocument, ShortTextsKeptInTheirNodesSurviveTreeChanges) {
  std::u16string markup;
  DomNodePtr kept;
  {
    DomDocumentPtr doc = LoadXmlDocumentFromBytes(
        0, "<r><e a=\"1\" b=\"22\">x<t>yz</t>w</e><long>more than sixteen bytes of text</long></r>");
    ASSERT_NE(doc, nullptr);
    DomNodePtr e = Root(doc)->GetFirstChildElement();
    // A value that was short is replaced by a long one, then another by one just as short that is
    // removed right after.
    e->SetAttribute(u"a", u"a longer value than before");
    e->SetAttribute(u"b", u"3");
    e->RemoveAttribute(u"b");
    DomNodePtr x = e->GetFirstChild();
    // Taken from the front and put at the end, which turns x, t, w into t, w, x.
    e->RemoveChild(x);
    e->AppendChild(x);  // after "w"
    DomNodePtr t = Child(e, u"t");
    // The copied text stands beside the original inside t, giving "yzyz".
    t->AppendChild(t->GetFirstChild()->CloneNode(false));
    // The deep copy is made before e leaves, so this document keeps an equal element when e itself
    // moves to the other one.
    Root(doc)->AppendChild(e->CloneNode(true));
    DomDocumentPtr other = LoadXmlDocumentFromBytes(0, "<o/>");
    ASSERT_NE(other, nullptr);
    Root(other)->AppendChild(e);  // and the source document goes away
    // After the block this handle alone keeps the second document's tree, with the moved element
    // in it.
    kept = Root(other);
    markup = doc->GetXml();
  }
  EXPECT_EQ(markup,
            u"<r><long>more than sixteen bytes of text</long>"
            u"<e a=\"a longer value than before\"><t>yzyz</t>wx</e></r>\r\n");
  EXPECT_EQ(kept->GetXml(), u"<o><e a=\"a longer value than before\"><t>yzyz</t>wx</e></o>");
  EXPECT_EQ(kept->GetFirstChildElement()->GetXmlOfDeepCopy(),
            u"<e a=\"a longer value than before\"><t>yzyz</t>wx</e>");
}

TEST(XmlDocument, AppendedTextNodesAreNeverMergedAway) {
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(kXmlKeepWhiteSpace, "<r>one</r>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr r = Root(doc);
  DomNodeList texts;
  doc->SelectNodes(u"//text()", texts);
  ASSERT_EQ(texts.size(), 1u);
  DomNodePtr clone = texts[0]->CloneNode(false);
  // The two texts now stand side by side. Were they merged into one, |clone| would hold a node
  // that is no longer in the tree, and the checks of its value and parent below would fail.
  r->AppendChild(clone);
  EXPECT_EQ(clone->GetNodeValue(), u"one");
  EXPECT_EQ(clone->GetParentNode()->GetNodeName(), u"r");
  EXPECT_EQ(r->GetText(), u"oneone");
}

// A moved element keeps the namespaces it was read in, wherever it lands:
// declared again where its prefix is out of scope or bound otherwise, and
// only there.
TEST(XmlDocument, MovedElementsKeepTheirNamespaces) {
  struct Case {
    const char* name;
    const char* xml;
    size_t declarations;  // of urn:m in the result
  } cases[] = {
      {"in scope at both places", "<r xmlns:m=\"urn:m\"><a><m:x m:k=\"1\"/></a><b/></r>", 1},
      {"declared on the old parent", "<r><a xmlns:m=\"urn:m\"><m:x m:k=\"1\"/></a><b/></r>", 2},
      {"prefix bound otherwise at the new place",
       "<r xmlns:m=\"urn:m\"><a><m:x m:k=\"1\"/></a><b xmlns:m=\"urn:other\"/></r>", 2},
      {"declared on itself", "<r><a><m:x xmlns:m=\"urn:m\" m:k=\"1\"/></a><b/></r>", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DomDocumentPtr doc = LoadXmlDocumentFromBytes(0, c.xml);
    ASSERT_NE(doc, nullptr);
    DomNodePtr a = Root(doc)->GetFirstChildElement();
    DomNodePtr x = a->GetFirstChildElement();
    // Moves x from a to b, the next element. a keeps its own declarations, so in the second case
    // the result has one on a and a new one on x.
    a->GetNextSiblingElement()->AppendChild(x);
    const std::string markup = WideToUtf8String(doc->GetXml());
    size_t declarations = 0;
    // The search includes the quotes, so it counts declarations and not mere mentions. After each
    // hit it goes on one character further.
    for (size_t at = markup.find("\"urn:m\""); at != std::string::npos;
         at = markup.find("\"urn:m\"", at + 1)) {
      ++declarations;
    }
    EXPECT_EQ(declarations, c.declarations) << markup;
    // Parsing the output again proves that the declarations are enough: a lost or wrongly bound
    // prefix would change the namespace or fail to load.
    DomDocumentPtr reparsed = LoadXmlDocumentFromBytes(0, markup);
    ASSERT_NE(reparsed, nullptr) << markup;
    DomNodePtr moved = Root(reparsed)->GetLastChildElement()->GetFirstChildElement();
    ASSERT_NE(moved, nullptr) << markup;
    EXPECT_EQ(moved->GetNamespaceURI(), u"urn:m") << markup;
    EXPECT_EQ(moved->GetAttributeNS(u"urn:m", u"k"), u"1") << markup;
  }
}

TEST(XmlDocument, NodesMoveBetweenDocumentsAndOutliveThem) {
  DomNodePtr moved;
  DomDocumentPtr target = LoadXmlDocumentFromBytes(0, "<item xmlns:ov=\"urn:ov\"/>");
  ASSERT_NE(target, nullptr);
  {
    DomDocumentPtr source =
        LoadXmlDocumentFromBytes(0, "<feed xmlns:m=\"urn:m\"><m:data m:k=\"v\">x</m:data></feed>");
    ASSERT_NE(source, nullptr);
    moved = Root(source)->GetFirstChildElement();
    // The element leaves a document whose handle ends with this block. Its prefix is declared only
    // on the feed element it leaves behind, so the declaration has to come along.
    Root(target)->AppendChild(moved);
  }
  EXPECT_EQ(moved->GetNodeName(), u"m:data");
  EXPECT_EQ(moved->GetParentNode()->GetNodeName(), u"item");
  DomDocumentPtr reparsed = LoadXmlDocumentFromBytes(0, WideToUtf8String(target->GetXml()));
  ASSERT_NE(reparsed, nullptr);
  DomNodePtr data = Root(reparsed)->GetFirstChildElement();
  EXPECT_EQ(data->GetNamespaceURI(), u"urn:m");
  EXPECT_EQ(data->GetAttributeNS(u"urn:m", u"k"), u"v");

  // A held node keeps the tree it sits in alive.
  DomNodePtr root = Root(target);
  // Drops the last document handle while |root| is still held.
  target.reset();
  EXPECT_EQ(root->GetFirstChildElement()->GetText(), u"x");
}

// A parsed document keeps names and short texts in its dictionary; a node
// that moves on, through documents with and without one, must still be
// read and freed cleanly after every document it passed through is gone.
TEST(XmlDocument, MovedNodesTakeTheirStringsAlong) {
  DomNodePtr held;
  std::u16string markup;
  {
    // Declared in the outer block so that it outlives the two documents the node passes through;
    // at the end of that block it goes too, leaving only |held|.
    DomDocumentPtr last = LoadXmlDocumentFromBytes(0, "<last/>");
    ASSERT_NE(last, nullptr);
    {
      DomDocumentPtr empty = CreateEmptyXmlDocument();
      DomDocumentPtr parsed = LoadXmlDocumentFromBytes(
          kXmlKeepWhiteSpace,
          "<r xmlns:p=\"urn:p\"><p:e p:a=\"v\" b=\"12\">x<!--c--><?pi d?><f>ab</f> </p:e></r>");
      ASSERT_NE(empty, nullptr);
      ASSERT_NE(parsed, nullptr);
      held = Root(parsed)->GetFirstChildElement();
      DomNodePtr made = parsed->CreateElement(u"made");
      ASSERT_NE(made, nullptr);
      // An element and attribute added by the program, so the subtree mixes strings from parsing
      // with strings set later.
      made->SetAttribute(u"k", u"w");
      held->AppendChild(made);
      empty->SetDocumentElement(held);  // to a document without a dictionary
      Root(last)->AppendChild(held);    // and on to another one with its own
    }
    // Read when the first two documents are already gone, so a string left behind with them would
    // show here.
    markup = held->GetXml();
  }
  // The prefix was declared on r, so the moved element now carries the declaration itself. The
  // single space before "made" survives because white space was kept at load.
  EXPECT_EQ(markup,
            u"<p:e xmlns:p=\"urn:p\" p:a=\"v\" b=\"12\">x<!--c--><?pi d?><f>ab</f> <made k=\"w\"/></p:e>");
  EXPECT_EQ(held->GetAttribute(u"b"), u"12");
  // The third document's handle is gone as well, yet its tree is still there through the held
  // node.
  EXPECT_EQ(held->GetParentNode()->GetNodeName(), u"last");
}

TEST(XmlDocument, DeepCloneIsIndependentOfItsSource) {
  DomNodePtr copy;
  DomNodePtr shallow;
  {
    DomDocumentPtr doc = LoadXmlDocumentFromBytes(
        0, "<r xmlns:p=\"urn:p\"><p:e a=\"1\"><c>t</c></p:e></r>");
    ASSERT_NE(doc, nullptr);
    DomNodePtr e = Root(doc)->GetFirstChildElement();
    copy = e->CloneNode(true);
    shallow = e->CloneNode(false);
    // Changed after the copies were made; both must still read "1" below.
    e->SetAttribute(u"a", u"changed");
  }
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetAttribute(u"a"), u"1");
  EXPECT_EQ(copy->GetText(), u"t");
  EXPECT_EQ(copy->GetNamespaceURI(), u"urn:p");
  // A copy that was never put anywhere still has a document node as its parent.
  EXPECT_EQ(copy->GetParentNode()->GetNodeType(), 9);
  // A shallow copy takes the attributes but no children.
  EXPECT_EQ(shallow->GetFirstChild(), nullptr);
  EXPECT_EQ(shallow->GetAttribute(u"a"), u"1");
}

TEST(XmlDocument, SearchesAppendInDocumentOrder) {
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(
      0, "<r xmlns:n=\"urn:n\"><x i=\"1\"><x i=\"2\"/></x><n:x i=\"3\"/><y><x i=\"4\"/></y></r>");
  ASSERT_NE(doc, nullptr);
  DomNodeList list;
  doc->GetElementsByTagName(u"x", list);
  doc->GetElementsByTagName(u"x", list);
  // Each search finds three, as n:x does not match the plain name, and the second appends to the
  // first: entries 0 to 2 and 3 to 5 are the same elements.
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0]->GetAttribute(u"i"), u"1");
  EXPECT_EQ(list[2]->GetAttribute(u"i"), u"4");
  EXPECT_EQ(list[3]->GetAttribute(u"i"), u"1");

  DomNodeList below;
  // A search from an element looks only below it: the first x does not find itself, just the one
  // nested in it.
  Root(doc)->GetFirstChildElement()->GetElementsByTagName(u"x", below);
  ASSERT_EQ(below.size(), 1u);
  EXPECT_EQ(below[0]->GetAttribute(u"i"), u"2");

  DomNodeList ns;
  doc->GetElementsByTagNameNS(u"urn:n", u"x", ns);
  ASSERT_EQ(ns.size(), 1u);
  EXPECT_EQ(ns[0]->GetAttribute(u"i"), u"3");

  DomNodeList selected;
  doc->SelectNodes(u"//x[@i > 1]", selected);
  // Elements 2 and 4; the one with i = 3 is in a namespace, which the plain x does not match.
  EXPECT_EQ(selected.size(), 2u);
  // The path starts at the root element here. It finds element 4 again, and the list takes it a
  // second time, making three.
  Root(doc)->SelectNodes(u"y/x", selected);
  EXPECT_EQ(selected.size(), 3u);
  // Neither a broken expression nor one that yields a number adds anything or disturbs what the
  // list holds.
  doc->SelectNodes(u"this is ( not xpath", selected);
  doc->SelectNodes(u"count(//x)", selected);
  EXPECT_EQ(selected.size(), 3u);
}

// The document type declares the attribute "key" to be an ID. An attribute merely named "id" has
// no such standing and is not found.
TEST(XmlDocument, ElementByIdNeedsADeclaredId) {
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(
      0, "<!DOCTYPE r [<!ATTLIST e key ID #IMPLIED>]><r><e key=\"k1\"/><e id=\"k2\"/></r>");
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(doc->GetElementById(u"k1"), nullptr);
  EXPECT_EQ(doc->GetElementById(u"k1")->GetNodeName(), u"e");
  EXPECT_EQ(doc->GetElementById(u"k2"), nullptr);
}

TEST(XmlDocument, MarkupOfNodesAndDocuments) {
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(
      0, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!--c--><r a=\"&amp;\">caf\xE9 &lt;</r>");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Root(doc)->GetXml(), u"<r a=\"&amp;\">caf\u00E9 &lt;</r>");
  // The document's markup leaves out the XML declaration and puts a line break after each
  // top-level node, while a node's own markup has neither.
  EXPECT_EQ(doc->GetXml(), u"<!--c-->\r\n<r a=\"&amp;\">caf\u00E9 &lt;</r>\r\n");
  // A document loaded from bytes has no address.
  EXPECT_EQ(doc->GetUrl(), u"");
}

// The markup of a deep copy, asked for directly, is what the copy itself
// writes, whatever namespaces, escapes and node kinds the subtree holds.
TEST(XmlDocument, MarkupOfADeepCopyIsTheCopysMarkup) {
  struct Case {
    const char* name;
    const char* xml;
    const char16_t* xpath;  // the element to copy
  } const cases[] = {
      {"plain", "<rss><channel><item><title>T</title><link>/a</link></item></channel></rss>",
       u"//item"},
      {"prefixes from above",
       "<rss xmlns:media=\"http://search.yahoo.com/mrss/\" xmlns:ov=\"urn:ov\"><channel><item>"
       "<media:group><media:content url=\"/a.jpg\" ov:referer=\"/r\"/></media:group>"
       "<media:thumbnail url=\"/t.jpg\"/></item></channel></rss>",
       u"//item"},
      {"default namespace", "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><id>1</id>"
                            "<link rel=\"alternate\" href=\"/x\"/></entry></feed>",
       u"/*/*"},
      {"own declarations", "<r><item xmlns:a=\"urn:a\" xmlns=\"urn:d\"><a:x a:k=\"v\"/></item></r>",
       u"/r/*"},
      {"declaration below the copy",
       "<r xmlns:m=\"urn:m\"><item><m:x/><g xmlns:m=\"urn:m\"><m:y/></g></item></r>", u"/r/item"},
      {"one namespace, two prefixes",
       "<r xmlns:a=\"urn:s\" xmlns:b=\"urn:s\"><item><a:x/><b:y/></item></r>", u"/r/item"},
      {"attribute escapes",
       "<r><item a=\"&lt;&gt;&amp;&quot;'\" b=\"line&#10;tab&#9;cr&#13;\" "
       "c=\"caf\xC3\xA9 \xF0\x9F\x99\x82\"/></r>",
       u"/r/item"},
      {"text escapes", "<r><item>a &lt; b &gt; c &amp; d \" ' cr&#13; caf\xC3\xA9</item></r>",
       u"/r/item"},
      {"cdata and comments", "<r><item><![CDATA[<b>x</b> & y]]><![CDATA[]]><!--note--><e/></item></r>",
       u"/r/item"},
      {"processing instruction", "<r><item><?pi data?><e/></item></r>", u"/r/item"},
      {"entity reference", "<!DOCTYPE r [<!ENTITY e \"ent\">]><r><item>x&e;y</item></r>",
       u"/r/item"},
      {"xml prefix", "<r><item xml:lang=\"en\"><t xml:space=\"preserve\"> </t></item></r>",
       u"/r/item"},
      {"quotes in a namespace", "<r xmlns:q='urn:\"q\"'><item><q:x/></item></r>", u"/r/item"},
      {"empty and nested", "<r><item><a><b><c/></b></a><d></d></item></r>", u"/r/item"},
      {"non-ASCII names",
       "<r xmlns:\xC3\xA9=\"urn:e\"><item><\xC3\xA9:x \xC3\xA9:y=\"1\">z</\xC3\xA9:x></item></r>",
       u"/r/item"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DomDocumentPtr doc = LoadXmlDocumentFromBytes(kXmlKeepWhiteSpace, c.xml);
    ASSERT_NE(doc, nullptr);
    DomNodeList found;
    doc->SelectNodes(c.xpath, found);
    ASSERT_FALSE(found.empty());
    DomNodePtr copy = found[0]->CloneNode(true);
    ASSERT_NE(copy, nullptr);
    // The real copy's markup is the standard, so the test follows whatever form the writer gives
    // escapes and declarations.
    const std::u16string expected = copy->GetXml();
    // Two empty strings would be equal and prove nothing.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(found[0]->GetXmlOfDeepCopy(), expected);
  }
  // An item longer than the writer's first room, with text of every width.
  std::string xml = "<r><item>";
  for (int i = 0; i < 400; ++i)
    xml += "<t a=\"\xF0\x9F\x99\x82\">caf\xC3\xA9 &amp; \xE2\x82\xAC</t>";
  xml += "</item></r>";
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(0, xml);
  ASSERT_NE(doc, nullptr);
  DomNodePtr item = Root(doc)->GetFirstChildElement();
  const std::u16string expected = item->CloneNode(true)->GetXml();
  // Each repeated element takes at least 26 UTF-16 units, counting the emoji as two, so 400 of
  // them come to over 10,000.
  EXPECT_GT(expected.size(), 8000u);
  EXPECT_EQ(item->GetXmlOfDeepCopy(), expected);
}

// The same after the changes a reader makes: an element made with its own
// declaration, a moved element, attributes set by the program.
TEST(XmlDocument, MarkupOfADeepCopyAfterTreeChanges) {
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(
      kXmlKeepWhiteSpace,
      "<rss xmlns:media=\"http://search.yahoo.com/mrss/\"><channel><item>\n"
      "  <media:content url=\"/1.jpg\"/>\n  <media:content url=\"/2.jpg\"/>\n</item></channel></rss>");
  ASSERT_NE(doc, nullptr);
  DomNodeList found;
  doc->SelectNodes(u"//item", found);
  ASSERT_EQ(found.size(), 1u);
  DomNodePtr item = found[0];
  // Compares the direct markup with that of a fresh copy; called again after each change, so the
  // first step to break the match is the one that fails.
  const auto same = [&] {
    DomNodePtr copy = item->CloneNode(true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(item->GetXmlOfDeepCopy(), copy->GetXml());
  };
  // Quotes, markup characters, an accented letter and a line break: each may need its own
  // treatment in an attribute value.
  item->SetAttribute(u"note", u"a \"b\" <c> & \u00E9\n");
  same();
  DomNodePtr group = doc->CreateElementNS(u"http://search.yahoo.com/mrss/", u"media:group");
  ASSERT_NE(group, nullptr);
  item->AppendChild(group);
  DomNodePtr first = item->GetFirstChildElement();
  item->RemoveChild(first);
  // The first media:content, found by skipping the white space before it, now lies one level
  // deeper, inside the element made by the program.
  group->AppendChild(first);
  same();
  DomDocumentPtr other = LoadXmlDocumentFromBytes(0, "<x xmlns:o=\"urn:o\"><o:moved o:k=\"v\"/></x>");
  ASSERT_NE(other, nullptr);
  // Comes from another document, whose urn:o declaration was on the parent it leaves.
  item->AppendChild(Root(other)->GetFirstChildElement());
  same();
}

// Two threads search one tree while both add and remove children of its root. A search must see
// all the original elements every time, however the other thread's changes fall between.
TEST(XmlDocument, FreeThreadedDocumentsServeSeveralThreads) {
  std::string xml = "<r>";
  for (int i = 0; i < 200; ++i) xml += "<e n=\"" + std::to_string(i) + "\">v</e>";
  xml += "</r>";
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(kXmlFreeThreaded, xml);
  ASSERT_NE(doc, nullptr);
  DomNodePtr root = Root(doc);
  auto work = [&](int id, size_t* found) {
    for (int round = 0; round < 20; ++round) {
      DomNodeList list;
      root->GetElementsByTagName(u"e", list);
      *found += list.size();
      // Named t1 or t2, so that the other thread's search for e never counts it.
      DomNodePtr mine = doc->CreateElement(u"t" + std::u16string(1, u'0' + id));
      root->AppendChild(mine);
      root->RemoveChild(mine);
    }
  };
  size_t a = 0, b = 0;
  // Each thread adds to its own counter, and the counters are read only after both have joined.
  std::thread t1(work, 1, &a), t2(work, 2, &b);
  t1.join();
  t2.join();
  // 20 rounds of 200 elements each.
  EXPECT_EQ(a, 4000u);
  EXPECT_EQ(b, 4000u);
}

// Moves nodes between two documents from two threads in opposite directions at the same time.
// Locks taken on both documents in calling order could leave each thread waiting for the other,
// and the test would never end.
TEST(XmlDocument, NodesMovedBackAndForthAcrossThreads) {
  DomDocumentPtr left = LoadXmlDocumentFromBytes(kXmlFreeThreaded, "<left/>");
  DomDocumentPtr right = LoadXmlDocumentFromBytes(kXmlFreeThreaded, "<right/>");
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  DomNodePtr a = Root(left);
  DomNodePtr b = Root(right);
  auto work = [&](const DomDocumentPtr& from, const DomNodePtr& to, const DomNodePtr& back) {
    for (int i = 0; i < 200; ++i) {
      DomNodePtr made = from->CreateElement(u"n");
      made->SetAttribute(u"i", std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
      to->AppendChild(made);
      back->AppendChild(made);
      DomNodeList kids;
      // A snapshot: the other thread may move these nodes on before they are used, or may have
      // emptied the parent, hence the check for an empty list.
      back->GetChildNodes(kids);
      if (!kids.empty()) to->AppendChild(kids.front());
    }
  };
  // The roles are swapped: what is "to" for one thread is "back" for the other.
  std::thread t1(work, left, b, a), t2(work, right, a, b);
  t1.join();
  t2.join();
  DomNodeList all;
  Root(left)->GetChildNodes(all);
  Root(right)->GetChildNodes(all);
  // Each thread made 200 nodes and moving neither copies nor loses any, so both roots together
  // hold 400, however they are shared out.
  EXPECT_EQ(all.size(), 400u);
  left.reset();
  right.reset();
  // Both document handles are gone, and the listed nodes must still be readable.
  EXPECT_EQ(all.back()->GetNodeName(), u"n");
}

}  // namespace
}  // namespace lumetra
