/*
 * Checks how an XML answer is recognised and turned into a small HTML page that stands for it.
 * IsXmlAnswer decides from the content type and the start of the body; FeedPreviewMarkup then
 * builds markup with a title and, for a feed, an alternate link back to the feed's address. The
 * last test follows the whole path through Page::Load with a local server, where an ordinary page
 * has to keep its own title and gain no link.
 */
#include "platform/browser/feed_preview.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/browser/html_document.h"
#include "platform/browser/page.h"
#include "tests/support/test_http_server.h"

namespace ovp {
namespace {

constexpr char kRss[] =
    "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Holiday &amp; more</title>"
    "<item><title>First</title><link>/p/1</link></item></channel></rss>";
constexpr char kAtom[] =
    "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Atom pictures</title>"
    "<entry><title>One</title></entry></feed>";

// A text/html or image type settles the answer whatever the body holds, and an XML type still
// loses to an html root. With text/plain or no type the start of the body decides, after a
// byte-order mark, blanks, comments, processing instructions and a doctype are passed over. Letter
// case in the type does not matter.
TEST(FeedPreview, TellsXmlAnswersByTypeAndThenByTheirStart) {
  struct Case {
    const char* type;
    const char* body;
    bool xml;
  } const cases[] = {
      {"application/rss+xml", kRss, true},
      {"application/atom+xml; charset=utf-8", kAtom, true},
      {"Text/XML", "<catalog/>", true},
      {"application/xml", "<?xml version=\"1.0\"?><sitemap/>", true},
      {"text/plain", kRss, true},
      {"", kAtom, true},
      {"", "\xEF\xBB\xBF  <!-- made by hand --><?style x?><!DOCTYPE rss><rss><channel/></rss>",
       true},
      {"", "<!DOCTYPE feed [<!ENTITY a \"b\">]><feed/>", true},
      {"", "<rdf:RDF xmlns:rdf=\"urn:r\"/>", true},
      {"text/plain", "<?xml version=\"1.0\"?><notes/>", true},
      // Pages stay pages, whatever they hold.
      {"text/html", kRss, false},
      {"", "<html><body>hi</body></html>", false},
      {"", "<p>rss</p>", false},
      {"text/plain", "just words <rss>", false},
      {"application/xhtml+xml", "<?xml version=\"1.0\"?><html/>", false},
      {"application/xml", "<?xml version=\"1.0\"?><html xmlns=\"urn:x\"><body/></html>", false},
      {"image/png", "<rss/>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " | " + c.body);
    EXPECT_EQ(IsXmlAnswer(c.type, c.body), c.xml);
  }
}

// The alternate link appears for an rss or feed root, even when the XML breaks off early; RDF and
// other XML get none. The title falls back to the address when no feed title can be read, and the
// title of a catalog that is no feed does not count.
TEST(FeedPreview, LinksAFeedAsThePagesAlternate) {
  struct Case {
    const char* name;
    const char* body;
    const char* type;  // of the alternate link; null: none
    const char* title;
  } const cases[] = {
      {"rss", kRss, "application/rss+xml", "Holiday & more"},
      {"atom", kAtom, "application/atom+xml", "Atom pictures"},
      {"untitled rss", "<rss><channel><item/></channel></rss>", "application/rss+xml",
       "http://h.test/f?a=1&b=2"},
      {"other xml", "<catalog><title>Not a feed</title></catalog>", nullptr,
       "http://h.test/f?a=1&b=2"},
      {"rdf", "<rdf:RDF xmlns:rdf=\"urn:r\"><channel/></rdf:RDF>", nullptr,
       "http://h.test/f?a=1&b=2"},
      {"not well-formed", "<rss><chan", "application/rss+xml", "http://h.test/f?a=1&b=2"},
      {"nothing readable", "\x01\x02", nullptr, "http://h.test/f?a=1&b=2"},
      {"markup in the title",
       "<rss><channel><title>&lt;script&gt;x&lt;/script&gt; \"q\"</title></channel></rss>",
       "application/rss+xml", "<script>x</script> \"q\""},
  };
  // The & in the address must survive the trip through markup and parser unchanged, in the title
  // as well as in the href.
  const std::string url = "http://h.test/f?a=1&b=2";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsing the preview again shows what its markup really means. The feed title with an escaped
    // script tag is decoded once when the XML is read, so it has to be escaped again to come out
    // as plain text here.
    auto document = HtmlDocument::Parse(FeedPreviewMarkup(c.body, url), url);
    EXPECT_EQ(document->Title(), c.title);
    // Only the preview's own elements: nothing of the XML became markup.
    EXPECT_TRUE(document->GetElementsByTagName("script").empty());
    EXPECT_TRUE(document->GetElementsByTagName("item").empty());
    const auto links = document->GetElementsByTagName("link");
    if (!c.type) {
      EXPECT_TRUE(links.empty());
      continue;
    }
    // The assertion ends the whole test, not just this case, because links[0] below must exist.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->AttributeOr("rel"), "alternate");
    EXPECT_EQ(links[0]->AttributeOr("type"), c.type);
    EXPECT_EQ(links[0]->AttributeOr("href"), url);
  }
}

TEST(FeedPreview, ALoadedFeedIsShownAsItsPreview) {
  ovtest::TestHttpServer server;
  server.Route("/feed.xml", ovtest::TestHttpServer::Response::Text(kRss, "application/rss+xml"));
  // With text/plain only the start of the body, the feed element, tells that this is a feed.
  server.Route("/plain", ovtest::TestHttpServer::Response::Text(kAtom, "text/plain"));
  server.Route("/page.html", ovtest::TestHttpServer::Response::Text(
                                 "<html><head><title>A page</title></head></html>", "text/html"));
  struct Case {
    const char* path;
    const char* title;
    size_t links;
  } const cases[] = {
      {"/feed.xml", "Holiday & more", 1}, {"/plain", "Atom pictures", 1}, {"/page.html", "A page", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    auto page = Page::Load(server.Url(c.path), &error);
    ASSERT_TRUE(page) << error;
    EXPECT_EQ(page->document()->Title(), c.title);
    EXPECT_EQ(page->document()->GetElementsByTagName("link").size(), c.links);
  }
}

}  // namespace
}  // namespace ovp
