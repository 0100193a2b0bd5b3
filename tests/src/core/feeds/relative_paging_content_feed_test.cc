/*
 * Drives an RSS feed that walks along next and previous page links, served by a loopback HTTP
 * server and timed by a manual clock. A typical test routes some pages, makes the feed, requests
 * an index range, waits for the change signal and then advances the clock past the pause that
 * separates two page loads. The feed lives on the thread queue, so the tests reach it through
 * blocking posts and check copies of its state. Loads themselves run in real time, so their
 * arrival is awaited by signal. A gated feed can hold a page read half way, which lets a cancel
 * land in the middle of it.
 */
#include "src/core/feeds/relative_paging_content_feed.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/mm_timer.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/rss_content_feed.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/manual_clock.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/feed_watcher.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;
using Response = TestHttpServer::Response;

// Only a guard against a hung load; nothing here waits for time to pass.
constexpr auto kGuard = std::chrono::seconds(60);

// The caller is blocked while fn runs, so fn may use the caller's locals by reference without a
// lock. A failed ASSERT here leaves only this helper; the calling test goes on.
void OnAppThread(const std::function<void()>& fn) {
  std::promise<void> done;
  ThreadQueueIE::Instance()->Post([&] {
    // The promise is set after fn has returned, so the waiting caller sees everything fn wrote.
    fn();
    done.set_value();
  });
  ASSERT_EQ(done.get_future().wait_for(kGuard), std::future_status::ready);
}

// A feed page of |count| items named "<name>-<i>", with optional paging
// links (relative to the page).
std::string Page(const std::string& name,
                 int count,
                 const std::string& next = "",
                 const std::string& previous = "",
                 const std::string& extra = "") {
  // The arguments go in unescaped, so they have to be valid XML text or attribute values already.
  // |extra| lands among the channel's children, before the items.
  std::string xml =
      "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\""
      " xmlns:atom=\"http://www.w3.org/2005/Atom\"><channel><title>" +
      name + "</title>" + extra;
  // An empty string leaves the link out altogether; the feed then closes its bounds on that side.
  if (!next.empty())
    xml += "<atom:link rel=\"next\" href=\"" + next + "\"/>";
  if (!previous.empty())
    xml += "<atom:link rel=\"previous\" href=\"" + previous + "\"/>";
  // Page("one", 2) gives the guids one-0 and one-1, which Guids("one", 2) lists. The thumbnail is
  // needed: without media or a style sheet the reader would drop the item.
  for (int i = 0; i < count; ++i) {
    std::string id = name + "-" + std::to_string(i);
    xml += "<item><title>" + id + "</title><guid>" + id +
           "</guid><media:thumbnail url=\"http://img.example/" + id + ".jpg\"/></item>";
  }
  return xml + "</channel></rss>";
}

Response Feed(const std::string& xml) {
  return Response::Text(xml, "application/rss+xml");
}

using Watcher = ovtest::FeedWatcher;

// An RSS feed whose page reads can be held on the parse thread: the read of
// page n (0-based) waits for gates[n] when the test set one.
class GatedFeed : public RssContentFeed {
 public:
  explicit GatedFeed(const std::u16string& url) : RssContentFeed(url) {
    // A promise hands out its future only once, so the shared copies are taken up front.
    for (int i = 0; i < kGates; ++i)
      gates.push_back(opened[i].get_future().share());
  }
  // Counts the read, reports that it has begun, waits if it is held and then does the real read.
  // The number is the order of reads, not the page in the address: in the cancel tests page 2 is
  // read twice, as n = 1 and as n = 2.
  PageResult ParsePage(const DomDocumentPtr& document, const std::u16string& page_url) override {
    int n = reads++;
    // The range check has to come first; reads from the fifth on have no gate and are never held.
    if (n < kGates && held[n]) {
      // A promise can be set only once. That holds here because each read takes a new n.
      entered[n].set_value();
      // EXPECT and not ASSERT, as ASSERT cannot be used in a function that returns a value. After
      // a timeout the read goes on and the test fails.
      EXPECT_EQ(gates[n].wait_for(kGuard), std::future_status::ready) << "page " << n << " held";
    }
    return RssContentFeed::ParsePage(document, page_url);
  }

