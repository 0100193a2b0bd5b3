/*
 * Checks a paged image search feed from the request it builds, through the answers it parses, to
 * loading them over HTTP. The helpers compose XML answers from numbered results; the parsing tests
 * pass them straight to ParsePage, and the service tests send the same shape from a loopback
 * server. Paging is checked by comparing whole request addresses, where the next offset is the
 * current one plus the results received. Setting overrides are shared state that the fixture sets
 * and clears, and the service tests must advance a manual clock before the feed asks for another
 * page.
 */
#include "src/core/feeds/live_search_images_content_feed.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/mm_timer.h"
#include "src/core/app/dom_loader.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/live_images_search_provider.h"
#include "src/ie/http_request_ie.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/feed_watcher.h"
#include "tests/support/manual_clock.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

constexpr char kApiBase[] = "http://api.search.test";
// Results are recognised by this namespace and not by the mms prefix: an answer that keeps the
// prefix but binds it to another namespace gives no items.
constexpr char kNamespace[] =
    "http://schemas.live-search.example/LiveSearch/2008/04/XML/multimedia";
// No test overrides this id, so it has to equal the one MakeRequestUrl uses by default; otherwise
// the comparisons with Request fail.
constexpr char kAppId[] = "E1F0A6E2C5D0B7F1E6A2C9D5B0F7E3A1C6D2B9E4";

DomDocumentPtr ParseXml(const std::string& xml) {
  return ParseDocumentBytes(std::vector<uint8_t>(xml.begin(), xml.end()), false);
}

// An empty media, page or thumbnail leaves its element out of the XML, which is how tests make
// incomplete results. An empty title still writes an empty Title element.
struct Result {
  std::string title;
  std::string media;
  std::string page;
  std::string thumbnail;
};

// One result in the answer's own shape; |element| lets a test misname it.
std::string ResultXml(const Result& r, const std::string& element = "mms:ImageResult") {
  // The strings go in without escaping, so a test value must not hold a bare ampersand or angle
  // bracket.
  std::string xml = "<" + element + "><mms:Title>" + r.title + "</mms:Title>";
  if (!r.media.empty())
    xml += "<mms:MediaUrl>" + r.media + "</mms:MediaUrl>";
  if (!r.page.empty())
    xml += "<mms:Url>" + r.page + "</mms:Url>";
  xml += "<mms:Width>640</mms:Width><mms:Height>480</mms:Height>";
  // The thumbnail's address sits in a nested Url element with the same name as the page's own. A
  // reader that searched deeper than the direct children would take it for the page address, and
  // the case without a page address would wrongly yield an item.
  if (!r.thumbnail.empty())
    xml += "<mms:Thumbnail><mms:Url>" + r.thumbnail +
           "</mms:Url><mms:ContentType>image/jpeg</mms:ContentType></mms:Thumbnail>";
  return xml + "</" + element + ">";
}

Result Numbered(int i) {
  const std::string n = std::to_string(i);
  return {"Red car " + n, "http://cars.example/full/" + n + ".jpg",
          "http://cars.example/page/" + n + ".html", "http://thumbs.example/" + n + ".jpg"};
}

// The service's XML answer around |results| (the children of "Results").
std::string Answer(const std::string& results,
                   const std::string& ns = kNamespace,
                   const std::string& image = "mms:Image",
                   const std::string& list = "mms:Results") {
  // Total and Offset are fixed whatever |results| holds. The paging tests still expect offset 60
  // after a request at 30, so the next offset has to come from the request and the result count,
  // not from these two elements.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<SearchResponse xmlns=\"http://schemas.live-search.example/LiveSearch/2008/04/XML/"
         "element\" Version=\"2.0\"><Query><SearchTerms>red car</SearchTerms></Query>"
         "<" + image + " xmlns:mms=\"" + ns + "\"><mms:Total>1000</mms:Total>"
         "<mms:Offset>0</mms:Offset><" + list + ">" + results + "</" + list + "></" + image +
         "></SearchResponse>";
}

// Covers |first| up to but not including |first| + |count|. A count of zero gives an empty string,
// and so an answer with an empty list.
std::string Results(int first, int count) {
  std::string xml;
  for (int i = first; i < first + count; ++i)
    xml += ResultXml(Numbered(i));
  return xml;
}

// |query_text| must already be percent-escaped, as in red%20car. The parameters stand in
// alphabetical order, and since addresses are compared as whole strings, the order and the escaped
// hyphen in Mkt count too.
std::u16string Request(const std::string& query_text, int offset) {
  return Utf8ToWideString(std::string(kApiBase) + "/xml.aspx?AppId=" + kAppId +
                          "&Image.Count=30&Image.Offset=" + std::to_string(offset) +
                          "&Mkt=en%2DUS&Query=" + query_text + "&Sources=Image&Version=2.0");
}

