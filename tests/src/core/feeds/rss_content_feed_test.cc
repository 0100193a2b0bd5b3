/*
 * Hands small XML documents to the RSS and Atom reader and checks the items, links and media it
 * gives back. Most tests parse a string into a document and pass it to the static reader together
 * with a base address, against which relative links are resolved; no feed object and no network
 * take part. Others go through a feed, to see how items are tied to it and what a page result
 * carries. The order of an item's contents depends on the screen size, so the fixture sets a fixed
 * screen for each test.
 */
#include "src/core/feeds/rss_content_feed.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/monitor.h"
#include "src/core/app/dom_loader.h"
#include "src/core/app/dom_utils.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/xml_namespaces.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

// Against this base "1.jpg" becomes /photos/1.jpg, "/p/1.html" starts at the host's root, and
// "?page=3" keeps feed.xml and sets only the query.
constexpr char kBase[] = "http://feeds.example/photos/feed.xml";

DomDocumentPtr ParseXml(const std::string& xml) {
  return ParseDocumentBytes(std::vector<uint8_t>(xml.begin(), xml.end()), false);
}

// An RSS 2.0 document with the namespaces the reader knows, around |body|
// (the channel's children).
std::string Rss(const std::string& body) {
  return "<?xml version=\"1.0\"?>"
         "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\""
         " xmlns:atom=\"http://www.w3.org/2005/Atom\""
         " xmlns:lay=\"http://schemas.orvella.net/layout/2008\"><channel>" +
         body + "</channel></rss>";
}

// One item with |body|; the stylesheet link keeps media-less items.
std::string RssItem(const std::string& body) {
  return Rss("<atom:link rel=\"stylesheet\" href=\"detail.xsl\"/><item>" + body + "</item>");
}

// Keeps the document beside the result because reading can change it: contents may be moved into a
// new group element.
struct Parsed {
  DomDocumentPtr document;
  RssDocument rss;
  bool ok = false;
};

// Expects well-formed XML but leaves |ok| to the caller, as some tests pass documents that are no
// feeds.
Parsed Read(const std::string& xml, const char* base = kBase) {
  Parsed p;
  p.document = ParseXml(xml);
  EXPECT_TRUE(p.document) << xml;
  p.ok = RssContentFeed::ParseDocument(Utf8ToWideString(base), p.document, p.rss);
  return p;
}

// Gives null when nothing was read. The checks in here do not end the test, so callers assert the
// pointer before they use it.
ContentItemPtr ReadOneItem(const std::string& xml, const char* base = kBase) {
  Parsed p = Read(xml, base);
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.rss.items.size(), 1u);
  return p.rss.items.empty() ? nullptr : p.rss.items[0];
}

std::vector<std::u16string> Urls(const std::vector<MediaContent>& entries) {
  std::vector<std::u16string> urls;
  for (const MediaContent& e : entries)
    urls.push_back(e.url);
  return urls;
}

// The primary screen that ranks contents by size.
class RssReader : public ::testing::Test {
 protected:
  // Contents are ranked by how near they come to this 1680 x 1050 screen; another size would
  // change the expected orders.
  RssReader() { ovp::SetScreens({{RECT{0, 0, 1680, 1050}, 32}}); }
  ~RssReader() override {
    // Screens and setting overrides are global, so they are put back for the tests that follow.
    ovp::SetScreens({});
    ClearSettingOverrides();
  }
};

