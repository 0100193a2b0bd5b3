// Custom-UI layouts: reading layout documents (the service's fixture, the
// readings of single values, documents that are not layouts) and the value
// model's emptiness and merge rules.

#include "src/core/views/sidebar/layout.h"

#include <string>

#include <gtest/gtest.h>

#include "src/core/app/utf.h"
#include "src/core/app/xml_document.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "tests/support/app_thread.h"
#include "tests/support/test_data.h"
#include "tests/support/test_resource_folder.h"

namespace lumetra {
namespace {

// ReadBody puts this before a body. Root name, namespace with its final slash, and version 1 all
// have to match, or Parse leaves the layout without content; the rejection cases below each spoil
// one of them.
constexpr char kOpen[] = R"(<layout xmlns="http://www.orvella.com/2008/customui/" version="1">)";
// Handed to Parse as the layout's key. It does not come from the document, which is why a rejected
// document still reports it.
const LayoutBase::Params kKey{u"Channels", u"https://discover.orvella.com/set"};

// The resource folder member is constructed with the fixture, before SetUp runs, so it already
// exists when UIParts loads. The tests that expect a bitmap from a named atlas part depend on that
// load having succeeded.
class LayoutDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    ovtest::RunOnAppThread([] {
      UIParts::Instance().ResetPath();
      ASSERT_TRUE(UIParts::Instance().Load());
    });
  }
  // The layout read from |xml| on the application thread, where bitmaps
  // and atlas parts are made.
  static Layout Read(const std::string& xml) {
    // Declared outside the lambda because ASSERT_TRUE needs a function returning void and so
    // cannot stand in Read itself. If the bytes give no document, the assertion leaves the lambda
    // before the pointer is used, and Read returns a default Layout with the failure recorded.
    Layout layout;
    ovtest::RunOnAppThread([&] {
      DomDocumentPtr document = LoadXmlDocumentFromBytes(0, std::string_view(xml));
      ASSERT_TRUE(document) << xml;
      layout.Parse(kKey, document->GetDocumentElement());
    });
    return layout;
  }
  // Wraps a fragment in an accepted root, so a body of "<wall/>" becomes a whole document. The
  // body is pasted in unescaped and must be well-formed XML.
  static Layout ReadBody(const std::string& body) {
    return Read(std::string(kOpen) + body + "</layout>");
  }

  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
};