  static constexpr int kGates = 4;
  std::atomic<int> reads{0};
  // Plain flags without a lock: the tests set them before the request that leads to the reads.
  bool held[kGates] = {};
  // The two promises run in opposite directions: the test sets |opened| to let a read go, the read
  // sets |entered| to say it is being held.
  std::promise<void> opened[kGates];
  std::promise<void> entered[kGates];
  std::vector<std::shared_future<void>> gates;
};

// A copy of the feed's state, taken in one task so that its fields belong together. The ranges are
// half-open: 20 items from the start are {0, 20}, and pages before the first one push the
// beginning below zero.
struct FeedState {
  IndexRange loaded;
  IndexRange bounds;
  IndexRange pending;
  std::vector<std::u16string> guids;
  std::u16string title;
  bool loading = false;
  bool pausing = false;
};

// Holds one feed at a time. The watcher outlives each feed and counts over the whole test, so
// tests that make several feeds note the count before each one.
class PagedFeed : public ::testing::Test {
 protected:
  // The feed is cancelled, disconnected and released on its own thread while the members it may
  // still use exist. The null check covers tests that have already dropped their feed.
  ~PagedFeed() override {
    OnAppThread([this] {
      if (feed_) {
        feed_->CancelLoading();
        feed_->feedChanged.disconnect(&watcher_);
      }
      feed_.reset();
    });
    // Tasks posted earlier run now, before the watcher, the server and the clock are destroyed.
    ovtest::FlushQueue(ThreadQueueIE::Instance());
  }

  void MakeFeed(const std::string& path) { MakeFeedFor(Utf8ToWideString(server_.Url(path))); }

  // Replaces feed_ without disconnecting the old feed, so a test that calls this again has to drop
  // the old one itself. The watcher is connected last and counts no signal from Initialize().
  template <typename Feed = RssContentFeed>
  void MakeFeedFor(const std::u16string& url) {
    OnAppThread([&] {
      feed_ = std::make_shared<Feed>(url);
      feed_->Initialize();
      feed_->feedChanged.connect(&watcher_, &Watcher::OnChanged);
    });
  }

  // Returns once the request has been made, not once the page is there; WaitForChanges() does that
  // part.
  void Request(IndexRange range) {
    OnAppThread([&] { feed_->RequestRange(range); });
  }

  // Lets |millis| of the pause pass and runs what the timer posted.
  void Advance(int millis) {
    // The order matters: the clock makes the timer due, the timer thread then posts its work, and
    // only after that can the flush run it.
    clock_.AdvanceMillis(millis);
    ovp::WaitForTimerThreadIdle();
    ovtest::FlushQueue(ThreadQueueIE::Instance());
  }

  FeedState State() {
    FeedState s;
    OnAppThread([&] {
      s.loaded = feed_->loadedRange;
      s.bounds = feed_->bounds;
      s.pending = feed_->pendingRange;
      for (const ContentItemPtr& item : feed_->GetItems())
        s.guids.push_back(item->guid);
      s.title = feed_->title;
      s.loading = feed_->IsLoading();
      s.pausing = feed_->IsPausing();
    });
    return s;
  }

  // The signal comes before the page's pause is set up; the sync after it
  // lets the whole page step finish first.
  bool WaitForChanges(int count) {
    // |count| is the total since the fixture was made, not the number of further signals: after
    // the first page a test waits for 2, not for 1.
    if (!watcher_.WaitFor(count))
      return false;
    OnAppThread([] {});
    return true;
  }

  // Counts what the server was asked for, which shows that a page was not fetched early, twice or
  // at all.
  size_t Requests(const std::string& path) { return server_.RequestsFor(path).size(); }

  ovtest::ManualClock clock_;
  TestHttpServer server_;
  Watcher watcher_;
  std::shared_ptr<RssContentFeed> feed_;
};

std::vector<std::u16string> Guids(const std::string& name, int count) {
  std::vector<std::u16string> guids;
  for (int i = 0; i < count; ++i)
    guids.push_back(Utf8ToWideString(name + "-" + std::to_string(i)));
  return guids;
}

