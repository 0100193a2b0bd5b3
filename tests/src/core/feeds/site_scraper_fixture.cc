/*
 * Runs site scrapers on saved or generated markup, either parsed directly or loaded as feed pages
 * over HTTP, and compares the items they give. The constructor sends the sites' host names to the
 * local test server, so feeds can be opened under the sites' own URLs. Feeds and web pages are
 * made, read and released on the app thread, while the test thread waits for changes through the
 * watcher. Pauses between pages end only when a test moves the clock forward.
 */
#include "tests/src/core/feeds/site_scraper_fixture.h"

#include <utility>

#include "platform/win32/mm_timer.h"
#include "src/core/app/dom_loader.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/ie/dom_document_ie.h"
#include "src/ie/http_request_ie.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_data.h"

namespace lumetra {

namespace {

using Response = ovtest::TestHttpServer::Response;

// The hosts the fixtures are served under.
constexpr const char* kSiteHosts[] = {
    "search.aol.com",     "www.ask.com", "www.bebo.com",
    "www.friendster.com", "www.hi5.com", "www.kodakgallery.com",
};

// A scraped entry carries its URL alone: the referer and the type stay empty, and both sizes stay
// -1.
void ExpectMedia(const std::vector<MediaContent>& media, const std::vector<std::string>& urls) {
  std::vector<std::string> got;
  for (const MediaContent& entry : media) {
    got.push_back(WideToUtf8String(entry.url));
    EXPECT_EQ(entry.referer, u"");
    EXPECT_EQ(entry.type, u"");
    EXPECT_EQ(entry.width, -1);
    EXPECT_EQ(entry.height, -1);
  }
  EXPECT_EQ(got, urls);
}

}  // namespace

void ExpectItems(const ContentItemList& items, const std::vector<ExpectedItem>& expected) {
  // A wrong count ends the check here, as the loop uses one index for both lists. The guids are
  // printed to show which items were found.
  ASSERT_EQ(items.size(), expected.size()) << "guids: " << ::testing::PrintToString(GuidsOf(items));
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i) + " " + expected[i].guid);
    const ContentItem& item = *items[i];
    EXPECT_EQ(WideToUtf8String(item.guid), expected[i].guid);
    EXPECT_EQ(WideToUtf8String(item.title), expected[i].title);
    EXPECT_EQ(WideToUtf8String(item.link), expected[i].link);
    EXPECT_EQ(item.description, u"");
    ExpectMedia(item.thumbnails, expected[i].thumbnails);
    ExpectMedia(item.contents, expected[i].contents);
  }
}

std::vector<std::string> GuidsOf(const ContentItemList& items) {
  std::vector<std::string> guids;
  for (const ContentItemPtr& item : items)
    guids.push_back(WideToUtf8String(item->guid));
  return guids;
}

std::string ReadScraperFixture(const std::string& file) {
  std::string text = ovtest::ReadTestData("scrapers/" + file);
  // Reports an empty fixture by name, so that a page without items is not mistaken for a scraper's
  // result.
  EXPECT_FALSE(text.empty()) << file;
  return text;
}

SiteScraperTest::SiteScraperTest() {
  std::string port = std::to_string(server_.port());
  // Each entry gives the host and port asked for, then the address and port to connect to instead,
  // with a space after it. Only port 80 is redirected, so the page URLs must use plain http.
  std::string map;
  for (const char* host : kSiteHosts)
    map += std::string(host) + ":80:127.0.0.1:" + port + " ";
  SetSettingOverride(HttpRequestIE::kSettingsGroup, HttpRequestIE::kConnectToKey,
                     Utf8ToWideString(map));
}

// Loading is cancelled and the watcher disconnected before the feed is released, so no change
// arrives halfway. The page goes before the live page, whose document it wraps. Queued work is
// flushed before the overrides are cleared.
SiteScraperTest::~SiteScraperTest() {
  ovtest::RunOnAppThread([this] {
    if (feed_) {
      if (auto* paged = dynamic_cast<RelativePagingContentFeed*>(feed_.get()))
        paged->CancelLoading();
      feed_->feedChanged.disconnect(&watcher_);
    }
    feed_.reset();
    page_.reset();
    live_.reset();
  });
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  ClearSettingOverrides();
}