TEST_F(LayoutDocument, TheServiceFixtureIsReadWhole) {
  const std::string xml = ovtest::ReadTestData("sidebar/channels_layout.xml");
  ASSERT_FALSE(xml.empty());
  const Layout layout = Read(xml);
  EXPECT_EQ(layout.key(), kKey);
  EXPECT_TRUE(layout.state.present);
  EXPECT_EQ(layout.state.prevItem, u"item:42");
  EXPECT_EQ(layout.state.prevQuery, u"red cats");  // all text below the element
  EXPECT_TRUE(layout.state.prevStore.empty());
  EXPECT_EQ(layout.background.image.url, u"http://127.0.0.1:9/bg.jpg");
  // Colour channels and gradients are hex bytes scaled to the range 0 to 1: 0x10 is 16, giving
  // 16/255 or about 0.063, and the gradient 0x80 is 128, giving about 0.502.
  EXPECT_FLOAT_EQ(layout.background.color.baseColor.red, 0x10 / 255.f);
  EXPECT_FLOAT_EQ(layout.background.color.topGradient, 0x80 / 255.f);
  EXPECT_FALSE(layout.background.cleared);
  // The has-flags record which attributes were given, so a value that was specified can be told
  // from a default. The next line checks the two that were not given.
  EXPECT_TRUE(layout.wall.hasRows && layout.wall.hasMaxTilt && layout.wall.hasEnableZoom);
  EXPECT_FALSE(layout.wall.hasViscosity || layout.wall.hasDisplayMetadata);
  EXPECT_EQ(layout.wall.rows, 4);
  EXPECT_FLOAT_EQ(layout.wall.maxTilt, 12.5f);
  EXPECT_FALSE(layout.wall.enableZoom);
  EXPECT_EQ(layout.action.feed, u"http://127.0.0.1:9/start.xml");
  EXPECT_EQ(layout.action.msg, u"Loading channels");
  EXPECT_FALSE(layout.action.none);
  EXPECT_EQ(layout.searchbox.text.title, u"Channels");
  EXPECT_TRUE(layout.searchbox.resource.reg.bitmap);  // an atlas part by name
  EXPECT_EQ(layout.searchbox.action.layout, u"https://discover.orvella.com/search?q={searchTerms}");

  const LayoutList& list = layout.list;
  EXPECT_EQ(list.header.text.title, u"Top channels");
  ASSERT_EQ(list.subheaders.size(), 3u);
  EXPECT_EQ(list.currentSubheader, 1);  // the last subheader with items
  const LayoutSubheader& featured = list.subheaders[0];
  EXPECT_EQ(featured.id, u"featured");
  EXPECT_FLOAT_EQ(featured.offset.width, 4);
  EXPECT_TRUE(featured.stretch);
  EXPECT_EQ(featured.text.count, 3);
  EXPECT_FLOAT_EQ(featured.text.color.baseColor.green, 0x80 / 255.f);
  // Stops the test before the at() calls below, which would throw on a missing location. The
  // layout is const, so the map's operator[] is not available.
  ASSERT_EQ(featured.buttons.count(u"sb"), 1u);
  const LayoutButton& all = featured.buttons.at(u"sb").buttons.at(0);
  EXPECT_EQ(all.id, u"a:b");  // after the first colon only
  EXPECT_EQ(all.location, u"sb");
  EXPECT_EQ(all.display.position, 2);
  ASSERT_EQ(featured.items.size(), 2u);  // the foreign element is not an item
  const LayoutItem& one = featured.items[0];
  EXPECT_EQ(one.parentId, u"featured");
  EXPECT_EQ(one.action.feed, u"http://127.0.0.1:9/sunsets.xml");
  EXPECT_TRUE(one.action.url.empty());
  const LayoutItem& two = featured.items[1];
  EXPECT_TRUE(two.isDefault);  // "false" still counts: the attribute is there
  // An index into items, so 1 means the item called two here.
  EXPECT_EQ(featured.defaultItem, 1);
  EXPECT_EQ(two.text.count, -1);  // "7x" is no number
  EXPECT_EQ(two.selectionReplacement, 0);
  EXPECT_EQ(two.action.layout, u"cities");
  EXPECT_FLOAT_EQ(two.leftOffset.width, 3);
  EXPECT_TRUE(two.buttons.at(u"il").buttons.at(0).resource.reg.bitmap);
  const LayoutItem& three = list.subheaders[1].items.at(0);
  EXPECT_TRUE(three.rightAlign);
  EXPECT_TRUE(three.action.none);  // an embed fragment alone does nothing
  // An action that does nothing still counts as specified, unlike one that has no target at all,
  // which is empty.
  EXPECT_FALSE(three.action.IsEmpty());

  // Of two groups at one location the later wins; one without is ignored.
  ASSERT_EQ(layout.buttons.size(), 1u);
  const LayoutButtons& ln = layout.buttons.at(u"ln");
  ASSERT_EQ(ln.buttons.size(), 2u);
  EXPECT_EQ(ln.buttons[0].id, u"second");
  EXPECT_EQ(ln.buttons[1].id, u"third");
}

