/*
 * Checks how the href and the action elements of a layout node become a LayoutActionList, and how
 * addresses in them resolve. Element parses a small XML fragment, which is read together with a
 * LayoutReaderState that carries the two base addresses and the first error. AppendLinkAction and
 * ReadActionList append to the same list, so the order of these two calls is the order of the
 * actions.
 */
#include "src/core/layout/layout_action.h"

#include <gtest/gtest.h>

#include <string>

#include "src/core/app/url.h"
#include "src/core/app/utf.h"
#include "src/core/app/xml_document.h"
#include "src/core/layout/layout_reader_state.h"

namespace orvella_layout {
namespace {

using lumetra::DomNodePtr;

// Starts with a space because it is appended straight after a tag name. It binds ov and html; a
// fragment that uses another prefix, such as xul or other, declares it itself.
constexpr char kNamespaces[] =
    " xmlns:ov='http://schemas.orvella.net/layout/2008'"
    " xmlns:html='http://www.w3.org/1999/xhtml'";

// The document element of |xml|, which must parse.
DomNodePtr Element(const std::string& xml) {
  lumetra::DomDocumentPtr doc = lumetra::LoadXmlDocumentFromBytes(0, xml);
  // An ASSERT macro needs a function returning void, so a parse failure is recorded here and the
  // caller gets null.
  EXPECT_TRUE(doc) << xml;
  if (!doc)
    return nullptr;
  // A node keeps its document alive.
  return doc->GetDocumentElement();
}

// The feed and the style sheet are on different hosts, so a resolved address shows which base was
// used.
LayoutReaderState State() {
  return LayoutReaderState(u"http://feeds.example/feed/rss.xml",
                           u"http://cdn.example/layouts/item.xsl");
}

TEST(LayoutAction, ButtonWithHrefOpensItFirstThenItsActionChildren) {
  const DomNodePtr button = Element(std::string("<ov:button") + kNamespaces +
                                    " href=' details.html '>"
                                    "<ov:set-property name='rating' value='5' scope='user'/>"
                                    "<ov:set-property name='flag' value=''/>"
                                    "<ov:set-property name='gone' scope='Feed'/>"
                                    "<xul:image xmlns:xul='urn:x' src='a.png'/>"
                                    "<ov:unknown name='x'/>"
                                    "<other:set-property xmlns:other='urn:other' name='y'/>"
                                    "<ov:call-method name='share' scope='feed'>"
                                    "<ov:argument value='a'/> loose text <x value=''/>"
                                    "<html:b value='c'/></ov:call-method>"
                                    "<ov:call-method name='refresh'/>"
                                    "<ov:goto-url href='next.html' select-item='item-7'"
                                    " scope='user'/>"
                                    "<ov:goto-url/>"
                                    "</ov:button>");
  ASSERT_TRUE(button);
  LayoutReaderState state = State();
  LayoutActionList actions;
  // Has to run before ReadActionList for the href to come first: it adds the address as entry 0,
  // without the spaces around it, and the children are appended behind it.
  AppendLinkAction(actions, button, state);
  ASSERT_TRUE(ReadActionList(actions, button, state));
  EXPECT_FALSE(state.failed());

  // A set-property without @value removes the property. The xul:image, ov:unknown and
  // other:set-property children give no entry. In the share call loose text is passed over, but
  // each child element adds its @value whatever its name or namespace, which gives a, empty, c.
  const LayoutActionList want = {
      {kGotoUrl, kScopeItem, u"", u"http://feeds.example/feed/details.html", u"", {}},
      {kSetProperty, kScopeUser, u"rating", u"5", u"", {}},
      {kSetProperty, kScopeItem, u"flag", u"", u"", {}},  // an empty value sets the empty text
      {kRemoveProperty, kScopeItem, u"gone", u"", u"", {}},  // scopes compare exactly
      {kCallMethod, kScopeFeed, u"share", u"", u"", {u"a", u"", u"c"}},
      {kCallMethod, kScopeItem, u"refresh", u"", u"", {}},
      {kGotoUrl, kScopeUser, u"", u"http://feeds.example/feed/next.html", u"item-7", {}},
      {kGotoUrl, kScopeItem, u"", state.ResolveLayoutUrl(u""), u"", {}},
  };
  // Stops on a size mismatch, since the loop below indexes both lists by the same i.
  ASSERT_EQ(actions.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(actions[i].kind, want[i].kind);
    EXPECT_EQ(actions[i].scope, want[i].scope);
    EXPECT_EQ(lumetra::WideToUtf8String(actions[i].name), lumetra::WideToUtf8String(want[i].name));
    EXPECT_EQ(lumetra::WideToUtf8String(actions[i].value),
              lumetra::WideToUtf8String(want[i].value));
    EXPECT_EQ(actions[i].select_item, want[i].select_item);
    EXPECT_EQ(actions[i].arguments, want[i].arguments);
  }
}

// The presence of @href decides, not its content: href='' gives one goto action, and no attribute
// gives none.
TEST(LayoutAction, LinkWithEmptyHrefStillOpensAndWithoutHrefDoesNot) {
  LayoutReaderState state = State();
  LayoutActionList with;
  AppendLinkAction(with, Element(std::string("<html:a") + kNamespaces + " href=''/>"), state);
  ASSERT_EQ(with.size(), 1u);
  EXPECT_EQ(with[0].kind, kGotoUrl);
  EXPECT_EQ(with[0].scope, kScopeItem);
  EXPECT_TRUE(with[0].name.empty());

  LayoutActionList without;
  const DomNodePtr a = Element(std::string("<html:a") + kNamespaces +
                               "><ov:set-property name='seen' value='1'/></html:a>");
  AppendLinkAction(without, a, state);
  EXPECT_TRUE(without.empty());
  // A missing href does not affect the children, which are still read into the list.
  ASSERT_TRUE(ReadActionList(without, a, state));
  ASSERT_EQ(without.size(), 1u);
  EXPECT_EQ(without[0].kind, kSetProperty);
}

// The first ov:argument is valid and the second lacks @value, so the failure comes in the middle
// of a call and before the last set-property.
TEST(LayoutAction, ArgumentWithoutValueFailsTheReading) {
  const DomNodePtr field = Element(std::string("<ov:textField") + kNamespaces +
                                   "><ov:call-method name='m'><ov:argument value='1'/>"
                                   "<ov:argument/></ov:call-method>"
                                   "<ov:set-property name='after' value='x'/></ov:textField>");
  LayoutReaderState state = State();
  LayoutActionList actions;
  EXPECT_FALSE(ReadActionList(actions, field, state));
  EXPECT_TRUE(state.failed());
  EXPECT_EQ(state.error(), "ov:argument does not specify @value");
  // Reading stopped there.
  for (const LayoutAction& action : actions)
    EXPECT_NE(action.name, u"after");
}

TEST(LayoutAction, FirstErrorIsKept) {
  LayoutReaderState state = State();
  state.Fail("first");
  state.Fail("second");
  EXPECT_EQ(state.error(), "first");
}

TEST(LayoutAction, IsActionElement) {
  const DomNodePtr parent = Element(std::string("<ov:button") + kNamespaces +
                                    "><ov:set-property/><ov:call-method/><ov:goto-url/>"
                                    "<ov:argument/><html:set-property/>text</ov:button>");
  std::vector<bool> got;
  for (DomNodePtr child = parent->GetFirstChild(); child; child = child->GetNextSibling())
    got.push_back(IsActionElement(child));
  // Both ov:argument and html:set-property are refused, so the name and the namespace both count.
  // The sixth entry is the text node.
  EXPECT_EQ(got, (std::vector<bool>{true, true, true, false, false, false}));
  EXPECT_FALSE(IsActionElement(nullptr));
}

TEST(LayoutReaderState, ResourceReferencesResolveAgainstTheStyleSheet) {
  // With a resource folder, "resource:name" is a reference relative to the
  // style sheet; anything else is relative to the item's feed.
  lumetra::SetResourcePathResolver(
      [](const std::u16string& name) { return u"/opt/orvella/data/" + name; });
  const LayoutReaderState state = State();
  // The outer spaces and the prefix go, and img/star.png takes the place of item.xsl in the style
  // sheet's folder.
  EXPECT_EQ(lumetra::WideToUtf8String(state.ResolveLayoutUrl(u"  resource:img/star.png ")),
            "http://cdn.example/layouts/img/star.png");
  EXPECT_EQ(lumetra::WideToUtf8String(state.ResolveLayoutUrl(u"img/star.png")),
            "http://feeds.example/feed/img/star.png");
  EXPECT_EQ(lumetra::WideToUtf8String(state.ResolveLayoutUrl(u"http://other/x")),
            "http://other/x");
  // The resolver is set through a free function and outlives this test, so it is cleared here. The
  // checks above are EXPECTs, which do not return early, so a failed one still reaches this line.
  lumetra::SetResourcePathResolver(nullptr);
}

}  // namespace
}  // namespace orvella_layout
