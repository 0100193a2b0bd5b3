/*
 * Builds PageElementInfo objects over nodes of small parsed documents and checks what they derive
 * from the node and the page's address: the enclosing anchor, the resolved link and the resolved
 * image source. The first test parses XML and the second HTML whose about: addresses must come out
 * relative to the given page URL.
 */
#include "src/core/app/page_element_info.h"

#include <gtest/gtest.h>

#include "src/core/app/xml_document.h"
#include "src/win/dom_document_win.h"

namespace lumetra {
namespace {

TEST(PageElementInfo, FindsTheAnchorAndResolvesBothLinks) {
  // XML keeps tag names as written, like the live page's upper case.
  DomDocumentPtr doc = LoadXmlDocumentFromBytes(
      0, "<html><A href=\"photos/caf%C3%A9.html\"><span><img src=\"../t%20n.jpg\"/></span></A>"
         "<img src=\"/alone.png\"/><A name=\"x\"><b/></A><p/></html>");
  ASSERT_NE(doc, nullptr);
  DomNodeList images;
  doc->GetElementsByTagName(u"img", images);
  ASSERT_EQ(images.size(), 2u);
  const std::u16string page = u"http://site.example/a/b/index.html";

  PageElementInfo inside(images[0], page);
  EXPECT_EQ(inside.tag_name, u"img");
  ASSERT_NE(inside.anchor, nullptr);
  EXPECT_EQ(inside.anchor->GetNodeName(), u"A");
  // The page lies in /a/b/, so the href resolves below that folder, and the bytes C3 A9 are
  // decoded as UTF-8 into one character.
  EXPECT_EQ(inside.link, u"http://site.example/a/b/photos/caf\u00E9.html");
  // The "../" climbs from /a/b/ to /a/, and %20 becomes a plain space.
  EXPECT_EQ(inside.source, u"http://site.example/a/t n.jpg");
  EXPECT_EQ(inside.page_url.ToString(), page);

  PageElementInfo alone(images[1], page);
  EXPECT_EQ(alone.anchor, nullptr);
  EXPECT_EQ(alone.link, u"");
  EXPECT_EQ(alone.source, u"http://site.example/alone.png");

  DomNodeList anchors;
  doc->GetElementsByTagName(u"A", anchors);
  PageElementInfo own(anchors[0], page);  // an anchor is its own anchor
  EXPECT_EQ(own.link, inside.link);
  EXPECT_EQ(own.source, u"");
  PageElementInfo no_href(anchors[1]->GetFirstChild(), page);
  ASSERT_NE(no_href.anchor, nullptr);
  // An anchor without an href is still found; only the link stays empty.
  EXPECT_EQ(no_href.link, u"");
}

TEST(PageElementInfo, WorksOnOfflinePages) {
  DomDocumentPtr doc = ParseHtmlDocument(
      "<a href='about:blank#pics'><img id=i src='about:p.jpg'></a>");
  ASSERT_NE(doc, nullptr);
  PageElementInfo info(doc->GetElementById(u"i"), u"http://site.example/dir/page");
  EXPECT_EQ(info.tag_name, u"img");
  EXPECT_EQ(info.link, u"http://site.example/dir/page#pics");
  EXPECT_EQ(info.source, u"http://site.example/dir/p.jpg");
}

}  // namespace
}  // namespace lumetra