TEST_F(RssReader, Rss2ItemsWithEnclosuresInDocumentOrder) {
  Parsed p = Read(Rss(
      "<title>Holiday</title><link>http://feeds.example/</link>"
      "<item><title>One</title><link>/p/1.html</link><guid>g1</guid>"
      "<description>&lt;b&gt;first&lt;/b&gt;</description>"
      "<enclosure url=\"1.jpg\" type=\"Image/JPEG\" lay:url=\"/p/1.html\"/></item>"
      "<item><title>Two</title><link>http://other.example/2</link>"
      "<enclosure url=\"http://cdn.example/2.mp4\" type=\"video/mp4\"/>"
      "<enclosure url=\"http://cdn.example/2.png\"/></item>"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.rss.title, u"Holiday");
  ASSERT_EQ(p.rss.items.size(), 2u);
  const ContentItem& one = *p.rss.items[0];
  EXPECT_EQ(one.title, u"One");
  EXPECT_EQ(one.link, u"http://feeds.example/p/1.html");
  EXPECT_EQ(one.guid, u"g1");
  EXPECT_EQ(one.description, u"<b>first</b>");
  ASSERT_EQ(one.contents.size(), 1u);
  // The fields are address, referer, type, width and height. The lay:url attribute gives the
  // referer, the type is lowercased, and -1 stands for a size that was not given.
  EXPECT_EQ(one.contents[0],
            (MediaContent{u"http://feeds.example/photos/1.jpg", u"http://feeds.example/p/1.html",
                          u"image/jpeg", -1, -1}));
  const ContentItem& two = *p.rss.items[1];
  EXPECT_EQ(two.guid, u"http://other.example/2");  // no guid: the link
  EXPECT_EQ(Urls(two.contents),
            (std::vector<std::u16string>{u"http://cdn.example/2.mp4", u"http://cdn.example/2.png"}));
  EXPECT_EQ(two.contents[0].type, u"video/mp4");
  // An enclosure without a type is taken for a picture.
  EXPECT_EQ(two.contents[1].type, u"image");
  EXPECT_TRUE(two.contents[1].referer.empty());
  EXPECT_TRUE(one.thumbnails.empty());
}

// The order is by groups: sized contents by nearness to the screen, then unsized defaults, then
// other unsized ones, then enclosures. Within a group, ties keep document order.
TEST_F(RssReader, MediaContentsRankBySizeThenDefaultThenEnclosure) {
  // Some details of the table: 0 x 0 still counts as sized, so "s" comes before the default "d".
  // Only lowercase "true" marks a default, so "u2" stays behind "u1". A sign is part of a number,
  // which makes +100 x -20 sized, while "100px" is not a number and leaves its content unsized.
  // 2147483647 x 2147483647 lands behind 1 x 1, so its distance must not wrap round to a small
  // value.
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::u16string> order;
  } cases[] = {
      {"nearest the screen first",
       "<media:content url=\"http://m/a\" width=\"800\" height=\"600\"/>"
       "<media:content url=\"http://m/b\" width=\"1600\" height=\"1200\"/>",
       {u"http://m/b", u"http://m/a"}},
      {"unsized after sized, default before other, enclosure last",
       "<enclosure url=\"http://m/e\"/>"
       "<media:content url=\"http://m/u1\"/>"
       "<media:content url=\"http://m/d\" isDefault=\"true\"/>"
       "<media:content url=\"http://m/u2\" isDefault=\"TRUE\"/>"
       "<media:content url=\"http://m/s\" width=\"0\" height=\"0\"/>",
       {u"http://m/s", u"http://m/d", u"http://m/u1", u"http://m/u2", u"http://m/e"}},
      {"media:group entries and loose ones together",
       "<media:group><media:content url=\"http://m/g1\"/>"
       "<media:thumbnail url=\"http://m/t1\"/></media:group>"
       "<media:content url=\"http://m/g2\" width=\"1680\" height=\"1050\"/>",
       {u"http://m/g2", u"http://m/g1"}},
      {"a size that is not a number is unknown",
       "<media:content url=\"http://m/px\" width=\"100px\" height=\"20\"/>"
       "<media:content url=\"http://m/n\" width=\"+100\" height=\"-20\"/>",
       {u"http://m/n", u"http://m/px"}},
      {"a huge size ranks behind every other size but before unsized ones",
       "<media:content url=\"http://m/u\"/>"
       "<media:content url=\"http://m/huge\" width=\"2147483647\" height=\"2147483647\"/>"
       "<media:content url=\"http://m/small\" width=\"1\" height=\"1\"/>",
       {u"http://m/small", u"http://m/huge", u"http://m/u"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentItemPtr item = ReadOneItem(RssItem(c.body));
    ASSERT_TRUE(item);
    EXPECT_EQ(Urls(item->contents), c.order);
  }
  // Many contents, with ties and the best last, keep the same order rules.
  std::string body;
  // 41 contents in all: "best" is the only sized one, the odd numbers are defaults and the even
  // ones are not.
  std::vector<std::u16string> order = {u"http://m/best"};
  for (int i = 0; i < 40; ++i) {
    const std::string url = "http://m/" + std::to_string(i);
    body += "<media:content url=\"" + url + "\"" + (i % 2 ? " isDefault=\"true\"" : "") + "/>";
  }
  // Expected are best, then 1, 3, ... 39, then 0, 2, ... 38. An unstable sort could mix up the
  // equal ones in so long a list.
  for (int i = 1; i < 40; i += 2) order.push_back(u"http://m/" + Utf8ToWideString(std::to_string(i)));
  for (int i = 0; i < 40; i += 2) order.push_back(u"http://m/" + Utf8ToWideString(std::to_string(i)));
  body += "<media:content url=\"http://m/best\" width=\"1680\" height=\"1050\"/>";
  ContentItemPtr many = ReadOneItem(RssItem(body));
  ASSERT_TRUE(many);
  EXPECT_EQ(Urls(many->contents), order);
}

// Ranking also rearranges the document: several contents move into a media group at the end of the
// item, best first, so the item's XML shows the same order as its list.
TEST_F(RssReader, ContentElementsMoveIntoTheGroupInRankOrder) {
  Parsed p = Read(RssItem(
      "<title>T</title>"
      "<media:content url=\"http://m/a\" width=\"800\" height=\"600\"/>"
      "<media:content url=\"http://m/b\" width=\"1600\" height=\"1200\"/>"));
  ASSERT_EQ(p.rss.items.size(), 1u);
  // The map is keyed by the item's raw pointer. An unknown key would insert a null element, hence
  // the check that follows.
  DomNodePtr element = p.rss.itemElements[p.rss.items[0].get()];
  ASSERT_TRUE(element);
  DomNodePtr last = element->GetLastChildElement();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->GetLocalName(), u"group");
  EXPECT_EQ(last->GetNamespaceURI(), kMediaRssNamespaceUri);
  DomNodeList moved;
  DomGetChildElementsNS(last, kMediaRssNamespaceUri, u"content", moved);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0]->GetAttribute(u"url"), u"http://m/b");
  EXPECT_EQ(moved[1]->GetAttribute(u"url"), u"http://m/a");
  // The contents were moved, not copied: none is left directly under the item.
  EXPECT_FALSE(DomFindChildElementNS(element, kMediaRssNamespaceUri, u"content"));

  // One content stays where it was and no group is made.
  Parsed single = Read(RssItem("<media:content url=\"http://m/a\"/><title>T</title>"));
  ASSERT_EQ(single.rss.items.size(), 1u);
  DomNodePtr single_element = single.rss.itemElements[single.rss.items[0].get()];
  EXPECT_EQ(single_element->GetFirstChildElement()->GetLocalName(), u"content");
  EXPECT_FALSE(DomFindChildElementNS(single_element, kMediaRssNamespaceUri, u"group"));
}

