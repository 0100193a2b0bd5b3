/*
 * Checks the layout document model without running a layout pass. Small trees are built from
 * boxes, descriptions, buttons and text nodes, and the tests then ask them for properties, styles,
 * media and dependency keys. Parents own their children, so the raw pointers that AddChild returns
 * stay good as long as the root does. Much of it concerns lookup: a value comes from the node
 * itself, from its parents when inheritance is asked for, or from the fallback the caller passed.
 */
#include "src/core/layout/node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "src/core/layout/layout_properties.h"
#include "src/core/layout/style_values.h"
#include "src/core/layout/text_container_node.h"
#include "src/core/render/text_style.h"

namespace orvella_layout {
namespace {

// The element kinds measure through the layout passes; these give them a
// measurement that does nothing, so the document model can be tested alone.
template <typename Kind>
class Unmeasured : public Kind {
 public:
  // Leaves the result as the caller passed it, so nothing in these tests may depend on a measured
  // size.
  void Measure(LayoutContext&, const LayoutConstraints&, MeasureResult&) const override {}
};
using TestVBox = Unmeasured<VBox>;
using TestHBox = Unmeasured<HBox>;
using TestDescription = Unmeasured<Description>;
using TestButton = Unmeasured<Button>;
using TestContent = Unmeasured<Content>;

TEST(Node, GetPropertyClimbsParentsOnlyWhenAskedTo) {
  TestVBox root;
  root.SetProperty("font-size", "14");
  root.SetProperty("border", "1px solid #000");
  // The child moves into its parent, and the returned pointer is used to go on building. The tree
  // is root, then box, then leaf.
  auto* box = root.AddChild(std::make_unique<TestHBox>());
  auto* leaf = box->AddChild(std::make_unique<TestDescription>());
  box->SetProperty("color", "#f00");

  EXPECT_EQ(leaf->parent(), box);
  EXPECT_EQ(box->parent(), &root);
  EXPECT_EQ(leaf->GetProperty("font-size", true, "none"), "14");
  // With false the lookup stays in the leaf's own map, which is empty, and the third argument
  // comes back.
  EXPECT_EQ(leaf->GetProperty("font-size", false, "none"), "none");
  EXPECT_EQ(leaf->GetProperty("color", true, "none"), "#f00");
  // Inheritance runs upwards: a colour set on the child box is invisible from the root.
  EXPECT_EQ(root.GetProperty("color", true, "none"), "none");

  // The nearest own value wins, and an empty own value hides the parent's.
  leaf->SetProperty("font-size", "9");
  EXPECT_EQ(leaf->GetProperty("font-size", true, ""), "9");
  box->SetProperty("font-size", "");
  EXPECT_EQ(box->GetProperty("font-size", true, "none"), "");
  // Names compare exactly.
  EXPECT_EQ(leaf->GetProperty("Font-Size", true, "none"), "none");
}

TEST(Node, FontSizeOfABoxReachesItsDescriptionsTextStyleButBorderDoesNot) {
  TestVBox box;
  box.SetProperty("font-size", "18");
  box.SetProperty("border", "2px solid #f00");
  auto* description = box.AddChild(std::make_unique<TestDescription>());

  TextStyle style;
  // The description has no properties of its own, so "18" is found on the box and arrives as 18
  // with size_set raised.
  ReadTextStyle(*description, style);
  EXPECT_TRUE(style.size_set);
  EXPECT_FLOAT_EQ(style.size, 18);

  float width = 0;
  lumetra::Color color;
  // The box does have a border, yet its child reports none. If borders were inherited, each nested
  // element would draw its container's frame again.
  EXPECT_FALSE(ReadBorder(*description, width, color));
}

TEST(Node, DefaultValueTokenCountsAsNotSet) {
  TestVBox node;
  // The properties cover the different kinds of value: lengths, numbers, integers, colours, names
  // and the composite border.
  for (const char* name : {"font-size", "width", "opacity", "color", "border", "line-height",
                           "-ov-z-order", "font-weight", "font-family", "text-align"})
    node.SetProperty(name, "DEFAULT-VALUE-TOKEN");
  // The token is passed as the lookup's fallback as well, so an absent property also ends up as
  // "not set". The parsers then give their own default: 5 for the width, 0.5 for the opacity, 0
  // for the integer.
  const std::string token(kDefaultValueToken);
  EXPECT_FLOAT_EQ(ParseLength(node.GetProperty("width", false, token), 5), 5);
  EXPECT_FLOAT_EQ(ParseNumber(node.GetProperty("opacity", false, token), 0.5f), 0.5f);
  EXPECT_EQ(ParseInteger(node.GetProperty("-ov-z-order", true, token)), 0);
  EXPECT_EQ(ParseTextAlign(node.GetProperty("text-align", false, token)), kTextAlignLeft);
  float width = 3;
  lumetra::Color color{0, 0, 0, 1};
  EXPECT_FALSE(ReadBorder(node, width, color));
  TextStyle style;
  // The last argument is the result when no line height is set, so 4 comes back unchanged.
  EXPECT_FLOAT_EQ(ReadLineHeight(node, style, 4), 4);
  ReadTextStyle(node, style);
  // Equality with a fresh style shows that none of the font properties or the colour left a trace,
  // flags such as size_set included.
  EXPECT_EQ(style, TextStyle{});
}

// A button between two words of a description: its "color" comes from its
// own map, then its text ancestors, then the description and its ancestors.
TEST(Node, EmbeddedNodeInheritsFromTextAncestorsBeforeItsDescription) {
  // The lookup path from the button is the embedded node, the bold span, the text root, the
  // description and then the box. A different colour sits on three of these levels, so the result
  // tells which was reached first.
  TestVBox box;
  box.SetProperty("color", "#00f");
  box.SetProperty("font-size", "20");
  auto* description = box.AddChild(std::make_unique<TestDescription>());
  description->SetProperty("color", "#0f0");
  description->SetProperty("line-height", "30");

  Span root;  // text roots have no parent
  auto* bold = root.AddChild(std::make_unique<Span>());
  bold->SetProperty("color", "#f00");
  root.AddChild(std::make_unique<Text>("before "));
  auto* embedded = bold->AddChild(std::make_unique<EmbeddedNode>(std::make_unique<TestButton>()));
  // The text root has no parent, so without an owner the climb would stop there and never get to
  // the description.
  embedded->set_owner(description);
  const Node& button = *embedded->GetEmbeddedNode();

  EXPECT_EQ(button.parent(), embedded);
  // Red from the bold span hides both the description's green and the box's blue.
  EXPECT_EQ(button.GetProperty("color", true, ""), "#f00");  // text ancestor
  EXPECT_EQ(button.GetProperty("line-height", true, ""), "30");  // the description
  EXPECT_EQ(button.GetProperty("font-size", true, ""), "20");  // the description's box
  EXPECT_EQ(button.GetProperty("margin", true, "none"), "none");
  EXPECT_EQ(button.GetProperty("color", false, "none"), "none");

  // Plain text has no owner: its inheritance ends at the text root.
  const Node& text = *root.children()[1];
  EXPECT_EQ(text.GetProperty("line-height", true, "none"), "none");
}

TEST(Node, HBoxAndVBoxMirrorEachOther) {
  TestHBox h;
  TestVBox v;
  EXPECT_TRUE(h.IsHorizontal());
  EXPECT_FALSE(v.IsHorizontal());
  const LinearLayout& hl = h;
  const LinearLayout& vl = v;
  // The arguments are the extent along the box's direction and the one across it. With 3 along and
  // 7 across, a horizontal box gives width 3 and height 7, a vertical one width 7 and height 3.
  EXPECT_EQ(hl.ComposeSize(3, 7), (LayoutSize{3, 7}));
  EXPECT_EQ(vl.ComposeSize(3, 7), (LayoutSize{7, 3}));
  EXPECT_EQ(hl.ComposePoint(3, 7), (LayoutPoint{3, 7}));
  EXPECT_EQ(vl.ComposePoint(3, 7), (LayoutPoint{7, 3}));
  const LayoutSize size{10, 20};
  const LayoutPoint point{1, 2};
  EXPECT_EQ(hl.MainOfSize(size), 10);
  EXPECT_EQ(hl.CrossOfSize(size), 20);
  // The direction of a vertical box is its height, so a size of 10 by 20 gives 20 along and 10
  // across.
  EXPECT_EQ(vl.MainOfSize(size), 20);
  EXPECT_EQ(vl.CrossOfSize(size), 10);
  EXPECT_EQ(hl.MainOfPoint(point), 1);
  EXPECT_EQ(hl.CrossOfPoint(point), 2);
  EXPECT_EQ(vl.MainOfPoint(point), 2);
  EXPECT_EQ(vl.CrossOfPoint(point), 1);
  // Composing what was taken apart gives the same value back.
  EXPECT_EQ(vl.ComposeSize(vl.MainOfSize(size), vl.CrossOfSize(size)), size);
}

TEST(Node, CollectMedia) {
  // The list starts with an entry of its own so that the three outcomes can be told apart:
  // untouched with a false return for a box, replaced for content, extended for a button.
  MediaSourceList list{MediaSource{kMediaVideo, "old", "", 1, 1}};
  TestVBox box;
  EXPECT_FALSE(box.CollectMedia(list));
  EXPECT_EQ(list.size(), 1u);

  TestContent content;
  content.AddMediaSource(MediaSource{kMediaImage, "http://a/1.jpg", "http://a/", 40, 30});
  content.AddMediaSource(MediaSource{kMediaFlash, "http://a/2.swf", "", -1, -1});
  EXPECT_TRUE(content.CollectMedia(list));
  EXPECT_EQ(list, content.media_sources());  // replaced, not appended

  TestButton button;
  // The second address is empty but still gets an entry, so each image keeps its place in the list
  // whichever ones are given.
  button.set_images("n.png", "", "p.png", "c.png");
  MediaSourceList button_list{MediaSource{kMediaVideo, "kept", "", 1, 1}};
  EXPECT_TRUE(button.CollectMedia(button_list));
  ASSERT_EQ(button_list.size(), 5u);  // appended, empty addresses included
  const char* urls[] = {"kept", "n.png", "", "p.png", "c.png"};
  // Starts at 1 because entry 0 is the one that was there before. The size -1 is what an image
  // gets when the button knows no dimensions for it.
  for (size_t i = 1; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(button_list[i].url, urls[i]);
    EXPECT_EQ(button_list[i].kind, kMediaImage);
    EXPECT_EQ(button_list[i].referer, "");
    EXPECT_EQ(button_list[i].width, -1);
    EXPECT_EQ(button_list[i].height, -1);
  }
}

TEST(Node, RegisterDepsCollectsTruncationDependenciesAndSharedTextRoots) {
  TestVBox box;
  auto* first = box.AddChild(std::make_unique<TestDescription>());
  auto* holder = box.AddChild(std::make_unique<TestHBox>());
  auto* dependent = holder->AddChild(std::make_unique<TestButton>());
  // The button sits one level deeper than the description it depends on, so the box has to pass
  // the call down through the inner box.
  dependent->set_truncation_dependency(first);

  DependencyKeys keys;
  box.RegisterDeps(keys);
  // The key is the node depended upon, not the one that depends.
  EXPECT_EQ(keys, (DependencyKeys{first}));

  // A description's own text is no key; a text shared along a flow is.
  Span root;
  first->set_text(&root);
  // Cleared before each collection so that a key from an earlier step cannot satisfy a later
  // check.
  keys.clear();
  first->RegisterDeps(keys);
  EXPECT_TRUE(keys.empty());
  auto* second = box.AddChild(std::make_unique<TestDescription>());
  second->set_text(&root);
  // The flow is linked in both directions by hand, and both descriptions point to the same text
  // root. That root is expected once, next to the truncation key from before.
  first->set_next_in_flow(second);
  second->set_previous_in_flow(first);
  keys.clear();
  box.RegisterDeps(keys);
  EXPECT_EQ(keys, (DependencyKeys{first, &root}));
}

TEST(Node, TextContainerKinds) {
  struct Case {
    const char* name;
    std::unique_ptr<TextContainerNode> node;
    bool starts_paragraph, ends_line, is_paragraph;
  };
  // The flags are in the order of the struct: starts a paragraph, ends a line, is a paragraph. A
  // line break ends the line without being a paragraph, which is why the three are separate
  // questions.
  Case cases[] = {
      {"p", std::make_unique<Paragraph>(), true, true, true},
      {"br", std::make_unique<LineBreak>(), false, true, false},
      {"span", std::make_unique<Span>(), false, false, false},
      {"a", std::make_unique<Link>(), false, false, false},
      {"text", std::make_unique<Text>("x"), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.node->IsTextContainer());
    EXPECT_EQ(c.node->StartsParagraph(), c.starts_paragraph);
    EXPECT_EQ(c.node->EndsLine(), c.ends_line);
    EXPECT_EQ(c.node->IsParagraph(), c.is_paragraph);
    EXPECT_EQ(c.node->GetEmbeddedNode(), nullptr);
  }
  Link link;
  link.mutable_actions().push_back(LayoutAction{kGotoUrl, kScopeItem, u"", u"http://x/", u"", {}});
  // A null pointer means the node carries no actions, as for the span below; the assertion keeps
  // the next line from following one.
  ASSERT_NE(link.GetLinkActions(), nullptr);
  EXPECT_EQ(link.GetLinkActions()->size(), 1u);
  EXPECT_EQ(Span().GetLinkActions(), nullptr);
  EXPECT_EQ(*Text("word").GetText(), "word");
  EXPECT_EQ(Span().GetText(), nullptr);
  EXPECT_FALSE(TestVBox().IsTextContainer());
}

}  // namespace
}  // namespace orvella_layout