// Reads all the files up front, so a missing fixture shows up here and not inside the server. The
// handler keeps its own copy of the pages and matches the whole query string; any other query gets
// a 404.
void SiteScraperTest::ServeByQuery(const std::string& path,
                                   std::map<std::string, std::string> files) {
  std::map<std::string, std::string> pages;
  for (const auto& [query, file] : files)
    pages[query] = ReadScraperFixture(file);
  server_.Route(path, [pages](const ovtest::TestHttpServer::Request& request) {
    auto it = pages.find(request.query);
    if (it == pages.end())
      return Response::Status(404, "no such page");
    return Response::Text(it->second, "text/html; charset=utf-8");
  });
}

// Compares the query as the server received it, so the order and the escaping of its parameters
// matter.
size_t SiteScraperTest::RequestsFor(const std::string& path, const std::string& query) const {
  size_t count = 0;
  for (const auto& request : server_.RequestsFor(path))
    count += request.query == query;
  return count;
}

// Gives one host for each request, repeats included. The header still names the site although the
// connection went to the local server.
std::vector<std::string> SiteScraperTest::HostsAsked(const std::string& path) const {
  std::vector<std::string> hosts;
  for (const auto& request : server_.RequestsFor(path))
    hosts.push_back(request.Header("Host"));
  return hosts;
}

// The result is null if no feed can be made for the URL. The watcher is connected before any range
// is requested, so it counts from the first change.
ContentFeedPtr SiteScraperTest::OpenFeed(const std::u16string& url, uint32_t type) {
  ovtest::RunOnAppThread([&] {
    feed_ = ContentFeed::Create(url, type);
    if (feed_)
      feed_->feedChanged.connect(&watcher_, &ovtest::FeedWatcher::OnChanged);
  });
  return feed_;
}

PageResult SiteScraperTest::ParseFixture(uint32_t type,
                                         const std::string& file,
                                         const std::u16string& page_url) {
  return ParseMarkup(type, ReadScraperFixture(file), page_url);
}

// Needs no request: a feed is made only to run its ParsePage on the given document.
PageResult SiteScraperTest::ParseMarkup(uint32_t type,
                                        const std::string& markup,
                                        const std::u16string& page_url) {
  DomDocumentPtr document =
      ParseDocumentBytes(std::vector<uint8_t>(markup.begin(), markup.end()), true);
  EXPECT_TRUE(document);
  PageResult page;
  ovtest::RunOnAppThread([&] {
    ContentFeedPtr feed = ContentFeed::Create(page_url, type);
    auto* paged = dynamic_cast<RelativePagingContentFeed*>(feed.get());
    ASSERT_TRUE(paged);
    page = paged->ParsePage(document, page_url);
    // The feed is local to this task, so the items' link back to it is checked here, while it is
    // surely alive.
    for (const ContentItemPtr& item : page.items)
      EXPECT_EQ(item->GetFeed(), feed);
  });
  return page;
}

void SiteScraperTest::Request(IndexRange range) {
  ovtest::RunOnAppThread([&] { feed_->RequestRange(range); });
}

// The order matters: the clock makes timers due, the timer thread then runs them, and the flush at
// the end waits for work they may have queued.
void SiteScraperTest::Advance(int millis) {
  clock_.AdvanceMillis(millis);
  ovp::WaitForTimerThreadIdle();
  ovtest::FlushQueue(ThreadQueueIE::Instance());
}

// Gives false if the changes do not come in time. The empty task waits its turn on the app thread,
// so the task that raised the signal has finished before this returns true.
bool SiteScraperTest::WaitForChanges(int count) {
  if (!watcher_.WaitFor(count))
    return false;
  // The signal comes before the page's pause is set up.
  ovtest::RunOnAppThread([] {});
  return true;
}