class LiveSearchFeed : public ::testing::Test {
 protected:
  LiveSearchFeed() {
    SetSettingOverride(kLiveSearchSettingsGroup, kLiveSearchApiBaseKey, Utf8ToWideString(kApiBase));
  }
  // Overrides outlive a single test, so they are cleared here to keep them out of whichever test
  // runs next.
  ~LiveSearchFeed() override { ClearSettingOverrides(); }

  std::shared_ptr<LiveSearchImagesContentFeed> Feed(const std::u16string& url) {
    return std::make_shared<LiveSearchImagesContentFeed>(url);
  }
};

TEST_F(LiveSearchFeed, RequestsAskForThirtyResultsInTheServicesParameterOrder) {
  EXPECT_EQ(LiveSearchImagesContentFeed::MakeRequestUrl(u"red car", 0), Request("red%20car", 0));
  // The ampersand and the equals sign are escaped, so a search text cannot split into further
  // parameters.
  EXPECT_EQ(LiveSearchImagesContentFeed::MakeRequestUrl(u"a&b=c", 60), Request("a%26b%3Dc", 60));
  // Without settings the service's addresses are the reserved defaults.
  ClearSettingOverrides();
  EXPECT_TRUE(StartsWith(LiveSearchImagesContentFeed::MakeRequestUrl(u"x", 0),
                         u"https://api.live-search.example/xml.aspx?AppId="));
}

TEST_F(LiveSearchFeed, TakesItsQueryFromTheFeedUrl) {
  // Parameter names match in any letter case. When an address has both names, q wins over query
  // even if it comes later: query=a&Q=b gives b. Without either the query is empty.
  struct Case {
    const char16_t* url;
    const char16_t* query;
  } cases[] = {
      {u"http://api.search.test/xml.aspx?QUERY=red%20car&Image.Offset=0", u"red car"},
      {u"http://search.example/images/results.aspx?q=red%20car&form=x", u"red car"},
      {u"http://search.example/images/results.aspx?query=a&Q=b", u"b"},
      {u"http://search.example/images/results.aspx", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.url));
    auto feed = Feed(c.url);
    EXPECT_EQ(feed->query(), c.query);
    EXPECT_EQ(feed->type, ContentSources::kLiveSearchImages);
    EXPECT_FALSE(feed->IsHtml());
  }
}

TEST_F(LiveSearchFeed, ReadsTheXmlAnswersResultsIntoItems) {
  auto feed = Feed(Request("red%20car", 0));
  const std::string xml = Answer(ResultXml(Numbered(1)) + ResultXml({"", "http://cars.example/2.jpg",
                                                                      "http://cars.example/2.html",
                                                                      "http://thumbs.example/2.jpg"}));
  PageResult page = feed->ParsePage(ParseXml(xml), Request("red%20car", 0));
  ASSERT_TRUE(page.parseResult);
  ASSERT_EQ(page.items.size(), 2u);
  const ContentItem& one = *page.items[0];
  // The guid is the address of the full image, not that of the page showing it.
  EXPECT_EQ(one.guid, u"http://cars.example/full/1.jpg");
  EXPECT_EQ(one.title, u"Red car 1");
  EXPECT_EQ(one.link, u"http://cars.example/page/1.html");
  ASSERT_EQ(one.thumbnails.size(), 1u);
  // The answer gives 640 by 480, but the item carries no size: both dimensions stay at -1, the
  // mark for unknown.
  EXPECT_EQ(one.thumbnails[0], (MediaContent{u"http://thumbs.example/1.jpg", u"", u"", -1, -1}));
  ASSERT_EQ(one.contents.size(), 1u);
  EXPECT_EQ(one.contents[0], (MediaContent{u"http://cars.example/full/1.jpg", u"", u"", -1, -1}));
  EXPECT_EQ(one.GetFeed(), feed);
  EXPECT_EQ(page.items[1]->title, u"");  // an empty title still makes an item
  EXPECT_TRUE(page.previousPageUrl.empty());
  // The request began at 0 and the answer held two results, so the next one starts at 2, not at a
  // multiple of 30.
  EXPECT_EQ(page.nextPageUrl, Request("red%20car", 2));
}