// Thumbnails are not ranked. The 1600 x 1200 one is nearest to the screen and still comes last,
// and the one inside the group keeps its place between the loose ones.
TEST_F(RssReader, ThumbnailsKeepDocumentOrderAndTheirAttributes) {
  ContentItemPtr item = ReadOneItem(RssItem(
      "<media:thumbnail url=\"t/small.jpg\" width=\"75\" height=\"50\" type=\"IMAGE/PNG\""
      " lay:referer=\"/album\"/>"
      "<media:group><media:thumbnail url=\"http://m/t2\" width=\"x\"/></media:group>"
      "<media:thumbnail url=\"http://m/t3\" width=\"1600\" height=\"1200\"/>"));
  ASSERT_TRUE(item);
  ASSERT_EQ(item->thumbnails.size(), 3u);
  EXPECT_EQ(item->thumbnails[0],
            (MediaContent{u"http://feeds.example/photos/t/small.jpg", u"http://feeds.example/album",
                          u"image/png", 75, 50}));
  EXPECT_EQ(Urls(item->thumbnails),
            (std::vector<std::u16string>{u"http://feeds.example/photos/t/small.jpg",
                                         u"http://m/t2", u"http://m/t3"}));
  // "x" is no number, so the width counts as unknown, the same as a missing one.
  EXPECT_EQ(item->thumbnails[1].width, -1);
  EXPECT_TRUE(item->contents.empty());
}

// The namespace is matched with or without its final slash, and the prefix is free to choose. With
// no plain title present, the media title is used.
TEST_F(RssReader, MediaRssNamespaceWithoutFinalSlashIsRead) {
  // Written out by hand because Rss() declares the namespace with the slash. There is no style
  // sheet link here, so the thumbnail is what keeps the item.
  ContentItemPtr item = ReadOneItem(
      "<rss xmlns:m=\"http://search.yahoo.com/mrss\"><channel><item>"
      "<m:thumbnail url=\"http://m/t\"/><m:title>Media title</m:title>"
      "</item></channel></rss>");
  ASSERT_TRUE(item);
  EXPECT_EQ(Urls(item->thumbnails), std::vector<std::u16string>{u"http://m/t"});
  EXPECT_EQ(item->title, u"Media title");
}