TEST_F(LayoutDocument, DocumentsThatAreNotLayoutsCarryOnlyTheirKey) {
  // Five of the six cases carry a wall with three rows, so a wrongly accepted document would show
  // up as a wall that is not empty. The first case differs in its root name and has no wall to
  // find.
  struct Case {
    const char* name;
    std::string xml;
  } cases[] = {
      {"another root", R"(<list xmlns="http://www.orvella.com/2008/customui/" version="1"/>)"},
      {"version 2", R"(<layout xmlns="http://www.orvella.com/2008/customui/" version="2">)"
                    R"(<wall rows="3"/></layout>)"},
      {"no version", R"(<layout xmlns="http://www.orvella.com/2008/customui/"><wall rows="3"/></layout>)"},
      {"no namespace", R"(<layout version="1"><wall rows="3"/></layout>)"},
      {"a host that only looks alike",
       R"(<layout xmlns="http://www.orvella.com.example/2008/customui/" version="1">)"
       R"(<wall rows="3"/></layout>)"},
      {"namespace without its slash",
       R"(<layout xmlns="http://www.orvella.com/2008/customui" version="1"><wall rows="3"/></layout>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout layout = Read(c.xml);
    EXPECT_EQ(layout.key(), kKey);
    EXPECT_TRUE(layout.wall.IsEmpty());
    EXPECT_TRUE(layout.list.IsEmpty());
    EXPECT_TRUE(layout.buttons.empty());
  }
  // Bytes that are no XML at all never become a document.
  EXPECT_FALSE(LoadXmlDocumentFromBytes(0, std::string_view("<layout version=\"1\"><wall>")));
  EXPECT_FALSE(LoadXmlDocumentFromBytes(0, std::string_view("not xml")));
}

TEST_F(LayoutDocument, ValuesFallBackToTheirDefaults) {
  const Layout colours = ReadBody(
      R"(<background><color baseColor="#abcd" topGradient="80" bottomGradient="#FF"/></background>)");
  EXPECT_EQ(colours.background.color.baseColor, (Color{1, 1, 1, 1}));  // four characters
  EXPECT_EQ(colours.background.color.topGradient, 0);  // two digits without "#"
  EXPECT_FLOAT_EQ(colours.background.color.bottomGradient, 1);
  // The bottom gradient, 0xFF / 255 = 1, is what makes this colour count; a base colour alone
  // leaves it empty, as the value model test below shows.
  EXPECT_FALSE(colours.background.color.IsEmpty());

  const Layout odd_wall = ReadBody(R"(<wall rows="three" enableZoom="maybe" viscosity="1e1"/>)");
  // The flag follows the presence of the attribute, not whether its value can be read: "three"
  // sets hasRows and leaves rows at 0, and "maybe" leaves zoom enabled. Viscosity accepts an
  // exponent, so "1e1" reads as 10.
  EXPECT_TRUE(odd_wall.wall.hasRows);
  EXPECT_EQ(odd_wall.wall.rows, 0);
  EXPECT_TRUE(odd_wall.wall.hasEnableZoom);
  EXPECT_TRUE(odd_wall.wall.enableZoom);
  EXPECT_FLOAT_EQ(odd_wall.wall.viscosity, 10);

  const Layout bare_wall = ReadBody("<wall/>");
  // The element itself counts as specified even when it has no attributes, so code must not take a
  // wall that is not empty to mean that some has-flag is set.
  EXPECT_FALSE(bare_wall.wall.IsEmpty());
  EXPECT_FALSE(bare_wall.wall.hasRows || bare_wall.wall.hasEnableZoom || bare_wall.wall.hasMaxTilt);

  const Layout cleared = ReadBody("<background/>");
  // A background element with nothing in it is an instruction to clear, which is different from
  // having no background element; it therefore must not count as empty.
  EXPECT_TRUE(cleared.background.cleared);
  EXPECT_FALSE(cleared.background.IsEmpty());

  // Expected targets for one action element. A "feed:" or "layout:" prefix in url is matched in
  // any letter case, stripped, and beats the attribute of that name: "Layout:shop/2" with
  // layout="other" gives "shop/2". A url without such a prefix stays in url.
  struct ActionCase {
    const char* attributes;
    std::u16string layout, feed, url;
    bool none;
  } actions[] = {
      {R"(url="FEED:http://a/x.xml")", u"", u"http://a/x.xml", u"", false},
      {R"(feed="http://a/attr.xml" url="feed:http://a/url.xml")", u"", u"http://a/url.xml", u"",
       false},
      {R"(url="Layout:shop/2" layout="other")", u"shop/2", u"", u"", false},
      {R"(url="http://a/page")", u"", u"", u"http://a/page", false},
      {R"(embedFragment="&amp;f=Home")", u"", u"", u"", true},
      {R"(msg="only a message")", u"", u"", u"", false},
      {R"(reauthenticate="false")", u"", u"", u"", false},
  };
  for (const ActionCase& c : actions) {
    SCOPED_TRACE(c.attributes);
    const Layout layout = ReadBody(std::string("<action ") + c.attributes + "/>");
    EXPECT_EQ(layout.action.layout, c.layout);
    EXPECT_EQ(layout.action.feed, c.feed);
    EXPECT_EQ(layout.action.url, c.url);
    EXPECT_EQ(layout.action.none, c.none);
  }
  // One leading sign is allowed and the whole text must be an integer that fits 32 bits;
  // 99999999999 is above 2147483647. Anything else reads as -1, while a negative number such as
  // "-2" is kept.
  struct CountCase {
    const char* count;
    int32_t read;
  } counts[] = {{"+4", 4}, {"-2", -2}, {"++4", -1}, {"", -1}, {"4.0", -1}, {"99999999999", -1}};
  for (const CountCase& c : counts) {
    SCOPED_TRACE(c.count);
    const Layout layout = ReadBody(std::string(R"(<searchbox><text title="t" count=")") + c.count +
                                   R"("/></searchbox>)");
    EXPECT_EQ(layout.searchbox.text.count, c.read);
  }

  // A message alone is no action: it only accompanies a feed.
  EXPECT_TRUE(ReadBody(R"(<action msg="x"/>)").action.IsEmpty());
}

TEST_F(LayoutDocument, AListOfBareItemsIsItsOwnSubheader) {
  const Layout layout = ReadBody(
      R"(<list id="top:list"><header><text title="Places"/></header>)"
      R"(<item id="a"><text title="One"/></item><item id="b" default=""><text title="Two"/></item>)"
      R"(</list>)");
  // Both bare items land in one subheader made from the list. It takes the list's id after the
  // first colon, "top:list" becoming "list", and that same id is the items' parentId.
  ASSERT_EQ(layout.list.subheaders.size(), 1u);
  EXPECT_EQ(layout.list.currentSubheader, 0);
  EXPECT_EQ(layout.list.subheaders[0].id, u"list");
  EXPECT_EQ(layout.list.subheaders[0].items.at(1).parentId, u"list");
  EXPECT_EQ(layout.list.subheaders[0].defaultItem, 1);
  EXPECT_EQ(layout.list.header.text.title, u"Places");

  // A list with neither subheaders nor items keeps what it had.
  const Layout header_only = ReadBody(R"(<list><header><text title="H"/></header></list>)");
  EXPECT_TRUE(header_only.list.subheaders.empty());
  // -1 stands for no current subheader, so check it before using it as an index. The header alone
  // keeps the list from being empty.
  EXPECT_EQ(header_only.list.currentSubheader, -1);
  EXPECT_FALSE(header_only.list.IsEmpty());
}

// The value model.

TEST(LayoutModel, EmptinessFollowsWhatWasSpecified) {
  LayoutSearch search;
  search.text.title = u"Shop";
  search.resource.width = 20;
  EXPECT_TRUE(search.IsEmpty());  // no action: neither merged nor applied
  search.action.layout = u"https://shopping.orvella.com/s";
  EXPECT_FALSE(search.IsEmpty());

  LayoutColor colour;
  colour.baseColor = Color{0, 0, 0, 1};
  EXPECT_TRUE(colour.IsEmpty());
  colour.bottomGradient = 0.5f;
  EXPECT_FALSE(colour.IsEmpty());

  // Sizes within kLayoutEpsilon of zero count as zero in either direction. A real negative offset,
  // such as the -1 set next, does count.
  LayoutOffset offset(kLayoutEpsilon / 2, -kLayoutEpsilon / 2);
  EXPECT_TRUE(offset.IsEmpty());
  offset.height = -1;
  EXPECT_FALSE(offset.IsEmpty());

  LayoutRect rect;
  // A rectangle needs both width and height to count; one alone leaves it empty.
  rect.width = 10;
  EXPECT_TRUE(rect.IsEmpty());
  rect.height = 1;
  EXPECT_FALSE(rect.IsEmpty());

  LayoutSubheader subheader;
  subheader.id = u"s";
  subheader.stretch = true;
  subheader.action.layout = u"x";
  EXPECT_TRUE(subheader.IsEmpty());  // id, offset, action and stretch do not count
  // A default-constructed item is enough: the number of items matters here, not what they contain.
  subheader.items.emplace_back();
  EXPECT_FALSE(subheader.IsEmpty());

  EXPECT_TRUE(Layout().IsEmpty());
}

TEST(LayoutModel, MergeReplacesSpecifiedPartsAndButtonGroupsByLocation) {
  Layout cached;
  cached.category = u"Shopping";
  cached.address = u"https://shopping.orvella.com/a";
  cached.wall.hasRows = true;
  cached.wall.rows = 2;
  cached.wall.untouched = false;
  // The sizes keep the indices set below valid: subheader 1 of 2, and default item 2 of 3.
  cached.list.subheaders.resize(2);
  cached.list.subheaders[1].items.resize(3);
  cached.list.subheaders[1].defaultItem = 2;
  cached.list.currentSubheader = 1;
  cached.buttons[u"ll"].buttons.resize(1);
  cached.buttons[u"at"].buttons.resize(1);
  cached.buttons[u"ln"].buttons.resize(3);

  Layout update;
  update.category = u"Shopping";
  update.address = u"https://shopping.orvella.com/b";
  update.action.feed = u"http://127.0.0.1:9/f.xml";
  // One button against the cached three at the same location. The merged group must hold 1, not 4,
  // because a group is replaced whole and not appended to; "ll" and "at" are absent from the
  // update and keep theirs.
  update.buttons[u"ln"].buttons.resize(1);

  cached.Merge(update);
  EXPECT_EQ(cached.address, update.address);
  EXPECT_EQ(cached.wall.rows, 2);  // the empty wall changed nothing
  // The update's list is empty, so the cached selection must survive along with its subheaders.
  EXPECT_EQ(cached.list.currentSubheader, 1);
  EXPECT_EQ(cached.list.subheaders[1].defaultItem, 2);
  EXPECT_EQ(cached.action.feed, update.action.feed);
  EXPECT_EQ(cached.buttons.at(u"ll").buttons.size(), 1u);
  EXPECT_EQ(cached.buttons.at(u"at").buttons.size(), 1u);
  EXPECT_EQ(cached.buttons.at(u"ln").buttons.size(), 1u);

  // The action cleared here is the feed that the merge brought in.
  cached.ClearAction();
  EXPECT_TRUE(cached.action.IsEmpty());
}

}  // namespace
}  // namespace lumetra