TEST_F(LiveSearchFeed, ResultsOutsideTheRulesAreSkipped) {
  // |read| tells whether the answer had the expected frame, |items| how many results passed. Image
  // and Results are found in any letter case and namespace, and lacking either makes the read
  // fail. ImageResult must match exactly, and a result that is incomplete or names a local source
  // is dropped without failing the page.
  struct Case {
    const char* name;
    std::string xml;
    bool read;
    size_t items;
  } cases[] = {
      {"another namespace", Answer(Results(0, 3), "http://other.example/multimedia"), true, 0},
      {"Image and Results in other letter case",
       Answer(Results(0, 2), kNamespace, "mms:IMAGE", "mms:results"), true, 2},
      {"ImageResult in other letter case", Answer(ResultXml(Numbered(0), "mms:imageresult")), true,
       0},
      {"no thumbnail", Answer(ResultXml({"t", "http://a.example/1.jpg", "http://a.example/", ""})),
       true, 0},
      {"no page address",
       Answer(ResultXml({"t", "http://a.example/1.jpg", "", "http://a.example/t.jpg"})), true, 0},
      {"media in a local file",
       Answer(ResultXml({"t", "file:///etc/passwd", "http://a.example/", "http://a.example/t.jpg"})),
       true, 0},
      {"thumbnail through the local thumbnailer",
       Answer(ResultXml({"t", "http://a.example/1.jpg", "http://a.example/",
                         "thumbnail:file:///home/x.jpg"})),
       true, 0},
      {"no Results element",
       "<SearchResponse><mms:Image xmlns:mms=\"" + std::string(kNamespace) +
           "\"/></SearchResponse>",
       false, 0},
      {"no Image element", "<SearchResponse><Results/></SearchResponse>", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto feed = Feed(Request("x", 0));
    PageResult page = feed->ParsePage(ParseXml(c.xml), Request("x", 0));
    EXPECT_EQ(page.parseResult, c.read);
    EXPECT_EQ(page.items.size(), c.items);
    // A page without items ends paging.
    EXPECT_EQ(page.nextPageUrl.empty(), c.items == 0);
  }
}

TEST_F(LiveSearchFeed, TheNextRequestStartsAfterEveryResultOfThisOne) {
  auto feed = Feed(Request("x", 0));
  // 30 usable results at offset 30: the next request asks from 60.
  PageResult full = feed->ParsePage(ParseXml(Answer(Results(30, 30))), Request("x", 30));
  EXPECT_EQ(full.items.size(), 30u);
  EXPECT_EQ(full.nextPageUrl, Request("x", 60));
  // A skipped result still counts, so no result comes twice.
  std::string mixed = Results(0, 2) + ResultXml({"t", "", "http://a.example/", "http://a.example/t"});
  // Three results came, one of them without media, so there are two items while the offset moves
  // by three. Counting items instead would ask from 2 and fetch the third result again.
  PageResult partial = feed->ParsePage(ParseXml(Answer(mixed)), Request("x", 0));
  EXPECT_EQ(partial.items.size(), 2u);
  EXPECT_EQ(partial.nextPageUrl, Request("x", 3));
}

TEST_F(LiveSearchFeed, ReadsAResultsPageOfTheSite) {
  SetSettingOverride(kLiveSearchSettingsGroup, kLiveSearchThumbnailHostKey, u"ts.search.test");
  // Read as XML: the site's pages are well-formed.
  const std::string html =
      "<html><body>"
      "<a href=\"http://www.search.test/images/view?q=car&amp;furl=http%3A%2F%2Fcars.example%2Fa.jpg"
      "&amp;x=1\"><img src=\"http://ts.search.test/images/thumbnail.aspx?q=1&amp;id=A\" "
      "alt=\"Car A\"/></a>"
      "<a href=\"http://www.search.test/images/view?q=car&amp;imgurl=http%3A%2F%2Fcars.example%2Fb.jpg"
      "\"><img src=\"http://ts.search.test/images/thumbnail.aspx?id=B\" alt=\"Car B\"/></a>"
      "<a href=\"http://www.search.test/images/view?q=car&amp;iu=http%3A%2F%2Fcars.example%2Fc.jpg"
      "\"><img src=\"http://ts.search.test/thumbnail.aspx?id=C\"/></a>"
      // The path is matched in its own letter case: this one is passed over.
      "<a href=\"http://www.search.test/images/view?q=car\"><img "
      "src=\"http://ts.search.test/Thumbnail.aspx?id=E\"/></a>"
      "<a href=\"http://www.search.test/images/view?q=car\"><img "
      "src=\"http://ts.search.test/thumbnail.aspx?id=D\"/></a>"
      "<img src=\"http://www.search.test/logo.png\"/>"
      "</body></html>";
  const std::u16string page_url = u"http://www.search.test/images/results.aspx?q=red%20car";
  auto feed = Feed(page_url);
  PageResult page = feed->ParsePage(ParseXml(html), page_url);
  ASSERT_TRUE(page.parseResult);
  // The guid is the last path segment with its query, so the /images/ folder of the first
  // thumbnail is not part of it. The full image is the decoded value of furl, imgurl or iu in the
  // surrounding link.
  struct Want {
    const char16_t* guid;
    const char16_t* title;
    const char16_t* content;
  } want[] = {
      {u"thumbnail.aspx?q=1&id=A", u"Car A", u"http://cars.example/a.jpg"},
      {u"thumbnail.aspx?id=B", u"Car B", u"http://cars.example/b.jpg"},
      {u"thumbnail.aspx?id=C", u"", u"http://cars.example/c.jpg"},
      // A link naming none of furl, imgurl and iu: the item has no full image.
      {u"thumbnail.aspx?id=D", u"", u""},
  };
  // Both sizes must agree before the loop, which indexes the two lists together.
  ASSERT_EQ(page.items.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(page.items[i]->guid, want[i].guid);
    EXPECT_EQ(page.items[i]->title, want[i].title);
    // The count is one even for the thumbnail whose link names no image; its entry is there with
    // an empty address.
    ASSERT_EQ(page.items[i]->contents.size(), 1u);
    EXPECT_EQ(page.items[i]->contents[0].url, want[i].content);
    EXPECT_TRUE(StartsWith(page.items[i]->thumbnails[0].url, u"http://ts.search.test/"));
    EXPECT_TRUE(StartsWith(page.items[i]->link, u"http://www.search.test/images/view?q=car"));
  }
  // Paging goes on through the service's XML requests even when the first page was HTML. The page
  // address has no offset, so counting starts at 0, and the four items taken lead to 4; the link
  // passed over for its letter case is not counted.
  EXPECT_EQ(page.nextPageUrl, Request("red%20car", 4));
}

// The provider's feed, asking the service on the loopback server under the
// service's own host name.
class LiveSearchService : public LiveSearchFeed {
 protected:
  LiveSearchService() {
    // Connections for api.search.test on port 80 go to the loopback server's own port. The feed's
    // addresses therefore keep the host that Request writes. The server is a member and already
    // runs when this body reads its port.
    SetSettingOverride(HttpRequestIE::kSettingsGroup, HttpRequestIE::kConnectToKey,
                       Utf8ToWideString("api.search.test:80:127.0.0.1:" +
                                        std::to_string(server_.port())));
    server_.Route("/xml.aspx", [](const TestHttpServer::Request& request) {
      std::map<std::u16string, std::u16string> parameters;
      // The query is put behind a dummy address so that the URL class can split it. The names
      // arrive in lower case, hence the lookup of image.offset for the parameter sent as
      // Image.Offset.
      Url(Utf8ToWideString("http://h/?" + request.query)).GetQueryParameters(parameters);
      const int offset = std::stoi(WideToUtf8String(parameters[u"image.offset"]));
      // 45 results in all.
      const int count = std::max(0, std::min(30, 45 - offset));
      // Offsets 0, 30 and 45 are answered with 30, 15 and 0 results. The lower bound of zero keeps
      // an offset past 45 from giving a negative count.
      return TestHttpServer::Response::Text(Answer(Results(offset, count)), "text/xml");
    });
  }
  // The feed has to be let go on the application thread, where it was made and used. The watcher
  // is disconnected first so that cancelling cannot signal it. A test that failed before making a
  // feed leaves |feed_| null.
  ~LiveSearchService() override {
    ovtest::RunOnAppThread([&] {
      if (feed_) {
        feed_->feedChanged.disconnect(&watcher_);
        // The cast relies on the tests here storing only paging feeds in |feed_|, whose declared
        // type is the general one.
        static_cast<RelativePagingContentFeed*>(feed_.get())->CancelLoading();
      }
      feed_.reset();
    });
    // Work still queued for HTTP is finished before the members are destroyed, among them the
    // server it may be talking to.
    ovtest::FlushQueue(ThreadQueueIE::Instance());
  }
  // Lets the feed go from one page to the next. The order matters: time moved before the pause has
  // begun would not count toward it, and the timer must have fired before the queue holds a
  // request to flush.
  void PassPause() {
    // The pause starts once the page step that signalled has finished.
    ovtest::RunOnAppThread([] {});
    // The step has to be longer than the feed's pause between two pages, or the next request is
    // not made and the following wait runs out.
    clock_.AdvanceMillis(600);
    ovp::WaitForTimerThreadIdle();
    ovtest::FlushQueue(ThreadQueueIE::Instance());
  }
  // The feed changes on the application thread, so its items are read there and the guids handed
  // back as copies.
  std::vector<std::u16string> Guids() {
    std::vector<std::u16string> guids;
    ovtest::RunOnAppThread([&] {
      for (const ContentItemPtr& item : feed_->GetItems())
        guids.push_back(item->guid);
    });
    return guids;
  }

  ovtest::ManualClock clock_;
  TestHttpServer server_;
  ovtest::FeedWatcher watcher_;
  ContentFeedPtr feed_;
};

TEST_F(LiveSearchService, TheProvidersFeedPagesThroughTheAnswersThirtyAtATime) {
  ovtest::RunOnAppThread([&] {
    LiveImagesSearchProvider provider;
    EXPECT_EQ(provider.GetName(), u"Live Search");
    EXPECT_EQ(provider.GetType(), SearchProvider::kTypeLiveSearch);
    EXPECT_EQ(provider.GetIcon(), SearchProviderIcon::UiPart(u"un.search.live"));
    EXPECT_EQ(provider.GetLayoutUrl(), u"");
    feed_ = provider.CreateFeed(u"red car");
    ASSERT_TRUE(feed_);
    EXPECT_TRUE(feed_->initialized);
    EXPECT_EQ(feed_->GetUrl(), Request("red%20car", 0));
    feed_->feedChanged.connect(&watcher_, &ovtest::FeedWatcher::OnChanged);
    // One request for more than the service has keeps the feed going from page to page by itself;
    // the test does not ask again.
    feed_->RequestRange({0, 100});
  });
  ASSERT_TRUE(watcher_.WaitFor(1));
  EXPECT_EQ(Guids().size(), 30u);
  PassPause();
  // The watcher counts from the moment it was connected, so the waits name running totals of 1, 2
  // and 3 changes.
  ASSERT_TRUE(watcher_.WaitFor(2));
  std::vector<std::u16string> guids = Guids();
  ASSERT_EQ(guids.size(), 45u);
  EXPECT_EQ(guids[44], u"http://cars.example/full/44.jpg");
  // The third request finds nothing: the feed ends there.
  PassPause();
  ASSERT_TRUE(watcher_.WaitFor(3));
  ovtest::RunOnAppThread([&] { EXPECT_EQ(feed_->bounds.end, 45); });

  std::vector<std::string> offsets;
  for (const TestHttpServer::Request& request : server_.RequestsFor("/xml.aspx")) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_NE(request.query.find("Query=red%20car"), std::string::npos) << request.query;
    offsets.push_back(request.query.substr(request.query.find("Image.Offset=")));
  }
  ASSERT_EQ(offsets.size(), 3u);
  // The lengths 14 and 15 cut the text just after the number, before the next parameter. The last
  // offset is 45 and not 60, because the second answer held only 15 results.
  EXPECT_EQ(offsets[0].substr(0, 14), "Image.Offset=0");
  EXPECT_EQ(offsets[1].substr(0, 15), "Image.Offset=30");
  EXPECT_EQ(offsets[2].substr(0, 15), "Image.Offset=45");
}

TEST_F(LiveSearchService, TheFactoryMakesTheFeedOfAStoredRequest) {
  ovtest::RunOnAppThread([&] {
    // The feed's own positions start at the stored offset: its item 0 is result 30. Asking for ten
    // still brings the whole answer, results 30 to 44, so 15 items are held.
    feed_ = ContentFeed::Create(Request("red%20car", 30), ContentSources::kLiveSearchImages);
    ASSERT_TRUE(feed_);
    feed_->feedChanged.connect(&watcher_, &ovtest::FeedWatcher::OnChanged);
    feed_->RequestRange({0, 10});
  });
  ASSERT_TRUE(watcher_.WaitFor(1));
  std::vector<std::u16string> guids = Guids();
  ASSERT_EQ(guids.size(), 15u);
  EXPECT_EQ(guids[0], u"http://cars.example/full/30.jpg");
  // From outside, only a web address makes the feed.
  ovtest::RunOnAppThread([&] {
    std::string why;
    EXPECT_FALSE(ContentFeed::Create(u"file:///tmp/answer.xml", ContentSources::kLiveSearchImages,
                                     LocalReadScope(), &why));
    EXPECT_FALSE(why.empty());
  });
}

}  // namespace
}  // namespace lumetra