// Titles and descriptions follow different rules. A plain title beats a media title in either
// order, while for descriptions the last element wins, whatever its kind.
TEST_F(RssReader, TitleDescriptionAndGuidPrecedence) {
  struct Case {
    const char* name;
    std::string body;
    std::u16string title, description, link, guid;
  } cases[] = {
      {"media:title before title: the title wins",
       "<media:title>M</media:title><title>T</title>", u"T", u"", u"", u""},
      {"media:title after title: ignored", "<title>T</title><media:title>M</media:title>", u"T",
       u"", u"", u""},
      {"the later description wins",
       "<description>D</description><media:description>MD</media:description>", u"", u"MD",
       u"", u""},
      {"summary replaces media:description",
       "<media:description>MD</media:description><summary>S</summary>", u"", u"S", u"", u""},
      {"no guid: the link", "<link>http://x.example/a</link>", u"", u"", u"http://x.example/a",
       u"http://x.example/a"},
      {"no guid, no link: both empty", "<title>T</title>", u"T", u"", u"", u""},
      {"id is a guid, kept as written", "<id>urn:x:1</id><link>a</link>", u"", u"",
       u"http://feeds.example/photos/a", u"urn:x:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentItemPtr item = ReadOneItem(RssItem(c.body));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, c.title);
    EXPECT_EQ(item->description, c.description);
    EXPECT_EQ(item->link, c.link);
    EXPECT_EQ(item->guid, c.guid);
  }
}

// A link marked alternate replaces one set earlier, and a later link without rel cannot take its
// place. A link without rel counts only while the item has none, so the first of two wins. An
// enclosure link does not touch the item's link.
TEST_F(RssReader, AtomEntriesAndTheirLinks) {
  // A second namespace under which the reader accepts the same feed and entry elements.
  const char* kAtom03 = "http://purl.org/atom/ns#draft-ietf-atompub-format-04";
  struct Case {
    const char* name;
    std::string ns;
    std::string entry;
    std::u16string link, stylesheet;
  } cases[] = {
      {"alternate always sets the link", "http://www.w3.org/2005/Atom",
       "<link href=\"first\"/><link rel=\"alternate\" href=\"alt\"/>"
       "<link href=\"later\"/><link rel=\"enclosure\" href=\"enc\"/>",
       u"http://feeds.example/photos/alt", u""},
      {"a link without rel only while none is set", "http://www.w3.org/2005/Atom",
       "<link href=\"first\"/><link href=\"second\"/>", u"http://feeds.example/photos/first",
       u""},
      {"rel stylesheet names the item's style sheet", "http://www.w3.org/2005/Atom",
       "<link rel=\"stylesheet\" href=\"/s.xsl\"/>", u"", u"http://feeds.example/s.xsl"},
      {"an Atom 0.3 link is read by its href", kAtom03,
       "<link rel=\"alternate\" href=\"http://old.example/1\">text</link>",
       u"http://old.example/1", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Atom is the default namespace, so the elements carry no prefix; a prefixed root would be
    // refused. The thumbnail keeps entries that have no style sheet link.
    Parsed p = Read("<feed xmlns=\"" + c.ns +
                    "\" xmlns:media=\"http://search.yahoo.com/mrss/\"><title>Atom feed</title>"
                    "<entry><title>E</title><id>e1</id><summary>S</summary>"
                    "<media:thumbnail url=\"http://m/t\"/>" +
                    c.entry + "</entry></feed>");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.rss.title, u"Atom feed");
    ASSERT_EQ(p.rss.items.size(), 1u);
    const ContentItem& item = *p.rss.items[0];
    EXPECT_EQ(item.title, u"E");
    EXPECT_EQ(item.guid, u"e1");
    EXPECT_EQ(item.description, u"S");
    EXPECT_EQ(item.link, c.link);
    EXPECT_EQ(item.stylesheetUrl, c.stylesheet);
  }
}

// Only the previous and next links set page addresses; the plain channel link and the self link
// leave them alone.
TEST_F(RssReader, FeedLevelLinksIconsAndFeedData) {
  Parsed p = Read(Rss(
      "<link>http://feeds.example/ignored</link>"
      "<atom:link rel=\"previous\" href=\"?page=1\"/>"
      "<atom:link rel=\"next\" href=\"?page=3\"/>"
      "<atom:link rel=\"self\" href=\"?page=2\"/>"
      "<icon>/icon.png</icon><logo>logo-as-text.png</logo>"
      "<lay:feedData><lay:x a=\"1\">v</lay:x></lay:feedData>"
      "<item><media:thumbnail url=\"http://m/t\"/></item>"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.rss.previousUrl, u"http://feeds.example/photos/feed.xml?page=1");
  EXPECT_EQ(p.rss.nextUrl, u"http://feeds.example/photos/feed.xml?page=3");
  // The last logo or icon decides; a logo is read from its "url" only.
  EXPECT_EQ(p.rss.iconUrl, u"");
  // The feed's own data is kept as a node with its children and attributes, ready for use apart
  // from the channel.
  ASSERT_TRUE(p.rss.feedData);
  EXPECT_EQ(p.rss.feedData->GetLocalName(), u"feedData");
  EXPECT_EQ(p.rss.feedData->GetFirstChildElement()->GetAttribute(u"a"), u"1");
  // The node may have no parent or one that is not an element, but it must not still hang below
  // the channel.
  EXPECT_FALSE(p.rss.feedData->GetParentNode() &&
               p.rss.feedData->GetParentNode()->GetNodeType() == kDomNodeElement);

  // The same two elements in both orders: whichever comes last gives the icon. An icon is read
  // from its text, a logo from its url attribute.
  Parsed icons = Read(Rss("<logo url=\"/logo.png\"/><icon>/icon.png</icon>"));
  EXPECT_EQ(icons.rss.iconUrl, u"http://feeds.example/icon.png");
  Parsed logo = Read(Rss("<icon>/icon.png</icon><logo url=\"/logo.png\"/>"));
  EXPECT_EQ(logo.rss.iconUrl, u"http://feeds.example/logo.png");
}

// The root decides what is read. RSS 1.0 is not supported, an Atom root with a prefix is refused
// although its namespace is right, and an rss root needs a channel; an item directly below it does
// not count.
TEST_F(RssReader, DocumentsThatAreNotFeedsAreRefused) {
  struct Case {
    const char* name;
    std::string xml;
  } cases[] = {
      {"RSS 1.0", "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>"},
      {"prefixed Atom root", "<atom:feed xmlns:atom=\"http://www.w3.org/2005/Atom\"/>"},
      {"rss without channel", "<rss><item/></rss>"},
      {"another document", "<html><body/></html>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = Read(c.xml);
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.rss.items.empty());
  }
  // A null document is answered with false, like a document of the wrong kind.
  RssDocument rss;
  EXPECT_FALSE(RssContentFeed::ParseDocument(u"http://x/", nullptr, rss));
}

// The title refers to nested entities and the item's title to an entity that names a local file.
// Neither may put its content into the result.
TEST_F(RssReader, EntitiesAreNeitherExpandedNorFetched) {
  std::string bomb = "<!ENTITY a \"aaaaaaaaaa\">";
  std::string last = "a";
  // Each entity refers ten times to the one before it. "a" is 10 characters long, "b" 100, and
  // after seven such steps "h" would be 100,000,000.
  for (char name = 'b'; name <= 'h'; ++name) {
    std::string refs;
    for (int i = 0; i < 10; ++i)
      refs += "&" + last + ";";
    bomb += std::string("<!ENTITY ") + name + " \"" + refs + "\">";
    last = std::string(1, name);
  }
  std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE rss [" + bomb +
                    "<!ENTITY ext SYSTEM \"file:///etc/hostname\">]>"
                    "<rss><channel><title>&h;</title><item><title>&ext;</title>"
                    "<enclosure url=\"http://m/x.jpg\"/></item></channel></rss>";
  DomDocumentPtr document = ParseXml(xml);
  RssDocument rss;
  // Both outcomes are fine: the document may be refused as a whole, or it is read with the
  // entities left out. Only the second leaves something to check.
  if (document && RssContentFeed::ParseDocument(u"http://x.example/", document, rss)) {
    // The limit only has to lie far below the 100,000,000 characters of a full expansion.
    EXPECT_LT(rss.title.size(), 100000u);
    for (const ContentItemPtr& item : rss.items)
      EXPECT_TRUE(item->title.empty());
  }
}

// Offers three items more than a feed can hold. The surplus is dropped from the end and the
// document still counts as read.
TEST_F(RssReader, ADocumentGivesAtMostAFeedsWorthOfItems) {
  std::string body;
  for (int i = 0; i < ContentFeed::kMaxItems + 3; ++i)
    body += "<item><guid>" + std::to_string(i) + "</guid><enclosure url=\"http://m/x\"/></item>";
  // Placed behind the surplus items on purpose: reaching the limit must not stop the reading of
  // the channel's other children.
  body += "<title>After the items</title>";
  Parsed p = Read(Rss(body));
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.rss.items.size(), static_cast<size_t>(ContentFeed::kMaxItems));
  // Guids count from 0, so 9999 belongs to item number 10,000, the last one kept.
  EXPECT_EQ(p.rss.items.back()->guid, u"9999");
  EXPECT_EQ(p.rss.title, u"After the items");
}

// An item without media is worth keeping only if a style sheet can show it. Its own link or the
// feed's will do; without either, the text-only item is dropped.
TEST_F(RssReader, StylesheetLinkDecidesWhetherItemsWithoutMediaStay) {
  // Feeds belong to the application thread.
  ovtest::RunOnAppThread([&] {
    const std::string items =
        "<item><title>Text only</title><guid>a</guid></item>"
        "<item><title>Own sheet</title><atom:link rel=\"stylesheet\" href=\"own.xsl\"/></item>"
        "<item><title>Picture</title><media:thumbnail url=\"http://m/t\"/></item>";
    // No link on the feed here, so two of the three items remain: one through its own sheet, one
    // through its picture.
    Parsed without = Read(Rss(items));
    ASSERT_EQ(without.rss.items.size(), 2u);
    EXPECT_EQ(without.rss.items[0]->title, u"Own sheet");
    EXPECT_EQ(without.rss.items[1]->title, u"Picture");

    // The feed's link may come before the items or after them.
    const std::string link = "<atom:link rel=\"stylesheet\" href=\"/detail.xsl\"/>";
    // In the second round the link follows the items, so the reader can judge items without media
    // only after it has seen the whole channel.
    for (bool link_first : {true, false}) {
      SCOPED_TRACE(link_first ? "link first" : "link last");
      Parsed with = Read(Rss(link_first ? link + items : items + link));
      ASSERT_EQ(with.rss.items.size(), 3u);
      EXPECT_EQ(with.rss.stylesheetUrl, u"http://feeds.example/detail.xsl");
      auto feed = std::make_shared<RssContentFeed>(u"http://feeds.example/photos/feed.xml");
      // Ties the items to the feed and gives the feed's sheet to those that named none. It also
      // fills in mediaRss, which is read back below.
      RssContentFeed::AdoptItems(feed, with.rss.items, with.rss);
      for (const ContentItemPtr& item : with.rss.items) {
        SCOPED_TRACE(WideToUtf8String(item->title));
        EXPECT_EQ(item->GetFeed(), feed);
        // The item's own sheet goes before the feed's.
        bool own = item->title == u"Own sheet";
        EXPECT_EQ(item->stylesheetUrl, own ? u"http://feeds.example/photos/own.xsl"
                                           : u"http://feeds.example/detail.xsl");
        // The item's text is its own element, with a copy of the feed's link
        // unless it named its own sheet.
        DomDocumentPtr text = ParseXml(WideToUtf8String(item->mediaRss));
        ASSERT_TRUE(text) << WideToUtf8String(item->mediaRss);
        DomNodePtr root = text->GetDocumentElement();
        EXPECT_EQ(root->GetLocalName(), u"item");
        DomNodeList links;
        DomGetChildElementsNS(root, kAtomNamespaceUri, u"link", links);
        // Exactly one link: an item with its own sheet must not get the feed's as a second one.
        ASSERT_EQ(links.size(), 1u);
        // The text keeps the address as it was written, while stylesheetUrl above holds the
        // resolved one.
        EXPECT_EQ(links[0]->GetAttribute(u"href"), own ? u"own.xsl" : u"/detail.xsl");
      }
    }
  });
}

// Both Flash entries have the same type, but only the enclosure stays. It comes after the picture
// because enclosures rank last, not because of its type.
TEST_F(RssReader, FlashContentNeedsThePlayerButAnEnclosureDoesNot) {
  ContentItemPtr item = ReadOneItem(RssItem(
      "<media:content url=\"http://m/movie.swf\" type=\"application/x-shockwave-flash\"/>"
      "<enclosure url=\"http://m/movie2.swf\" type=\"application/x-shockwave-flash\"/>"
      "<media:content url=\"http://m/a.jpg\"/>"));
  ASSERT_TRUE(item);
  EXPECT_EQ(Urls(item->contents),
            (std::vector<std::u16string>{u"http://m/a.jpg", u"http://m/movie2.swf"}));
}

// Which addresses survive depends on the feed's read scope, not on where the document lies. Script
// and data addresses are dropped in every case here.
TEST_F(RssReader, MediaOutsideTheWebIsDropped) {
  const std::string body =
      "<media:content url=\"javascript:alert(1)\"/>"
      "<media:content url=\"file:///etc/passwd\"/>"
      "<enclosure url=\"data:image/png;base64,AAAA\"/>"
      "<media:thumbnail url=\"file:///home/user/t.jpg\"/>"
      "<media:thumbnail url=\"https://m/t.jpg\"/>"
      "<media:content url=\"pic.jpg\"/>";
  ContentItemPtr web = ReadOneItem(RssItem(body));
  ASSERT_TRUE(web);
  EXPECT_EQ(Urls(web->contents),
            std::vector<std::u16string>{u"http://feeds.example/photos/pic.jpg"});
  EXPECT_EQ(Urls(web->thumbnails), std::vector<std::u16string>{u"https://m/t.jpg"});

  // A document that merely sits on disk gives the readers no right to files:
  // ad answers and script items keep web media only.
  ContentItemPtr on_disk = ReadOneItem(RssItem(body), "file:///home/user/feed.xml");
  ASSERT_TRUE(on_disk);
  // "pic.jpg" now resolves to a file address, so it falls out as well; with the web base it was
  // kept.
  EXPECT_TRUE(Urls(on_disk->contents).empty());
  EXPECT_EQ(Urls(on_disk->thumbnails), std::vector<std::u16string>{u"https://m/t.jpg"});

  // A feed made for the person's own file keeps the files of its scope, and
  // only those; the same page read by a feed without one keeps none.
  const std::u16string feed_url = u"file:///home/user/feed.xml";
  DomDocumentPtr document = ParseXml(RssItem(body));
  struct Case {
    const char* name;
    // A default scope allows nothing. One made for a folder covers what lies below it: t.jpg and
    // pic.jpg in /home/user pass, /etc/passwd does not.
    LocalReadScope scope;
    std::vector<std::u16string> contents;
    std::vector<std::u16string> thumbnails;
  } cases[] = {
      {"the person's folder",
       LocalReadScope::ForFolder(u"file:///home/user"),
       {u"file:///home/user/pic.jpg"},
       {u"file:///home/user/t.jpg", u"https://m/t.jpg"}},
      {"no scope", LocalReadScope(), {}, {u"https://m/t.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto feed = std::make_shared<RssContentFeed>(feed_url);
    // The constructor makes a feed without a scope; the factory is the way to hand one over.
    if (c.scope.AllowsAny())
      feed = std::static_pointer_cast<RssContentFeed>(
          ContentFeed::Create(feed_url, ContentSources::kRss, c.scope));
    ASSERT_TRUE(feed);
    // The document and its address are the same in both rounds, so any difference in the result
    // comes from the feed.
    PageResult page = feed->ParsePage(document, feed_url);
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(Urls(page.items[0]->contents), c.contents);
    EXPECT_EQ(Urls(page.items[0]->thumbnails), c.thumbnails);
  }
}

// The mark needs all three: the media namespace, the service's scheme and the exact lowercase
// text. "Ad" is not enough, and neither is a plain category.
TEST_F(RssReader, AdvertisementsAreMarkedByTheServiceCategory) {
  struct Case {
    std::string category;
    int32_t flag;
  } cases[] = {
      {"<media:category scheme=\"http://www.orvella.com/schema\">ad</media:category>", 1},
      {"<media:category scheme=\"http://www.orvella.com/schema\">Ad</media:category>", 0},
      {"<media:category scheme=\"http://other.example/schema\">ad</media:category>", 0},
      {"<category>ad</category>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    ContentItemPtr item = ReadOneItem(RssItem(c.category));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->advertisement, c.flag);
  }
}

// Unlike links and media, this address is not resolved against the base, so users of the field
// have to expect a relative one.
TEST_F(RssReader, PropertyGroupUrlIsKeptAsWritten) {
  ContentItemPtr item =
      ReadOneItem(RssItem("<lay:propertyGroupUrl>relative/group.js</lay:propertyGroupUrl>"));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->propertyGroupUrl, u"relative/group.js");
}

// For a feed from this blog host, the s72-c part of a thumbnail's address is replaced to name four
// larger pictures, which become the contents. The thumbnail itself stays as it is.
TEST_F(RssReader, BlogHostedThumbnailsGainTheLargerSizes) {
  const std::string xml =
      RssItem("<media:thumbnail url=\"http://img.example/x/s72-c/photo.jpg\"/>");
  ContentItemPtr item = ReadOneItem(xml, "http://someone.blogspot.com/feeds/posts/default");
  ASSERT_TRUE(item);
  EXPECT_EQ(Urls(item->thumbnails),
            std::vector<std::u16string>{u"http://img.example/x/s72-c/photo.jpg"});
  ASSERT_EQ(item->contents.size(), 4u);
  // Ranked against a 1680 x 1050 screen: 1600 x 773 is nearest.
  EXPECT_EQ(item->contents[0],
            (MediaContent{u"http://img.example/x/s1600-h/photo.jpg", u"", u"image", 1600, 773}));
  // The other sizes follow from large to small, as each smaller one lies further from the screen's
  // size.
  EXPECT_EQ(Urls(item->contents),
            (std::vector<std::u16string>{u"http://img.example/x/s1600-h/photo.jpg",
                                         u"http://img.example/x/s400/photo.jpg",
                                         u"http://img.example/x/s320/photo.jpg",
                                         u"http://img.example/x/s200/photo.jpg"}));

  // Both conditions are needed: here the picture address fits but the feed comes from another
  // host.
  EXPECT_TRUE(ReadOneItem(xml, kBase)->contents.empty());
  // And here the host fits, but the address has s144 in place of s72-c.
  ContentItemPtr other = ReadOneItem(
      RssItem("<media:thumbnail url=\"http://img.example/x/s144/photo.jpg\"/>"),
      "http://someone.blogspot.com/feeds/posts/default");
  EXPECT_TRUE(other->contents.empty());
}

// Checks the split between reading a page and applying it: ParsePage() only fills a result, and
// the feed item changes when that result is applied.
TEST_F(RssReader, ParsePageHandsOverPageUrlsAndKeepsTheSheetForTheApplicationThread) {
  // Feeds belong to the application thread.
  ovtest::RunOnAppThread([&] {
    // The override supplies the sheet although the document names none, for the feed and for its
    // items alike. The fixture's destructor removes it.
    SetSettingOverride(u"Layout", u"Stylesheet-Override", u"http://layouts.example/o.xsl");
    auto feed = std::make_shared<RssContentFeed>(Utf8ToWideString(kBase));
    feed->Initialize();
    DomDocumentPtr document = ParseXml(Rss(
        "<title>Page two</title><atom:link rel=\"next\" href=\"3.xml\"/>"
        "<image><url>not read</url></image><logo url=\"logo.png\"/>"
        "<item><guid>a</guid><media:thumbnail url=\"http://m/a\"/></item>"));
    PageResult page = feed->ParsePage(document, Utf8ToWideString(kBase));
    // Only the next link is in the document, so the previous address stays empty. The icon comes
    // from the logo; the image element is not used for it.
    ASSERT_TRUE(page.parseResult);
    EXPECT_EQ(page.previousPageUrl, u"");
    EXPECT_EQ(page.nextPageUrl, u"http://feeds.example/photos/3.xml");
    EXPECT_EQ(page.iconUrl, u"http://feeds.example/photos/logo.png");
    EXPECT_EQ(page.title, u"Page two");
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.items[0]->stylesheetUrl, u"http://layouts.example/o.xsl");
    EXPECT_EQ(page.items[0]->GetFeed(), feed);
    // Not yet on the feed item: the page result carries it there when the
    // page is applied.
    EXPECT_EQ(page.feedStylesheetUrl, u"http://layouts.example/o.xsl");
    EXPECT_EQ(feed->feedItem->stylesheetUrl, u"");
    // Reads the same document again and this time applies the result, which is what brings the
    // sheet to the feed item and the item into the list.
    feed->LoadFromDocument(document, Utf8ToWideString(kBase));
    EXPECT_EQ(feed->feedItem->stylesheetUrl, u"http://layouts.example/o.xsl");
    EXPECT_EQ(feed->GetItems().size(), 1u);

    // A page it cannot read gives nothing but the failure.
    PageResult unread = feed->ParsePage(ParseXml("<opml/>"), Utf8ToWideString(kBase));
    EXPECT_FALSE(unread.parseResult);
    EXPECT_TRUE(unread.items.empty());
    // The sheet is unset here, not an empty string, which lets a failed page be told apart from a
    // page whose sheet is empty.
    EXPECT_FALSE(unread.feedStylesheetUrl);
    // Joined together, the four texts are empty only if each of them is.
    EXPECT_EQ(unread.previousPageUrl + unread.nextPageUrl + unread.iconUrl + unread.title, u"");
  });
}

// A single item can be read without an rss root or a channel, as long as it declares its
// namespaces itself. It belongs to no feed.
TEST_F(RssReader, ParseItemReadsAFreeStandingElement) {
  DomDocumentPtr document = ParseXml(
      "<item xmlns:media=\"http://search.yahoo.com/mrss/\"><title>Script item</title>"
      "<media:content url=\"a.jpg\" width=\"10\" height=\"10\"/>"
      "<media:content url=\"b.jpg\" width=\"1680\" height=\"1000\"/></item>");
  ContentItemPtr item =
      RssContentFeed::ParseItem(document->GetDocumentElement(), document, u"http://s.example/");
  EXPECT_EQ(item->title, u"Script item");
  EXPECT_FALSE(item->GetFeed());
  // The ranking applies here too: 1680 x 1000 is close to the screen and 10 x 10 is not, so b.jpg
  // moves ahead of a.jpg.
  EXPECT_EQ(Urls(item->contents),
            (std::vector<std::u16string>{u"http://s.example/b.jpg", u"http://s.example/a.jpg"}));
  // A null element still gives an item, not a null pointer.
  EXPECT_TRUE(RssContentFeed::ParseItem(nullptr, document, u"http://s.example/"));
}

}  // namespace
}  // namespace lumetra