std::vector<std::u16string> Join(std::vector<std::u16string> a,
                                 const std::vector<std::u16string>& b) {
  // |a| is a copy of its own, so the caller's list stays as it was.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Follows one walk over three pages of 20 items. {0, 30} needs two of them, since 20 < 30 <= 40;
// {30, 55} then needs the third.
TEST_F(PagedFeed, PagesLoadOnePauseApartWhileTheRangeNeedsThem) {
  server_.Route("/feed/1.xml",
                Feed(Page("one", 20, "2.xml", "",
                          "<logo url=\"/icon.png\"/>"
                          "<atom:link rel=\"stylesheet\" href=\"/detail.xsl\"/>")));
  server_.Route("/feed/2.xml", Feed(Page("two", 20, "3.xml")));
  // Its next link is the page itself, apart from case and fragment.
  server_.Route("/feed/3.xml", Feed(Page("three", 20, "3.XML#more")));
  MakeFeed("/feed/1.xml");

  // The first page at once: it comes without the clock moving on. (Whether
  // it is still loading when asked depends on how fast the loopback answers.)
  Request({0, 30});
  ASSERT_TRUE(WaitForChanges(1));
  FeedState s = State();
  EXPECT_EQ(s.loaded, (IndexRange{0, 20}));
  // INT32_MAX stands for an end not yet known, as the page has a next link. The start is closed at
  // 0 because it has no previous link.
  EXPECT_EQ(s.bounds, (IndexRange{0, INT32_MAX}));
  EXPECT_EQ(s.guids, Guids("one", 20));
  EXPECT_EQ(s.title, u"one");
  EXPECT_TRUE(s.pausing);
  EXPECT_FALSE(s.loading);
  OnAppThread([&] {
    std::u16string icon;
    feed_->GetPropertyGroup()->Get(kNavBarIconKey, icon);
    EXPECT_EQ(WideToUtf8String(icon), server_.Url("/icon.png"));
    EXPECT_EQ(WideToUtf8String(feed_->feedItem->stylesheetUrl), server_.Url("/detail.xsl"));
  });

  // One millisecond short of the 500 ms pause; the next step of 1 ms must be what sets the load
  // off.
  Advance(499);
  EXPECT_FALSE(State().loading);
  EXPECT_EQ(Requests("/feed/2.xml"), 0u);
  // Half a second after the page the pause ends: the next page comes
  // without the clock moving on.
  Advance(1);
  ASSERT_TRUE(WaitForChanges(2));
  s = State();
  EXPECT_EQ(s.loaded, (IndexRange{0, 40}));
  EXPECT_EQ(s.guids, Join(Guids("one", 20), Guids("two", 20)));
  // The title follows the page applied last.
  EXPECT_EQ(s.title, u"two");

  // [0, 30) is covered: the pause ends without a load.
  Advance(500);
  s = State();
  EXPECT_FALSE(s.loading);
  EXPECT_FALSE(s.pausing);
  EXPECT_EQ(Requests("/feed/3.xml"), 0u);

  // A range past the loaded items starts the walk again after a pause.
  Request({30, 55});
  EXPECT_TRUE(State().pausing);
  Advance(500);
  ASSERT_TRUE(WaitForChanges(3));
  s = State();
  EXPECT_EQ(s.loaded, (IndexRange{0, 60}));
  EXPECT_EQ(s.bounds, (IndexRange{0, 60}));  // the self-link closed the end

  // The pause after page three ends first. {0, 100} then asks for more than the closed end of 60,
  // and neither a load nor a signal may follow.
  Advance(500);
  Request({0, 100});
  Advance(1000);
  EXPECT_FALSE(State().loading);
  EXPECT_EQ(watcher_.count(), 3);
  EXPECT_EQ(Requests("/feed/1.xml"), 1u);
  EXPECT_EQ(Requests("/feed/2.xml"), 1u);
  EXPECT_EQ(Requests("/feed/3.xml"), 1u);
}

// An HTTP error, a broken document, a document of another kind and a feed without items all end
// the same way: empty, closed bounds and one signal. Only the last one still gives its title.
TEST_F(PagedFeed, AFirstPageThatGivesNothingEndsTheFeedWithOneSignal) {
  server_.Route("/missing.xml", Response::Status(404, "<rss><channel/></rss>"));
  // The first 300 characters hold one whole item and the start of the second. Even the whole item
  // is not kept.
  server_.Route("/truncated.xml", Feed(Page("cut", 3, "2.xml").substr(0, 300)));
  server_.Route("/opml.xml", Feed("<opml version=\"1.0\"><body/></opml>"));
  server_.Route("/empty.xml", Feed(Page("Nothing here", 0, "2.xml")));
  server_.Route("/2.xml", Feed(Page("two", 5)));
  struct Case {
    const char* path;
    std::u16string title;
  } cases[] = {{"/missing.xml", u""},
               {"/truncated.xml", u""},
               {"/opml.xml", u""},
               {"/empty.xml", u"Nothing here"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MakeFeed(c.path);
    int before = watcher_.count();
    Request({0, 50});
    ASSERT_TRUE(WaitForChanges(before + 1));
    Advance(2000);
    // Bounds of {0, 0} leave nothing to ask for, so these requests reach neither the server nor
    // the watcher.
    Request({0, 50});
    Request({10, 20});
    Advance(2000);
    FeedState s = State();
    EXPECT_EQ(s.loaded, (IndexRange{0, 0}));
    EXPECT_EQ(s.bounds, (IndexRange{0, 0}));
    EXPECT_TRUE(s.guids.empty());
    EXPECT_EQ(s.title, c.title);
    EXPECT_FALSE(s.pausing);
    EXPECT_EQ(watcher_.count(), before + 1);
    EXPECT_EQ(Requests(c.path), 1u);
    // Each round drops its own feed, so the next round's signal count is not mixed with this
    // one's.
    OnAppThread([&] {
      feed_->CancelLoading();
      feed_->feedChanged.disconnect(&watcher_);
      feed_.reset();
    });
  }
  // The empty page named a next page, but a first page without items ends the walk before its link
  // is followed.
  EXPECT_EQ(Requests("/2.xml"), 0u);
}

TEST_F(PagedFeed, CancelDuringThePauseStopsTheWalk) {
  server_.Route("/1.xml", Feed(Page("one", 20, "2.xml")));
  server_.Route("/2.xml", Feed(Page("two", 20)));
  MakeFeed("/1.xml");
  Request({0, 50});
  ASSERT_TRUE(WaitForChanges(1));
  EXPECT_TRUE(State().pausing);

  OnAppThread([&] { feed_->CancelLoading(); });
  FeedState s = State();
  EXPECT_FALSE(s.pausing);
  // Cancelling takes the wanted range back to what is loaded, so the timer finds nothing left to
  // do.
  EXPECT_EQ(s.pending, s.loaded);
  Advance(2000);
  EXPECT_FALSE(State().loading);
  EXPECT_EQ(Requests("/2.xml"), 0u);

  // Asking again starts after a fresh pause.
  Request({0, 50});
  Advance(499);
  EXPECT_FALSE(State().loading);
  Advance(1);
  ASSERT_TRUE(WaitForChanges(2));
  EXPECT_EQ(State().loaded, (IndexRange{0, 40}));
  EXPECT_EQ(Requests("/2.xml"), 1u);
}

TEST_F(PagedFeed, ADroppedLoadReleasedLateLeavesTheNextLoadRunning) {
  // The delay keeps the second load in flight while its state is checked; a quick answer could end
  // it for the right reason and hide the wrong one.
  Response slow = Feed(Page("one", 20));
  slow.delay_ms = 1500;
  server_.Route("/1.xml", slow);
  MakeFeed("/1.xml");
  // All three calls share one task, so anything the cancel posts to this queue can run only after
  // the second load has begun.
  OnAppThread([&] {
    feed_->RequestRange({0, 20});
    // The first load is dropped; its release comes after the next one began.
    feed_->CancelLoading();
    feed_->LoadNextPage();
  });
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  EXPECT_TRUE(State().loading) << "the dropped load's release ended the running one";
  ASSERT_TRUE(WaitForChanges(1));
  EXPECT_EQ(State().loaded, (IndexRange{0, 20}));
}

// Items put in front take negative indexes, so mid-0 keeps index 0 while GetItems() starts with
// before-0.
TEST_F(PagedFeed, PreviousPagesGoBeforeTheLoadedItemsInPageOrder) {
  server_.Route("/mid.xml", Feed(Page("mid", 20, "after.xml", "before.xml")));
  server_.Route("/after.xml", Feed(Page("after", 10)));
  server_.Route("/before.xml", Feed(Page("before", 5)));
  MakeFeed("/mid.xml");
  Request({0, 10});
  ASSERT_TRUE(WaitForChanges(1));
  EXPECT_EQ(State().bounds, (IndexRange{INT32_MIN, INT32_MAX}));

  // Ten wanted on either side: forward first.
  Request({-10, 30});
  Advance(500);
  ASSERT_TRUE(WaitForChanges(2));
  FeedState s = State();
  EXPECT_EQ(Requests("/before.xml"), 0u);
  EXPECT_EQ(s.loaded, (IndexRange{0, 30}));
  EXPECT_EQ(s.bounds, (IndexRange{INT32_MIN, 30}));

  Advance(500);
  ASSERT_TRUE(WaitForChanges(3));
  s = State();
  EXPECT_EQ(s.loaded, (IndexRange{-5, 30}));
  // -10 was asked for, but the page before has only five items and no previous link, so the start
  // closes at -5.
  EXPECT_EQ(s.bounds, (IndexRange{-5, 30}));
  EXPECT_EQ(s.guids, Join(Join(Guids("before", 5), Guids("mid", 20)), Guids("after", 10)));
}

// The address of page one has no route on purpose: the document is handed over, and the request
// count shows it was never fetched.
TEST_F(PagedFeed, ADocumentInHandIsTheFirstPageWithoutSignal) {
  server_.Route("/2.xml", Feed(Page("two", 4)));
  MakeFeed("/1.xml");
  OnAppThread([&] {
    std::string xml = Page("one", 3, "2.xml");
    DomDocumentPtr document =
        ParseDocumentBytes(std::vector<uint8_t>(xml.begin(), xml.end()), false);
    feed_->LoadFromDocument(document, Utf8ToWideString(server_.Url("/1.xml")));
    // A null document changes nothing, neither the items nor the next link, as the later load
    // shows.
    feed_->LoadFromDocument(nullptr, u"http://ignored.example/");
  });
  FeedState s = State();
  EXPECT_EQ(s.loaded, (IndexRange{0, 3}));
  EXPECT_EQ(s.guids, Guids("one", 3));
  EXPECT_FALSE(s.pausing);
  EXPECT_EQ(watcher_.count(), 0);

  // The first request past it loads the next page at once, without the
  // clock moving on.
  Request({0, 5});
  ASSERT_TRUE(WaitForChanges(1));
  EXPECT_EQ(State().loaded, (IndexRange{0, 7}));
  EXPECT_EQ(Requests("/1.xml"), 0u);
}

TEST_F(PagedFeed, APageReadThatWasCancelledIsNeverApplied) {
  server_.Route("/1.xml", Feed(Page("one", 20, "2.xml")));
  // The first answer for page 2 is the one whose read gets cancelled.
  auto answers = std::make_shared<std::atomic<int>>(0);
  server_.Route("/2.xml", [answers](const TestHttpServer::Request&) {
    return Feed(Page(answers->fetch_add(1) == 0 ? "stale" : "two", 20, "3.xml"));
  });
  server_.Route("/3.xml", Feed(Page("three", 20)));
  MakeFeedFor<GatedFeed>(Utf8ToWideString(server_.Url("/1.xml")));
  auto* gated = static_cast<GatedFeed*>(feed_.get());
  // Read 0 is page one and passes freely. Read 1 is the page 2 to be cancelled, read 2 its second
  // fetch.
  OnAppThread([&] { gated->held[1] = gated->held[2] = true; });
  Request({0, 100});
  ASSERT_TRUE(WaitForChanges(1));

  // Page 2's read is held while the walk is cancelled and asked again.
  Advance(500);
  // Waiting until the read has begun makes the cancel hit a running read and not a load still on
  // its way.
  ASSERT_EQ(gated->entered[1].get_future().wait_for(kGuard), std::future_status::ready);
  OnAppThread([&] { feed_->CancelLoading(); });
  Request({0, 100});
  Advance(500);
  EXPECT_TRUE(State().loading);

  // The cancelled read ends (page reads take turns) while the new one is
  // held; its page is dropped and the new load carries on.
  gated->opened[1].set_value();
  ASSERT_EQ(gated->entered[2].get_future().wait_for(kGuard), std::future_status::ready);
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  EXPECT_TRUE(State().loading);
  // Still only the signal of page one: the dropped page gave none.
  EXPECT_EQ(watcher_.count(), 1);

  gated->opened[2].set_value();
  ASSERT_TRUE(WaitForChanges(2));
  EXPECT_EQ(State().loaded, (IndexRange{0, 40}));
  Advance(500);
  ASSERT_TRUE(WaitForChanges(3));
  FeedState s = State();
  EXPECT_EQ(s.loaded, (IndexRange{0, 60}));
  EXPECT_EQ(s.bounds, (IndexRange{0, 60}));
  EXPECT_EQ(s.guids, Join(Join(Guids("one", 20), Guids("two", 20)), Guids("three", 20)));
  EXPECT_EQ(Requests("/2.xml"), 2u);
}

TEST_F(PagedFeed, ACancelledReadsStylesheetNeverReachesTheFeedItem) {
  auto with_sheet = [&](const std::string& name) {
    return "<atom:link rel=\"stylesheet\" href=\"" + name + ".xsl\"/>";
  };
  server_.Route("/1.xml", Feed(Page("one", 20, "2.xml", "", with_sheet("one"))));
  // Page 2 is first read with a sheet of its own, then cancelled; its second
  // answer is no feed at all.
  auto answers = std::make_shared<std::atomic<int>>(0);
  server_.Route("/2.xml", [answers, with_sheet](const TestHttpServer::Request&) {
    if (answers->fetch_add(1) == 0)
      return Feed(Page("stale", 20, "", "", with_sheet("stale")));
    // With no readable answer after page one, a changed style sheet could only come from the
    // cancelled read.
    return Feed("<?xml version=\"1.0\"?><opml/>");
  });
  MakeFeedFor<GatedFeed>(Utf8ToWideString(server_.Url("/1.xml")));
  auto* gated = static_cast<GatedFeed*>(feed_.get());
  OnAppThread([&] { gated->held[1] = gated->held[2] = true; });
  Request({0, 100});
  ASSERT_TRUE(WaitForChanges(1));
  auto sheet_now = [&] {
    std::u16string url;
    OnAppThread([&] { url = feed_->feedItem->stylesheetUrl; });
    return url;
  };
  const std::u16string first = Utf8ToWideString(server_.Url("/one.xsl"));
  EXPECT_EQ(sheet_now(), first);

  Advance(500);
  ASSERT_EQ(gated->entered[1].get_future().wait_for(kGuard), std::future_status::ready);
  OnAppThread([&] { feed_->CancelLoading(); });
  Request({0, 100});
  Advance(500);
  // The cancelled read finishes (reads take turns) before the second one.
  gated->opened[1].set_value();
  ASSERT_EQ(gated->entered[2].get_future().wait_for(kGuard), std::future_status::ready);
  gated->opened[2].set_value();
  ASSERT_TRUE(WaitForChanges(2));
  EXPECT_EQ(State().loaded, (IndexRange{0, 20}));
  EXPECT_EQ(sheet_now(), first);
}

// A next link to a local file or a script counts as no link: the end closes at 20 and no second
// signal comes.
TEST_F(PagedFeed, LinksAWebPageMayNotFollowEndTheWalk) {
  struct Case {
    const char* name;
    std::string next;
  } cases[] = {{"a local file", "file:///etc/hostname"},
               {"script", "javascript:void(0)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Route("/1.xml", Feed(Page("one", 20, c.next)));
    MakeFeed("/1.xml");
    int before = watcher_.count();
    Request({0, 50});
    ASSERT_TRUE(WaitForChanges(before + 1));
    Advance(1000);
    FeedState s = State();
    EXPECT_EQ(s.loaded, (IndexRange{0, 20}));
    EXPECT_EQ(s.bounds, (IndexRange{0, 20}));
    EXPECT_FALSE(s.loading);
    EXPECT_FALSE(s.pausing);
    EXPECT_EQ(watcher_.count(), before + 1);
    OnAppThread([&] {
      feed_->feedChanged.disconnect(&watcher_);
      feed_.reset();
    });
  }
}

TEST_F(PagedFeed, AFeedUrlThatCannotBeFetchedFailsAtOnce) {
  MakeFeedFor(u"ftp://127.0.0.1/feed.xml");
  Request({0, 50});
  // No wait is needed: the failure is signalled before RequestRange() returns.
  EXPECT_EQ(watcher_.count(), 1);
  FeedState s = State();
  EXPECT_EQ(s.bounds, (IndexRange{0, 0}));
  EXPECT_FALSE(s.loading);
  Request({0, 50});
  Advance(1000);
  EXPECT_EQ(watcher_.count(), 1);
}

}  // namespace
}  // namespace lumetra
