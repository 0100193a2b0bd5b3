/*
 * Parses HTML byte strings with ParseHtmlDocument and checks what the document and its nodes
 * answer: names, text, attributes, searches and markup. Nodes are fetched from the document by id
 * or tag and depend on it, going empty once it is released. Other tests cover input that is
 * refused, scripts that must not run, pages read on another thread than the one that parsed them,
 * and text in a legacy encoding.
 */
#include "src/win/dom_document_win.h"

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/app/dom_utils.h"
#include "src/core/app/string_utils.h"

namespace lumetra {
namespace {

std::string Fixture(const std::string& name) {
  // Binary mode hands the bytes to the parser unconverted. A file that cannot be opened gives an
  // empty string, which the caller has to check for.
  std::ifstream in(std::string(OV_SOURCE_DIR) + "/tests/data/html/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

DomNodePtr ById(const DomDocumentPtr& doc, const std::u16string& id) {
  return doc->GetElementById(id);
}

TEST(DomDocumentWin, EmptyBufferGivesNoDocument) {
  // Only a buffer without any bytes is refused; a single character with no tags already makes a
  // document.
  EXPECT_EQ(ParseHtmlDocument(""), nullptr);
  EXPECT_NE(ParseHtmlDocument("x"), nullptr);
}

TEST(DomDocumentWin, HostileNestingIsRefusedQuickly) {
  std::string deep;
  // None of these elements is ever closed, so each one nests inside the last, 100000 deep.
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  EXPECT_EQ(ParseHtmlDocument(deep), nullptr);
  std::string fonts;
  for (int i = 0; i < 100000; ++i) fonts += "<FONT size=2><b>";
  EXPECT_EQ(ParseHtmlDocument(fonts), nullptr);

  // Long pages of elements that close themselves or are closed stay fine.
  std::string list = "<ul>";
  // Nothing here is closed explicitly, yet the depth stays small: img and br hold no content, and
  // each new li ends the previous li together with its p.
  for (int i = 0; i < 20000; ++i) list += "<li><img src=x.png><p>item <br/>";
  list += "</ul>";
  // The div inside the comment is not an element, so counting it as an open one would add 20000
  // false levels.
  for (int i = 0; i < 20000; ++i) list += "<div><span>x</span></div><!-- <div> -->";
  list += "<script>";
  // In script text "a<b" opens no tag, and the script ends at its closing tag even though that is
  // written in capitals.
  for (int i = 0; i < 20000; ++i) list += "if (a<b && c<d) x();";
  list += "</SCRIPT><style>a<b{}</style>";
  DomDocumentPtr doc = ParseHtmlDocument(list);
  ASSERT_NE(doc, nullptr);
  DomNodeList items;
  doc->GetElementsByTagName(u"li", items);
  // The full count shows that the page was kept whole and not cut off at some limit.
  EXPECT_EQ(items.size(), 20000u);
}

TEST(DomDocumentWin, TagNamesComeOutInLowerCase) {
  DomDocumentPtr doc = ParseHtmlDocument("<BODY><IMG ID=i SRC=a.png>text<!--c--></BODY>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr img = ById(doc, u"i");
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->GetNodeName(), u"img");
  DomNodeList siblings;
  img->GetParentNode()->GetChildNodes(siblings);
  // The image, the text and the comment are all children, so callers that walk this list must
  // expect nodes with an empty name.
  ASSERT_EQ(siblings.size(), 3u);
  EXPECT_EQ(siblings[1]->GetNodeName(), u"");  // text
  EXPECT_EQ(siblings[1]->GetText(), u"");
  EXPECT_EQ(siblings[2]->GetNodeName(), u"");  // comment
  EXPECT_EQ(img->GetNodeType(), 0);             // not answered by this kind
  EXPECT_EQ(doc->GetDocumentElement()->GetNodeName(), u"html");
}

TEST(DomDocumentWin, TextIsTheRenderedInnerText) {
  DomDocumentPtr doc = ParseHtmlDocument(
      "<div id=d>  Hello\n   <b>big</b>   world<br>next line"
      "<p>para</p><script>var hidden = 1;</script><style>p{}</style>tail </div>");
  ASSERT_NE(doc, nullptr);
  // Runs of blanks and the source line break shrink to one space, br and the edges of the
  // paragraph become CR LF, script and style contents vanish, and blanks at both ends are trimmed.
  EXPECT_EQ(ById(doc, u"d")->GetText(), u"Hello big world\r\nnext line\r\npara\r\ntail");
}

TEST(DomDocumentWin, AboutPrefixesLeaveLinksAndSources) {
  struct Case {
    const char* markup;
    std::u16string name;
    std::u16string expected;
  } cases[] = {
      {"<a id=e href='about:blank#top'>", u"href", u"#top"},
      {"<a id=e href='about:photo.html'>", u"href", u"photo.html"},
      {"<a id=e href='about:blankness'>", u"href", u"ness"},
      {"<a id=e href='http://site.example/a'>", u"href", u"http://site.example/a"},
      {"<a id=e href='about:x'>", u"HREF", u"x"},
      {"<img id=e src='about:blankp.jpg'>", u"src", u"p.jpg"},
      {"<a id=e title='about:blank'>", u"title", u"about:blank"},
      {"<a id=e data-x='about:x'>", u"data-x", u"about:x"},
  };
  // The longer prefix is tried first: "about:blankness" loses "about:blank" and leaves "ness",
  // while "about:photo.html" loses just "about:". This applies to href and src, with the attribute
  // name in either case; title and data-x keep their text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    DomDocumentPtr doc = ParseHtmlDocument(c.markup);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(ById(doc, u"e")->GetAttribute(c.name), c.expected);
  }
}

TEST(DomDocumentWin, AttributesAndTheClassName) {
  DomDocumentPtr doc = ParseHtmlDocument(
      "<div id=a class='photo big' data-k=v></div><div id=b></div>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr a = ById(doc, u"a");
  EXPECT_EQ(a->GetAttribute(u"class"), u"photo big");
  EXPECT_TRUE(a->HasAttribute(u"data-k"));
  // A missing attribute reads as empty text, so HasAttribute is needed to tell it from one that is
  // present but empty.
  EXPECT_EQ(ById(doc, u"b")->GetAttribute(u"class"), u"");
  EXPECT_FALSE(ById(doc, u"b")->HasAttribute(u"class"));
  a->SetAttribute(u"data-k", u"changed");
  EXPECT_EQ(a->GetAttribute(u"data-k"), u"changed");
}

TEST(DomDocumentWin, NodeTagSearchesLookAtDirectChildrenOnly) {
  DomDocumentPtr doc = ParseHtmlDocument(
      "<a id=deep><span><img src=1></span></a><a id=direct><img src=2><span></span></a>");
  ASSERT_NE(doc, nullptr);
  DomNodeList list;
  ById(doc, u"deep")->GetElementsByTagName(u"img", list);
  // The image is a grandchild here, below the span, so the link's own search misses it.
  EXPECT_TRUE(list.empty());
  ById(doc, u"direct")->GetElementsByTagName(u"img", list);
  ById(doc, u"direct")->GetElementsByTagName(u"IMG", list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->GetAttribute(u"src"), u"2");

  DomNodeList all;
  doc->GetElementsByTagName(u"img", all);
  doc->GetElementsByTagName(u"IMG", all);
  // The document search goes to any depth, ignores the case of the tag and appends to the list:
  // two images found twice make four, and entry 2 is the first image again.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0]->GetAttribute(u"src"), u"1");
  EXPECT_EQ(all[2]->GetAttribute(u"src"), u"1");
}

TEST(DomDocumentWin, XmlOnlyQueriesFindNothing) {
  DomDocumentPtr doc = ParseHtmlDocument("<div id=d><p>x</p><p>y</p></div>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr d = ById(doc, u"d");
  // The div does have p children, so these null and empty results come from the kind of document
  // and not from a lack of matches.
  EXPECT_EQ(DomFindChildNamed(d, u"p"), nullptr);
  EXPECT_EQ(DomFindChildElementNS(d, u"", u"p"), nullptr);
  DomNodeList list;
  DomGetChildElementsNS(d, u"", u"p", list);
  d->SelectNodes(u"p", list);
  doc->SelectNodes(u"//p", list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(doc->CreateElement(u"p"), nullptr);
  EXPECT_EQ(doc->AddScript(u"x.js"), nullptr);
}

TEST(DomDocumentWin, MarkupIsTheRootsOuterHtml) {
  DomDocumentPtr doc = ParseHtmlDocument("<p class=\"a\">x &amp; y</p>");
  ASSERT_NE(doc, nullptr);
  // The parser adds the html, head and body elements that the input leaves out, and the ampersand
  // is written as an entity again.
  EXPECT_EQ(doc->GetXml(),
            u"<html><head></head><body><p class=\"a\">x &amp; y</p></body></html>");
}

TEST(DomDocumentWin, ReleasedDocumentLeavesItsNodesEmpty) {
  DomDocumentPtr doc = ParseHtmlDocument("<div id=d class=c>text<p>child</p></div>");
  ASSERT_NE(doc, nullptr);
  DomNodePtr d = ById(doc, u"d");
  EXPECT_EQ(d->GetText(), u"text\r\nchild");
  // The node does not keep its document alive. The pointer to it stays usable, but from here on
  // each query gives an empty or null answer.
  doc.reset();
  DomNodeList list;
  d->GetChildNodes(list);
  d->GetElementsByTagName(u"p", list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(d->GetNodeName(), u"");
  EXPECT_EQ(d->GetText(), u"");
  EXPECT_EQ(d->GetAttribute(u"class"), u"");
  EXPECT_EQ(d->GetParentNode(), nullptr);
}

TEST(DomDocumentWin, ParsedOnOneThreadReadOnAnother) {
  DomDocumentPtr doc;
  std::thread parser([&] { doc = ParseHtmlDocument("<ul><li>a<li>b</ul>"); });
  // The join makes the assignment to doc visible to this thread before it is read; after that,
  // this thread uses a document it did not create.
  parser.join();
  ASSERT_NE(doc, nullptr);
  DomNodeList items;
  doc->GetElementsByTagName(u"li", items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]->GetText(), u"b");
}

TEST(DomDocumentWin, InlineScriptIsNeverRun) {
  DomDocumentPtr doc = ParseHtmlDocument(
      "<body><div id=t>before</div><script>document.getElementById('t').innerText='after';"
      "document.write('<p id=w>written</p>');</script></body>");
  ASSERT_NE(doc, nullptr);
  // Had the script run, the text would be "after" and an element with id "w" would exist.
  EXPECT_EQ(ById(doc, u"t")->GetText(), u"before");
  EXPECT_EQ(ById(doc, u"w"), nullptr);
}

TEST(DomDocumentWin, Windows1252PageReadsByItsMetaCharset) {
  const std::string bytes = Fixture("windows-1252.html");
  ASSERT_FALSE(bytes.empty());
  DomDocumentPtr doc = ParseHtmlDocument(bytes);
  ASSERT_NE(doc, nullptr);
  // In Windows-1252 the dash, the euro sign and the curly quotes are single bytes between 0x80 and
  // 0x9F, which are control codes in ISO 8859-1 and invalid alone in UTF-8. Getting them right
  // shows that the page's own charset was used.
  EXPECT_EQ(ById(doc, u"head")->GetText(), u"Caf\u00E9 \u2013 \u20AC5");
  DomNodeList titles;
  doc->GetElementsByTagName(u"title", titles);
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0]->GetText(), u"Caf\u00E9 \u201CPhotos\u201D");
  DomNodeList images;
  doc->GetElementsByTagName(u"img", images);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->GetAttribute(u"alt"), u"na\u00EFve");
  // Attribute values go through the same decoding as text, including the link around the image.
  EXPECT_EQ(images[0]->GetParentNode()->GetAttribute(u"href"), u"/album?name=cr\u00E8me");
}

}  // namespace
}  // namespace lumetra