// Changes are counted from the opening of the feed, so page n waits for n changes and the walk has
// to start on a newly opened feed. For three pages the loop moves the clock twice, between the
// pages.
void SiteScraperTest::WalkPages(int pages) {
  Request({0, 1000});
  for (int page = 1; page <= pages; ++page) {
    ASSERT_TRUE(WaitForChanges(page)) << "page " << page;
    if (page < pages)
      Advance(500);
  }
  // The walk has ended: the pause after the last page asks for nothing.
  size_t requests = server_.Requests().size();
  Advance(500);
  Advance(500);
  EXPECT_FALSE(State().pausing);
  EXPECT_EQ(server_.Requests().size(), requests);
  EXPECT_EQ(watcher_.count(), pages);
}

// Takes all the values in one task on the app thread, so they belong to the same moment. A feed
// without paging leaves the two flags at their defaults.
SiteScraperTest::FeedState SiteScraperTest::State() {
  FeedState state;
  ovtest::RunOnAppThread([&] {
    state.loaded = feed_->loadedRange;
    state.bounds = feed_->bounds;
    state.items = feed_->GetItems();
    if (auto* paged = dynamic_cast<RelativePagingContentFeed*>(feed_.get())) {
      state.loading = paged->IsLoading();
      state.pausing = paged->IsPausing();
    }
  });
  return state;
}

// The old page is released before the live page it wraps is replaced. The fixture owns the result,
// which holds until the next Visit and is null if the markup gives no live page.
WebPage* SiteScraperTest::Visit(const std::string& file, const std::u16string& url) {
  std::string markup = ReadScraperFixture(file);
  ovtest::RunOnAppThread([&] {
    page_.reset();
    live_ = ovp::Page::FromMarkup(markup, WideToUtf8String(url));
    ASSERT_TRUE(live_);
    page_ = std::make_unique<WebPage>(
        url, &delegate_, std::make_shared<DomDocumentIE>(live_->document_object(), nullptr));
  });
  return page_.get();
}

// Call it on the app thread after a Visit, as it reads the current page's document.
PageElementInfo SiteScraperTest::Element(const char16_t* id) {
  DomNodePtr node = page_->document->GetElementById(id);
  EXPECT_TRUE(node) << WideToUtf8String(id);
  return PageElementInfo(node, page_->url);
}

// Whether the element is offered and whether a feed can be made are checked apart, so a case may
// expect the first without the second. A case with an empty feed text expects creation to fail and
// ends there.
void SiteScraperTest::ExpectElementFeed(WebPageHandler& handler,
                                        uint32_t feed_type,
                                        const ElementCase& c) {
  ovtest::RunOnAppThread([&] {
    SCOPED_TRACE(WideToUtf8String(page_->url) + " " + WideToUtf8String(c.id));
    PageElementInfo element = Element(c.id);
    EXPECT_EQ(handler.CanHandle(page_.get(), element), c.offered);
    ContentFeedPtr feed;
    ContentItemPtr item;
    bool made = handler.CreateFeedForElement(page_.get(), element, feed, item);
    ASSERT_EQ(made, *c.feed != 0);
    if (!made)
      return;
    EXPECT_EQ(WideToUtf8String(feed->GetUrl()), c.feed);
    EXPECT_EQ(feed->type, feed_type);
    // A missing item compares as an empty guid, so a case that expects no item leaves its text
    // empty.
    EXPECT_EQ(item ? WideToUtf8String(item->guid) : "", c.item);
  });
}

// The second pageLoaded must not tell the delegate again. With 2 calls before, a launchable page
// gives 3 after the first load and still 3 after the second; any other page stays at 2.
void SiteScraperTest::ExpectLaunchable(WebPageHandler& handler,
                                       const std::string& file,
                                       const LaunchCase& c) {
  WebPage* page = Visit(file, c.url);
  ovtest::RunOnAppThread([&] {
    SCOPED_TRACE(WideToUtf8String(c.url));
    int told = delegate_.calls;
    handler.pageLoaded(page);
    EXPECT_EQ(page->launchable, c.launchable);
    EXPECT_EQ(delegate_.calls, told + (c.launchable ? 1 : 0));
    handler.pageLoaded(page);
    EXPECT_EQ(delegate_.calls, told + (c.launchable ? 1 : 0));
  });
}

}  // namespace lumetra
