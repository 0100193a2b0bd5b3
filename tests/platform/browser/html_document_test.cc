/*
 * Checks the HTML tree from markup to text and back: markup is parsed into a document, elements
 * are looked up by id or tag, and the tree is then read, changed or serialised. Nodes are held
 * through shared pointers, and a node whose document has gone still answers but reports no owner.
 * Tree edits tell by their return value whether they took place, and the tests pin which ones are
 * refused, such as cycles and nesting past the depth limit. Each test parses its own markup, so no
 * state passes between them.
 */
#include "platform/browser/html_document.h"

#include <gtest/gtest.h>

namespace ovp {
namespace {

TEST(HtmlDocument, ParseAlwaysGivesHtmlHeadAndBody) {
  auto document = HtmlDocument::Parse("hello", "http://127.0.0.1/");
  ASSERT_TRUE(document->DocumentElement());
  EXPECT_EQ("HTML", document->DocumentElement()->TagName());
  ASSERT_TRUE(document->Head());
  ASSERT_TRUE(document->Body());
  EXPECT_EQ("hello", document->Body()->InnerText());
  EXPECT_EQ("http://127.0.0.1/", document->url());
}

TEST(HtmlDocument, FindsElementsByIdAndTagWithoutRegardToCase) {
  auto document = HtmlDocument::Parse(
      "<title>T</title><div id=a><IMG src=x.png><p>one<img src=y.png></p></div><img id=b>",
      "http://127.0.0.1/");
  auto a = document->GetElementById("a");
  ASSERT_TRUE(a);
  EXPECT_EQ("DIV", a->TagName());
  EXPECT_EQ(3u, document->GetElementsByTagName("img").size());
  EXPECT_EQ(3u, document->GetElementsByTagName("IMG").size());
  HtmlNode::NodeList below;
  // The search covers the descendants of a alone, so the image with id b, which stands beside the
  // div, is left out: 2 of the 3. The results come in document order, x.png before y.png.
  a->CollectElementsByTag("Img", &below);
  ASSERT_EQ(2u, below.size());
  EXPECT_EQ("x.png", below[0]->AttributeOr("SRC"));
  EXPECT_EQ("y.png", below[1]->AttributeOr("src"));
  EXPECT_FALSE(document->GetElementById("missing"));
  // An empty id matches nothing, although several elements here have no id.
  EXPECT_FALSE(document->GetElementById(""));
  EXPECT_EQ("T", document->Title());
  // Children are elements only; child nodes keep the text.
  auto p = below[1]->Parent();
  ASSERT_TRUE(p);
  // The paragraph holds the text "one" and one image: two child nodes, of which one is an element.
  EXPECT_EQ(1u, p->ChildElements().size());
  EXPECT_EQ(2u, p->child_nodes().size());
}

TEST(HtmlDocument, InnerTextCollapsesSpaceAndBreaksLines) {
  // Runs of white space fold to one space and the ends are trimmed. A block boundary gives one CR
  // LF between two blocks but none after the last, and the contents of script and style add
  // nothing.
  struct Case {
    const char* markup;
    const char* text;
  } cases[] = {
      {"<p>a   b\n c</p>", "a b c"},
      {"<p>one</p><p>two</p>", "one\r\ntwo"},
      {"x<br>y", "x\r\ny"},
      {"a<script>var s = 1;</script><style>p{}</style>b", "ab"},
      {"<div> <span>in</span> line </div>", "in line"},
      {"<ul><li>1</li><li>2</li></ul>", "1\r\n2"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup);
    auto document = HtmlDocument::Parse(c.markup, "");
    EXPECT_EQ(c.text, document->Body()->InnerText());
  }
}

TEST(HtmlNode, TreeChangesMoveNodesAndRefuseCycles) {
  auto document = HtmlDocument::Parse("<div id=a><span id=s></span></div><div id=b></div>", "");
  auto a = document->GetElementById("a");
  auto b = document->GetElementById("b");
  auto s = document->GetElementById("s");
  // s still sits under a at this point. Appending it to b also takes it out of a, so no
  // RemoveChild is needed first.
  EXPECT_TRUE(b->AppendChild(s));
  EXPECT_EQ(b.get(), s->parent());
  EXPECT_TRUE(a->ChildElements().empty());
  EXPECT_FALSE(s->AppendChild(b)) << "b would become its own descendant";
  EXPECT_FALSE(s->AppendChild(s));
  // The root is an ancestor of s, so this is refused as a cycle as well.
  EXPECT_FALSE(s->AppendChild(document->root()));
  auto text = document->CreateText("t");
  EXPECT_FALSE(text->AppendChild(document->CreateElement("i")));
  auto first = document->CreateElement("em");
  EXPECT_TRUE(b->InsertBefore(first, s));
  ASSERT_EQ(2u, b->child_nodes().size());
  EXPECT_EQ(first, b->child_nodes()[0]);
  EXPECT_FALSE(b->InsertBefore(document->CreateElement("i"), a)) << "a is no child of b";
  EXPECT_TRUE(b->RemoveChild(s));
  EXPECT_FALSE(s->parent());
  EXPECT_FALSE(s->IsConnected());
  EXPECT_FALSE(b->RemoveChild(s));
}

TEST(HtmlNode, DetachedNodesOutliveTheirDocument) {
  std::shared_ptr<HtmlNode> kept;
  {
    auto document = HtmlDocument::Parse("<p id=p class=c>text <b>bold</b></p>", "");
    kept = document->GetElementById("p");
  }
  EXPECT_FALSE(kept->OwnerDocument());
  EXPECT_EQ("P", kept->TagName());
  EXPECT_EQ("c", kept->AttributeOr("class"));
  EXPECT_EQ("text bold", kept->InnerText());
  EXPECT_FALSE(kept->IsConnected());
  // Text can still be replaced, which means that making the new text node must not depend on a
  // living document.
  kept->SetInnerText("new");
  EXPECT_EQ("new", kept->InnerText());
}

TEST(HtmlDocument, TellsTheObserverOfConnectedInsertionsOnly) {
  auto document = HtmlDocument::Parse("<body></body>", "");
  std::vector<std::string> seen;
  document->SetInsertionObserver(
      [&](const std::shared_ptr<HtmlNode>& element) { seen.push_back(element->tag()); });
  auto div = document->CreateElement("div");
  div->AppendChild(document->CreateElement("script"));
  EXPECT_TRUE(seen.empty()) << "div is not in the document yet";
  document->Body()->AppendChild(div);
  // Joining the body reports the whole subtree, parent before child. The script was appended while
  // div was detached, so this is the first time it is told.
  EXPECT_EQ((std::vector<std::string>{"div", "script"}), seen);
}

TEST(HtmlNode, RectangleComesFromTheOverrideOrDataRect) {
  // A list with too few or too many numbers, a negative width or words gives the default
  // rectangle. One element serves all cases, so this also shows that the rectangle of an earlier
  // good value is not kept.
  struct Case {
    const char* attribute;
    HtmlRect rect;
  } cases[] = {
      {"10,20,30,40", {10, 20, 30, 40}},
      {" 1 , 2 , 3 , 4 ", {1, 2, 3, 4}},
      {"1,2,3", {}},
      {"1,2,3,4,5", {}},
      {"1,2,-3,4", {}},
      {"a,b,c,d", {}},
  };
  auto document = HtmlDocument::Parse("<img id=i>", "");
  auto img = document->GetElementById("i");
  EXPECT_EQ(0, img->BoundingRect().width);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    img->SetAttribute("data-rect", c.attribute);
    HtmlRect rect = img->BoundingRect();
    EXPECT_EQ(c.rect.x, rect.x);
    EXPECT_EQ(c.rect.y, rect.y);
    EXPECT_EQ(c.rect.width, rect.width);
    EXPECT_EQ(c.rect.height, rect.height);
  }
  // data-rect still holds "a,b,c,d" here, so a width of 7 can come only from the override.
  img->SetRectOverride(HtmlRect{5, 6, 7, 8});
  EXPECT_EQ(7, img->BoundingRect().width);
}

TEST(HtmlDocument, SerialisesAndParsesFragments) {
  auto document = HtmlDocument::Parse("<div id=d title='a&quot;b'>x &lt; y<br></div>", "");
  auto div = document->GetElementById("d");
  EXPECT_EQ("<div id=\"d\" title=\"a&quot;b\">x &lt; y<br></div>", div->OuterHtml());
  auto nodes = document->ParseFragment("<b>bold</b> tail");
  ASSERT_EQ(2u, nodes.size());
  EXPECT_EQ("B", nodes[0]->TagName());
  // Fragment nodes belong to the document but have no parent until the caller inserts them.
  EXPECT_EQ(document, nodes[0]->OwnerDocument());
  EXPECT_FALSE(nodes[0]->parent());
}

TEST(HtmlDocument, DeepNestingDoesNotOverflow) {
  std::string markup;
  for (int i = 0; i < 3000; ++i)
    markup += "<span>";
  auto document = HtmlDocument::Parse(markup, "");
  ASSERT_TRUE(document->Body());
  int depth = 0;
  for (auto node = document->Body(); !node->child_nodes().empty(); node = node->child_nodes()[0])
    ++depth;
  EXPECT_LT(depth, HtmlNode::kMaxDepth);
  // Script cannot build past the limit either.
  auto deepest = document->Body();
  while (!deepest->child_nodes().empty())
    deepest = deepest->child_nodes()[0];
  HtmlNode::NodeList chain;
  bool refused = false;
  // Each accepted round makes the chain one level deeper, so kMaxDepth rounds are enough to meet
  // the limit wherever the parsed chain ended.
  for (int i = 0; i < HtmlNode::kMaxDepth && !refused; ++i) {
    auto next = document->CreateElement("i");
    refused = !deepest->AppendChild(next);
    deepest = next;
  }
  EXPECT_TRUE(refused);
}

}  // namespace
TEST(HtmlDocument, HostileNestingGivesABlankPage) {
  std::string deep;
  for (int i = 0; i < 100000; ++i)
    deep += "<div>";
  auto document = HtmlDocument::Parse(deep + "<p id=x>", "");
  ASSERT_TRUE(document->Body());
  // Past the limit the body is left empty instead of holding a shortened tree, and a fragment
  // gives no nodes.
  EXPECT_TRUE(document->Body()->child_nodes().empty());
  EXPECT_TRUE(document->ParseFragment(deep).empty());

  // Nesting below the limit parses as usual.
  std::string fine;
  for (int i = 0; i < 100; ++i)
    fine += "<div>";
  auto normal = HtmlDocument::Parse(fine + "<p id=x>", "");
  EXPECT_TRUE(normal->GetElementById("x"));
  EXPECT_EQ(normal->ParseFragment(fine + "<b>").size(), 1u);
}

}  // namespace ovp
