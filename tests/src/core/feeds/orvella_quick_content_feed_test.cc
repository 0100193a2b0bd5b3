/*
 * Checks a feed that turns the images of a web page into items by rewriting their addresses. An
 * XML document supplies a regular expression in src and a template in dst; an image whose address
 * matches becomes an item, with the original address as thumbnail and the filled template as
 * content. The feed receives the page's images when it is constructed and the XML later, through
 * ParsePage. The last two tests call FillTemplate alone, on matches they make themselves.
 */
#include "src/core/feeds/orvella_quick_content_feed.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/dom_loader.h"
#include "src/core/app/string_utils.h"

namespace lumetra {
namespace {

// Relative addresses are resolved against this: "thumbs/a.jpg" lands under /gallery/, while
// "/photo/1" starts from the root of the host.
constexpr char16_t kPage[] = u"http://h.test/gallery/page.html";

DomDocumentPtr Parse(const std::string& text, bool html) {
  return ParseDocumentBytes(std::vector<uint8_t>(text.begin(), text.end()), html);
}

// A page whose images have |sources|; an image with an odd index sits in a
// link to "/photo/<index>".
std::shared_ptr<OrvellaQuickContentFeed> FeedOver(const std::vector<std::string>& sources) {
  std::string html = "<html><body>";
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string img = "<img src=\"" + sources[i] + "\">";
    // The span keeps the link from being the image's direct parent, so finding the link means
    // looking further up the tree.
    html += i % 2 ? "<a href=\"/photo/" + std::to_string(i) + "\"><span>" + img + "</span></a>"
                  : "<p>" + img + "</p>";
  }
  DomDocumentPtr page = Parse(html + "</body></html>", true);
  EXPECT_TRUE(page);
  DomNodeList images;
  page->GetElementsByTagName(u"img", images);
  return std::make_shared<OrvellaQuickContentFeed>(u"http://h.test/quick.xml", images, kPage);
}

std::string Quick(const std::string& src, const std::string& dst,
                  const std::string& root = "orvella-quick", const std::string& version = "1.0") {
  // Both parts go in as element text without escaping. An empty argument still writes its element,
  // so the "no dst" case below is really an empty dst, which is refused.
  return "<?xml version=\"1.0\"?><" + root + " version=\"" + version +
         "\" xmlns:q=\"http://q.example/\"><src>" + src + "</src><dst>" + dst + "</dst></" + root +
         ">";
}

TEST(OrvellaQuickFeed, TurnsTheMatchingImagesOfThePageIntoItems) {
  auto feed = FeedOver({"thumbs/a.jpg", "icons/b.png", "thumbs/c%20d.jpg"});
  EXPECT_EQ(feed->type, ContentSources::kOrvellaQuick);
  EXPECT_FALSE(feed->IsHtml());
  // One entry for each image, whether or not it will match. The "%20" has become a space, and this
  // is the form the item's address is made from.
  EXPECT_EQ(feed->image_sources(),
            (std::vector<std::u16string>{u"http://h.test/gallery/thumbs/a.jpg",
                                         u"http://h.test/gallery/icons/b.png",
                                         u"http://h.test/gallery/thumbs/c d.jpg"}));
  // Runs parallel to image_sources, with an empty string for an image outside a link.
  EXPECT_EQ(feed->image_links(),
            (std::vector<std::u16string>{u"", u"http://h.test/photo/1", u""}));

  PageResult page = feed->ParsePage(Parse(Quick("(.*)/thumbs/(.*)", "{1}/full/{2}"), false),
                                    u"http://h.test/quick.xml");
  ASSERT_TRUE(page.parseResult);
  ASSERT_EQ(page.items.size(), 2u);
  const ContentItem& a = *page.items[0];
  EXPECT_EQ(a.thumbnails,
            (std::vector<MediaContent>{{u"http://h.test/gallery/thumbs/a.jpg", u"", u"", -1, -1}}));
  EXPECT_EQ(a.contents,
            (std::vector<MediaContent>{{u"http://h.test/gallery/full/a.jpg", u"", u"", -1, -1}}));
  EXPECT_EQ(a.link, u"");
  EXPECT_EQ(a.guid, u"");
  EXPECT_EQ(a.GetFeed(), feed);
  EXPECT_EQ(page.items[1]->contents[0].url, u"http://h.test/gallery/full/c d.jpg");
  // The document is the whole feed.
  EXPECT_TRUE(page.nextPageUrl.empty());
  EXPECT_TRUE(page.previousPageUrl.empty());
}

TEST(OrvellaQuickFeed, AnImageInALinkTakesItsHrefAsLinkAndGuid) {
  // The first image is there to push the second to index 1, where FeedOver wraps it in a link; it
  // does not match and adds no item.
  auto feed = FeedOver({"x.jpg", "thumbs/a.jpg"});
  PageResult page = feed->ParsePage(Parse(Quick("(.*)/thumbs/(.*)", "{1}/full/{2}"), false), {});
  ASSERT_EQ(page.items.size(), 1u);
  EXPECT_EQ(page.items[0]->link, u"http://h.test/photo/1");
  EXPECT_EQ(page.items[0]->guid, u"http://h.test/photo/1");
}

TEST(OrvellaQuickFeed, OnlyAVersionOneDocumentWithBothPartsIsRead) {
  struct Case {
    const char* name;
    std::string xml;
    // Separate from the item count: a document can be read and still give nothing, because no
    // image matches or because the addresses made are not on the web.
    bool read;
    size_t items;
  } cases[] = {
      {"version 1.1", Quick("(.*)/thumbs/(.*)", "{1}/full/{2}", "orvella-quick", "1.1"), false, 0},
      {"another root", Quick("(.*)/thumbs/(.*)", "{1}/full/{2}", "quick"), false, 0},
      {"no dst", Quick("(.*)/thumbs/(.*)", ""), false, 0},
      {"a pattern that does not compile", Quick("(", "{1}"), false, 0},
      {"a prefixed src counts",
       "<orvella-quick version=\"1.0\" xmlns:q=\"http://q.example/\"><q:src>(.*)/thumbs/(.*)"
       "</q:src><dst>{1}/full/{2}</dst></orvella-quick>",
       true, 1},
      {"the last src counts",
       "<orvella-quick version=\"1.0\"><src>none</src><dst>{1}</dst><src>(.*)/thumbs/(.*)</src>"
       "</orvella-quick>",
       true, 1},
      {"a pattern that never matches", Quick("nothing", "{1}"), true, 0},
      // What the template makes is fetched only from the web.
      {"a template into local files", Quick("(.*)/thumbs/(.*)", "file:///home/{2}"), true, 0},
      {"a template into the local thumbnailer",
       Quick("(.*)/thumbs/(.*)", "thumbnail:file:///home/{2}"), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the first of these images can match the thumbs pattern, so a case that works yields one
    // item.
    auto feed = FeedOver({"thumbs/a.jpg", "icons/b.png"});
    PageResult page = feed->ParsePage(Parse(c.xml, false), u"http://h.test/quick.xml");
    EXPECT_EQ(page.parseResult, c.read);
    EXPECT_EQ(page.items.size(), c.items);
  }
}

// Groups are filled in one after the other, {1} before {2}, each over the text as it then stands.
// With "{2},z" as subject, group 1 is "{2}" and group 2 is "z", so "{1}" becomes "{2}" and then
// "z".
TEST(OrvellaQuickFeed, TheTemplateTakesTheGroupsByNumber) {
  struct Case {
    const char* name;
    const char16_t* pattern;
    const char16_t* subject;
    const char16_t* url_template;
    // A group that exists but took no part gives an empty string, while a number beyond the last
    // group, such as {3} with two groups, stays as written.
    const char16_t* filled;
  } cases[] = {
      {"a group used twice", u"(a)(b)", u"ab", u"{1}-{1}-{2}", u"a-a-b"},
      {"a number past the groups stays", u"(a)(b)", u"ab", u"{3}{2}", u"{3}b"},
      {"a group that took no part is empty", u"(a)(x)?b", u"ab", u"[{1}{2}]", u"[a]"},
      {"inserted text is not searched again by its own step", u"(.*)", u"{1}", u"<{1}>",
       u"<{1}>"},
      {"a later step fills what an earlier one inserted", u"(.*),(.*)", u"{2},z", u"{1}",
       u"z"},
      {"no groups", u"abc", u"abc", u"{1}/x", u"{1}/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegexMatchResult match;
    ASSERT_TRUE(RegexMatchWithGroups(CompileRegex(c.pattern), match, c.subject));
    EXPECT_EQ(OrvellaQuickContentFeed::FillTemplate(c.url_template, match), c.filled);
  }
}

TEST(OrvellaQuickFeed, ATemplateThatWouldGrowPastAnyUrlGivesNothing) {
  RegexMatchResult match;
  // Group 1 is the whole subject of 4000 characters, so the hundred fields added below would come
  // to 400,000.
  ASSERT_TRUE(RegexMatchWithGroups(CompileRegex(u"(.*)"), match, std::u16string(4000, u'x')));
  std::u16string url_template;
  for (int i = 0; i < 100; ++i)
    url_template += u"{1}";
  EXPECT_EQ(OrvellaQuickContentFeed::FillTemplate(url_template, match), u"");
  EXPECT_EQ(OrvellaQuickContentFeed::FillTemplate(u"http://h/{1}", match).size(), 4009u);
}

}  // namespace
}  // namespace lumetra
