/*
 * Checks how the feed controller opens feeds, moves the selection, keeps its history, reads and
 * writes location fragments and files its changes in the statistics log. Most tests build feeds
 * with Feed() or open an address and add items with Fill(), then emit feedChanged where the
 * controller must learn of the new items. Results are read from the current feed and selected
 * item, the events it announces, the requests it makes of the side menu, and the HUD. An item
 * asked for before its feed has loaded waits in pending_item_id until an update brings it. One
 * test loads from a local HTTP server instead.
 */
#include "src/core/views/feed_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "src/core/app/file_utils.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url_coding.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/open_search_provider.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/sidebar/layout_manager.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/sidebar/sidebar_menu.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/image_files.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using ovtest::WallView;
using Request = SidebarMenuController::Request;

// Loopback addresses that tell the feeds apart. The tests using them put the items in by hand and
// do not wait for a reply.
constexpr char16_t kA[] = u"http://127.0.0.1:9/a.xml";
constexpr char16_t kB[] = u"http://127.0.0.1:9/b.xml";
constexpr char16_t kC[] = u"http://127.0.0.1:9/c.xml";

// Records what the controller announces, in order.
class EventRecorder : public has_slots {
 public:
  // Connects on construction, so where a test declares its recorder decides which events it sees:
  // feeds set before that line leave no trace in the list.
  explicit EventRecorder(FeedController* feeds) { feeds->changed.connect(this, &EventRecorder::on); }
  void on(FeedController* /*feeds*/, FeedController::FeedEvent event) { events.push_back(event); }
  std::vector<int> events;
};

// Adds items with these guids (an "ad" prefix makes an ad item) and closes
// the feed's ranges around them.
void Fill(const ContentFeedPtr& feed, std::initializer_list<const char16_t*> guids) {
  for (const char16_t* guid : guids) {
    auto item = std::make_shared<ContentItem>(feed);
    item->guid = guid;
    // The guid doubles as the title, which lets a test find an item and predict its title from one
    // string.
    item->title = guid;
    item->sourceUrl = feed->GetUrl();
    item->advertisement = StartsWith(guid, u"ad") ? 1 : 0;
    feed->AddItem(feed->GetUrl(), item, true);
  }
  // Counts all the feed's items, including any that were there before. Equal ranges mark the feed
  // as fully loaded: five guids give 0 to 5, and an empty list gives 0 to 0, a loaded feed with
  // nothing in it. Nothing is announced here, so a feed already on show needs its feedChanged
  // signal afterwards.
  const int32_t count = static_cast<int32_t>(feed->GetItems().size());
  feed->loadedRange = feed->bounds = IndexRange{0, count};
}

// An RSS feed at |url| holding these items, made as the history makes it.
ContentFeedPtr Feed(const std::u16string& url, std::initializer_list<const char16_t*> guids) {
  ContentFeedPtr feed = ContentFeed::Create(url, ContentSources::kRss);
  Fill(feed, guids);
  return feed;
}

class FeedControllerTest : public WallView {
 protected:
  FeedController* feeds() const { return ui->GetFeedController(); }
  // An empty string stands for no current feed, so tests can compare addresses without checking
  // for null. SelectedGuid() treats a missing selection in the same way.
  std::u16string CurrentUrl() const {
    return feeds()->GetCurrentFeed() ? feeds()->GetCurrentFeed()->GetUrl() : u"";
  }
  std::u16string SelectedGuid() const {
    return feeds()->GetSelectedItem() ? feeds()->GetSelectedItem()->guid : u"";
  }
  // The modes the log filed with its start-feed events.
  std::vector<int> StartModes() const {
    std::vector<int> modes;
    for (const StatsLog::Event& e : ui->GetStatsLog()->events())
      if (e.kind == StatsLog::kStartFeed)
        modes.push_back(e.mode);
    return modes;
  }
  // Requests pile up over a test until it clears them. An empty list therefore means that no step
  // so far has turned to the side menu.
  const std::vector<Request>& MenuRequests() const {
    return ui->GetSidebarMenuController()->requests;
  }
  UpperNavLayer& UpperNav() const { return ui->GetHudLayer()->upperNav; }
};

// Announcing changes.

TEST_F(FeedControllerTest, EventsComeInTheOrderOfTheChange) {
  Open();
  OnApp([&] {
    EventRecorder recorder(feeds());
    ContentFeedPtr first = Feed(kA, {u"a", u"b"});
    feeds()->SetFeed(first);
    feeds()->SelectItemById(u"b");
    EXPECT_EQ(recorder.events, (std::vector<int>{FeedController::kFeedChanged,
                                                 FeedController::kSelectionChanged}));

    // A new feed clears the selection first, then is announced; an item
    // asked for before it loads is selected after the update that brings it.
    recorder.events.clear();
    // Created without items or closed ranges, unlike the feeds from Feed(), so the item asked for
    // next cannot be found yet and its id has to wait.
    ContentFeedPtr second = ContentFeed::CreateEmpty();
    second->SetUrl(kB);
    feeds()->SetFeed(second);
    feeds()->SelectItemById(u"late");
    EXPECT_EQ(feeds()->pending_item_id, u"late");
    Fill(second, {u"x", u"late"});
    // Emits the feed's own signal, as Fill() announces nothing. The controller passes the update
    // on first and selects the waiting item after it, so listeners know the new items before the
    // selection names one of them.
    second->feedChanged(second);
    EXPECT_EQ(recorder.events,
              (std::vector<int>{FeedController::kSelectionChanged, FeedController::kFeedChanged,
                                FeedController::kFeedUpdated, FeedController::kSelectionChanged}));
    EXPECT_EQ(SelectedGuid(), u"late");
    EXPECT_TRUE(feeds()->pending_item_id.empty());

    // The old feed's notices no longer reach the controller.
    recorder.events.clear();
    // The first feed is still alive through the local pointer, so silence here shows that the
    // controller disconnected from it when the feed was replaced.
    first->feedChanged(first);
    EXPECT_TRUE(recorder.events.empty());
  });
}

TEST_F(FeedControllerTest, TheSameFeedOrAHiddenWindowChangesNothing) {
  Open();
  OnApp([&] {
    ContentFeedPtr feed = Feed(kA, {u"a"});
    feeds()->SetFeed(feed);
    EventRecorder recorder(feeds());
    // Setting the feed that is already current must leave the log as it is too, or the statistics
    // would count a second start for it.
    const size_t logged = ui->GetStatsLog()->events().size();
    feeds()->SetFeed(feed);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(ui->GetStatsLog()->events().size(), logged);

    // While the window is hidden, clearing, setting a feed and opening a fragment all leave the
    // first feed in place. The Home fragment would otherwise ask for the channels, so the empty
    // request list shows that it was not acted on.
    ui->GetWindow()->Hide();
    feeds()->ClearFeed();
    feeds()->SetFeed(Feed(kB, {u"b"}));
    feeds()->SetFeedFromEmbedFragment(u"&f=Home");
    EXPECT_EQ(feeds()->GetCurrentFeed(), feed);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(MenuRequests().empty());
    // Shown again before the block ends, so the test does not leave its window hidden.
    ui->GetWindow()->Show();
  });
}

// Moving the selection.

TEST_F(FeedControllerTest, NextAndPreviousStepOverAdsAndWrapToTheFirstItem) {
  Open();
  struct Case {
    const char* name;
    std::u16string from;
    bool forward;
    bool wrap;
    std::u16string selected;
  } cases[] = {
      {"next over an ad", u"a", true, false, u"b"},
      {"previous over an ad", u"b", false, false, u"a"},
      {"wrap from the last", u"c", true, true, u"a"},
      {"no wrap from the last", u"c", true, false, u"c"},
      {"only ads follow", u"e", true, true, u"e"},
      {"previous off the start", u"a", false, false, u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnApp([&] {
      // The first item is an ad: wrapping lands on the first real item.
      feeds()->SetFeed(Feed(kA, {u"ad0", u"a", u"ad1", u"b", u"c"}));
      // The name is made into a std::string because comparing two character pointers would compare
      // addresses and not text.
      if (c.name == std::string("only ads follow"))
        feeds()->SetFeed(Feed(kB, {u"d", u"e", u"ad2"}));
      feeds()->SelectItemById(c.from);
      // Stops the case if the starting item was not selected, since several cases expect the
      // selection to stay put and would otherwise prove nothing.
      ASSERT_EQ(SelectedGuid(), c.from);
      if (c.forward)
        feeds()->SelectNextItem(c.wrap);
      else
        feeds()->SelectPreviousItem();
      EXPECT_EQ(SelectedGuid(), c.selected);
      feeds()->ClearFeed();
    });
  }
}

// Back and forward.

TEST_F(FeedControllerTest, BackAndForwardReopenTheFeedsWithTheirSelection) {
  Open();
  OnApp([&] {
    for (const char16_t* url : {kA, kB, kC})
      feeds()->OpenLocation({url, u"", u""});
    ASSERT_EQ(CurrentUrl(), kC);
    EXPECT_EQ(feeds()->history().size(), 3u);
    EXPECT_TRUE(UpperNav().backButton.enabled);
    EXPECT_FALSE(UpperNav().forwardButton.enabled);

    // What was selected in C comes back with it.
    Fill(feeds()->GetCurrentFeed(), {u"c1", u"c2"});
    feeds()->SelectItemById(u"c2");

    const ContentFeedPtr shownC = feeds()->GetCurrentFeed();
    feeds()->GoBack();
    EXPECT_EQ(CurrentUrl(), kB);
    EXPECT_NE(feeds()->GetCurrentFeed(), shownC);
    feeds()->GoBack();
    EXPECT_EQ(CurrentUrl(), kA);
    EXPECT_FALSE(UpperNav().backButton.enabled);
    EXPECT_TRUE(UpperNav().forwardButton.enabled);
    // Two steps forward pass B and end at C. Moving through the history adds no entries, so its
    // size stays at 3, and the navigating mark must be off again afterwards.
    feeds()->GoForward();
    feeds()->GoForward();
    EXPECT_EQ(CurrentUrl(), kC);
    EXPECT_FALSE(feeds()->history().is_navigating());
    EXPECT_EQ(feeds()->history().size(), 3u);
    EXPECT_EQ(feeds()->pending_item_id, u"c2");
    // The reopened C is a new feed without the items added earlier. They have to be filled in and
    // announced again before the waiting id can match.
    Fill(feeds()->GetCurrentFeed(), {u"c1", u"c2"});
    feeds()->GetCurrentFeed()->feedChanged(feeds()->GetCurrentFeed());
    EXPECT_EQ(SelectedGuid(), u"c2");

    // Forward at the end does nothing.
    const ContentFeedPtr last = feeds()->GetCurrentFeed();
    feeds()->GoForward();
    EXPECT_EQ(feeds()->GetCurrentFeed(), last);
    EXPECT_TRUE(MenuRequests().empty());

    const std::vector<int> modes = StartModes();
    // Three opens, two steps back and two forward make seven starts. Index 3 is the first step
    // back and index 6 the last step forward; the extra GoForward at the end of the history files
    // nothing.
    ASSERT_EQ(modes.size(), 7u);
    EXPECT_EQ(modes[0], UserActivityLog_StartFeedEvent_StartFeedMode_kStartContextualPivot);
    EXPECT_EQ(modes[3], UserActivityLog_StartFeedEvent_StartFeedMode_kStartBackButton);
    EXPECT_EQ(modes[6], UserActivityLog_StartFeedEvent_StartFeedMode_kStartForwardButton);
  });
}

TEST_F(FeedControllerTest, BackWithNothingEarlierGoesHome) {
  Open();
  OnApp([&] {
    feeds()->OpenLocation({kA, u"", u""});
    // A is the only entry, so there is nothing to return to. The controller asks the side menu for
    // the channels, marks a forced redirect and shows a notice, while A stays current because a
    // request alone opens no feed.
    feeds()->GoBack();
    EXPECT_EQ(CurrentUrl(), kA);
    ASSERT_EQ(MenuRequests().size(), 1u);
    EXPECT_EQ(MenuRequests()[0].kind, Request::kShowChannels);
    EXPECT_TRUE(ui->GetStatsLog()->forced_redirect);
    NotificationPanel* notice = ui->GetPanelContainer()->notificationPanel.get();
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->hidden);
    EXPECT_EQ(notice->timer->GetInterval(), NotificationPanel::kLaunchFeedFailedSeconds);
  });
}

TEST_F(FeedControllerTest, AnEmptyFeedLeavesTheHistory) {
  Open();
  OnApp([&] {
    feeds()->SetFeed(Feed(kA, {u"a"}));
    // An empty list closes the ranges at 0 to 0, so this feed counts as loaded with no items, and
    // the panel says so at once without a progress bar.
    feeds()->SetFeed(Feed(kB, {}));
    const StatusPanel& status = ui->GetHudLayer()->statusPanel;
    EXPECT_FALSE(status.hidden);
    EXPECT_EQ(status.message, GetLocalizedString("status-panel.no-items-in-feed"));
    EXPECT_EQ(status.progress.to, 0) << "a final state: no progress bar";
    feeds()->SetFeed(Feed(kC, {u"c"}));
    // B has dropped out of the history, so one step back from C reaches A, and the two entries
    // left are A and C.
    feeds()->GoBack();
    EXPECT_EQ(CurrentUrl(), kA);
    EXPECT_EQ(feeds()->history().size(), 2u);
  });
}

// A source that fails is told from one that holds nothing: a search that
// could not be done never reads "No results were found.".
TEST_F(FeedControllerTest, AFeedThatCouldNotLoadSaysSoInPlaceOfNothingFound) {
  // The three routes stand for the three outcomes: an error status, a page that answers but is no
  // feed, and a valid RSS channel without items. Each is tried as a search and as a plain feed, as
  // the two have different texts.
  ovtest::TestHttpServer server;
  server.Route("/missing", ovtest::TestHttpServer::Response::Status(404, "gone"));
  server.Route("/page",
               ovtest::TestHttpServer::Response::Text("<html><p>hello</p></html>", "text/html"));
  server.Route("/empty", ovtest::TestHttpServer::Response::Text(
                             "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>"
                             "<title>none</title></channel></rss>",
                             "application/rss+xml"));
  // The key of the text shown; the failures name the server's host.
  struct Case {
    const char* path;
    bool search;
    const char* key;
    bool names_host;
  } cases[] = {
      {"/missing", true, "status-panel.search-not-loaded", true},
      {"/page", true, "status-panel.search-unreadable", true},
      {"/empty", true, "status-panel.no-search-results", false},
      {"/missing", false, "status-panel.feed-not-loaded", true},
      {"/page", false, "status-panel.feed-unreadable", true},
      {"/empty", false, "status-panel.no-items-in-feed", false},
  };
  Open();
  OnApp([&] { feeds()->SetFeed(Feed(kA, {u"a"})); });  // past the first load's way home
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.search ? " searched" : " opened"));
    const std::u16string url = Utf8ToWideString(server.Url(c.path));
    // Passed to Search() by pointer, so it is declared outside the block and stays alive while the
    // case's feed loads.
    OpenSearchProvider provider(SearchProvider::kTypeOpenSearch, u"Loop", url + u"?q={searchTerms}",
                                SearchProviderIcon::UiPart(u"x"));
    // Holds a reference of its own to the feed, so the loop below can read its ranges even if the
    // controller has moved on to another one.
    ContentFeedPtr shown_feed;
    OnApp([&] {
      if (c.search)
        feeds()->Search(&provider, u"cats");
      else
        feeds()->SetFeed(ContentFeed::Create(url, ContentSources::kRss));
      shown_feed = feeds()->GetCurrentFeed();
    });
    ASSERT_TRUE(shown_feed);
    std::u16string shown;
    EXPECT_TRUE(TickUntil(0.05, [&] {
      // Waits for three things together: the feed's ranges closed, the panel visible and its
      // progress target at 0. A search in progress shows the panel with a target of 1, so its
      // message cannot be taken for the final one.
      const StatusPanel& status = ui->GetHudLayer()->statusPanel;
      shown = status.message;
      return shown_feed->loadedRange == shown_feed->bounds && !status.hidden &&
             status.progress.to == 0;
    })) << "the panel never reached a final state";
    OnApp([&] {
      // The argument is the host alone, without the server's port.
      EXPECT_EQ(shown, c.names_host ? GetLocalizedStringWithArg(c.key, u"127.0.0.1")
                                    : GetLocalizedString(c.key));
      // The last local reference is dropped inside the block, and a feed with items is put back so
      // that the next case starts from the same state as the first.
      shown_feed.reset();
      feeds()->SetFeed(Feed(kA, {u"a"}));
    });
  }
}

TEST_F(FeedControllerTest, TheHistoryKeepsItsCap) {
  Open();
  OnApp([&] {
    // The loop opens 121 feeds, numbered 0 to 120. With 21 as the oldest entry left, 0 to 20 have
    // been dropped and the 100 from 21 to 120 remain, so the cap removes entries from the front.
    for (int i = 0; i <= 120; ++i)
      feeds()->SetFeed(Feed(u"http://127.0.0.1:9/" + Utf8ToWideString(std::to_string(i)), {u"x"}));
    EXPECT_EQ(feeds()->history().size(), FeedHistory::kMaxEntries);
    EXPECT_EQ(feeds()->history().at(0).address, u"http://127.0.0.1:9/21");
  });
}

// Where the wall was.

TEST_F(FeedControllerTest, WithNothingSelectedTheWallsCentreItemStandsForTheView) {
  Open();
  // Two pages of one feed: the items of the second name its address.
  const std::u16string second = u"http://127.0.0.1:9/a.xml?page=2";
  ContentFeedPtr feed;
  OnApp([&] { feed = ContentFeed::Create(kA, ContentSources::kRss); });
  // Items 0 to 39 name the first page and items 40 to 119 the second, so the address of any item
  // tells which page it came from.
  ShowItems(feed, 120, [&](ContentItem& item, int i) { item.sourceUrl = i < 40 ? kA : second; });
  OnApp([&] {
    // The wall's item stands in only while nothing is selected, so this has to hold for the checks
    // that follow to mean anything.
    ASSERT_FALSE(feeds()->GetSelectedItem());
    ContentItemPtr first = feeds()->GetWallCurrentItem();
    ASSERT_TRUE(first) << "the wall's first cell while the view starts there";
    EXPECT_EQ(first->guid, u"0");

    // Far into the wall: the centre is an item of the second page.
    WallLayer& shown = wall();
    // Sets the scroll target directly, 40 cell widths with 32 added to each, to bring items of the
    // second page to the centre.
    shown.targetScrollX = 40 * (shown.cellWidth + 32);
    shown.UpdateVisibleRange();
    shown.UpdateVisibleRange();
    ContentItemPtr centre = feeds()->GetWallCurrentItem();
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre, shown.GetCenterItem());
    EXPECT_EQ(centre->sourceUrl, second);
    // The fragment comes from the centre item, so it carries the second page's address. Without a
    // selection it leaves the guid out, as opening it should not select anything.
    const std::u16string fragment = feeds()->GetEmbedFragmentForFeed();
    EXPECT_EQ(fragment, centre->GetLaunchParameters(false));
    EXPECT_NE(fragment.find(u"page"), std::u16string::npos) << "the second page's address";
    EXPECT_EQ(fragment.find(u"guid"), std::u16string::npos) << "nothing is selected";

    // Leaving the feed keeps the page in its history entry, with no item.
    feeds()->SetFeed(Feed(kB, {u"b"}));
    EXPECT_EQ(feeds()->history().at(0).address, second);
    EXPECT_TRUE(feeds()->history().at(0).selected_guid.empty());
    feeds()->GoBack();
    EXPECT_EQ(CurrentUrl(), second);
    feed.reset();
  });
}

// Location fragments.

TEST_F(FeedControllerTest, FragmentsOpenWebFeedsThroughTheFactory) {
  Open();
  // The cases show how a fragment is read. Escapes are decoded, the leading ampersand may be
  // missing, a feed: prefix is dropped and cs=11 gives an RSS feed. A type that is no number leads
  // to the channels, as does a local folder, while a local file without a type, a Local category
  // and an unknown provider do nothing. A layout address goes to the category named by v.
  struct Case {
    const char* name;
    std::u16string fragment;
    std::u16string feed;      // the current feed's address afterwards
    uint32_t type;            // its type, when one is shown
    int requests;             // side-menu requests made
    std::u16string category;  // of the last of them
    std::u16string entry;
    std::u16string query;
    bool home;  // the home-requested flag afterwards (no feed shown takes it)
  } cases[] = {
      {"rss with a type", u"&url=http%3A%2F%2F127.0.0.1%3A9%2Fa.xml&cs=11", kA,
       ContentSources::kRss, 0, u"", u"", u"", false},
      {"plain address", u"url=feed:http://127.0.0.1:9/b.xml", kB, ContentSources::kRss, 0, u"",
       u"", u"", false},
      {"type that is no number", u"&url=http://127.0.0.1:9/a.xml&cs=rss", u"", 0, 1, u"Channels",
       u"", u"", false},
      {"local folder with a type", u"&url=file:///tmp/&cs=21", u"", 0, 1, u"Channels", u"", u"",
       false},
      {"local feed file", u"&url=file:///etc/hosts", u"", 0, 0, u"", u"", u"", false},
      {"home in any case", u"&f=hOmE", u"", 0, 1, u"Channels", u"", u"", true},
      {"nothing known", u"&zz=1", u"", 0, 1, u"Channels", u"", u"", true},
      {"local category", u"&f=Local&c=Pictures", u"", 0, 0, u"", u"", u"", false},
      {"channel", u"&f=Channels&c=top", u"", 0, 1, u"Channels", u"", u"&defaultChannel=top",
       false},
      {"layout address", u"&url=LAYOUT:sets/1&k=x&v=Places", u"", 0, 1, u"Places", u"sets/1",
       u"", true},
      {"unknown provider", u"&s=cats&p=NoSuchProvider", u"", 0, 0, u"", u"", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnApp([&] {
      // Requests and the home flag outlast a fragment, so both are reset here; otherwise a case
      // that expects neither would see those of the case before.
      ui->GetSidebarMenuController()->requests.clear();
      feeds()->home_requested = false;
      feeds()->SetFeedFromEmbedFragment(c.fragment);
      EXPECT_EQ(CurrentUrl(), c.feed);
      if (!c.feed.empty()) {
        EXPECT_EQ(feeds()->GetCurrentFeed()->type, c.type);
      }
      // An assertion rather than an expectation, because back() below must not be called on an
      // empty list.
      ASSERT_EQ(MenuRequests().size(), static_cast<size_t>(c.requests));
      if (c.requests) {
        EXPECT_EQ(MenuRequests().back().category, c.category);
        // The name and query are compared for this kind of request alone; for other kinds, the
        // check stops at the category.
        if (MenuRequests().back().kind == Request::kOpenCategory) {
          EXPECT_EQ(MenuRequests().back().name, c.entry);
          EXPECT_EQ(MenuRequests().back().query, c.query);
        }
      }
      EXPECT_EQ(feeds()->home_requested, c.home);
      // Many cases expect no current feed, so one opened by this case must not stay for the next.
      feeds()->ClearFeed();
    });
  }
}

// A launch may open the folder its scope was made for and the folders below it. A folder beside it
// is refused, and so is the very same fragment when it comes in as an ordinary address without the
// scope.
TEST_F(FeedControllerTest, ALaunchFragmentOpensOnlyWhatItsPageCouldRead) {
  ovtest::TempDir dir;
  const std::filesystem::path folder = dir.path() / "Pictures";
  // Both inner and Other hold an image, so the refusal of Other cannot come from its being empty
  // or missing.
  for (const std::filesystem::path& made : {folder / "inner", dir.path() / "Other"}) {
    std::filesystem::create_directories(made);
    ASSERT_TRUE(ovtest::WriteBytes((made / "a.png").string(), ovtest::SolidPng(4, 4, ovtest::Rgba{})));
  }
  auto url_of = [](const std::filesystem::path& path) {
    return PathToFileUrl(Utf8ToWideString(path.string()));
  };
  // The address is encoded so that its own characters cannot be read as parts of the fragment. The
  // guid is left empty, and cs=21 is the type that comes out as a local file.
  auto fragment_of = [&](const std::filesystem::path& path) {
    return u"url=" + UrlEncode(url_of(path)) + u"&guid=&cs=21";
  };
  const LocalReadScope persons = LocalReadScope::ForPersonsFile(url_of(folder));
  Open();
  struct Case {
    const char* name;
    std::u16string fragment;
    bool launch;  // handed in as the product's own launch, with the scope
    std::u16string feed;
  } cases[] = {
      {"the folder, from its launch", fragment_of(folder), true, url_of(folder)},
      {"a folder below it", fragment_of(folder / "inner"), true, url_of(folder / "inner")},
      {"a folder outside it", fragment_of(dir.path() / "Other"), true, u""},
      {"the folder, typed into the address", fragment_of(folder), false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnApp([&] {
      if (c.launch)
        feeds()->SetFeedFromLaunchFragment(c.fragment, persons);
      else
        feeds()->SetFeedFromEmbedFragment(c.fragment);
      EXPECT_EQ(CurrentUrl(), c.feed);
      if (!c.feed.empty()) {
        const ContentFeedPtr& shown = feeds()->GetCurrentFeed();
        EXPECT_EQ(shown->type, ContentSources::kLocalFile);
        // The feed gets a scope for the folder that was opened, not the one handed in: opening
        // inner leaves it with inner alone, although the launch allowed all of Pictures.
        EXPECT_EQ(shown->GetLocalReadScope(), LocalReadScope::ForFolder(c.feed));
        // Reloading keeps what the folder may read.
        feeds()->Reload();
        ASSERT_TRUE(feeds()->GetCurrentFeed());
        EXPECT_EQ(feeds()->GetCurrentFeed()->GetLocalReadScope(), LocalReadScope::ForFolder(c.feed));
      }
      feeds()->ClearFeed();
    });
  }
}

TEST_F(FeedControllerTest, AFragmentWithAGuidSelectsTheItemOnceItLoads) {
  Open();
  OnApp([&] {
    // The guid is decoded on the way in, so g%202 becomes "g 2" and can match an item. The feed
    // has no items yet, so the id waits until Fill() and the signal bring them.
    feeds()->SetFeedFromEmbedFragment(u"&url=http%3A%2F%2F127.0.0.1%3A9%2Fa.xml&guid=g%202");
    ASSERT_EQ(CurrentUrl(), kA);
    EXPECT_EQ(feeds()->pending_item_id, u"g 2");
    Fill(feeds()->GetCurrentFeed(), {u"g 1", u"g 2"});
    feeds()->GetCurrentFeed()->feedChanged(feeds()->GetCurrentFeed());
    EXPECT_EQ(SelectedGuid(), u"g 2");

    // The fragment read back names the item; reloading it opens the same.
    const std::u16string fragment = feeds()->GetEmbedFragmentForFeed();
    EXPECT_NE(fragment.find(u"guid=g"), std::u16string::npos);
    const ContentFeedPtr before = feeds()->GetCurrentFeed();
    // A reload goes through the same steps as opening the fragment: a new feed object at the same
    // address, with the selected item's id waiting again.
    feeds()->Reload();
    EXPECT_EQ(CurrentUrl(), kA);
    EXPECT_NE(feeds()->GetCurrentFeed(), before);
    EXPECT_EQ(feeds()->pending_item_id, u"g 2");
  });
}

TEST_F(FeedControllerTest, OnlyAReloadReopensALocalFolderCategory) {
  Open();
  OnApp([&] {
    ContentFeedPtr folder = Feed(kA, {u"a"});
    folder->category = {u"Local", u"Pictures"};
    feeds()->OpenCategoryFeed(u"Local", folder, u"", false, false);
    // Set once more after the call, so the fragment below is read from a feed that surely names
    // Local and Pictures.
    folder->category = {u"Local", u"Pictures"};
    const std::u16string fragment = feeds()->GetEmbedFragmentForFeed();
    EXPECT_NE(fragment.find(u"f=Local"), std::u16string::npos);

    // The same fragment is used in two ways. Given as an address it makes no request, while a
    // reload asks the side menu for the folder under the name local:Pictures.
    feeds()->SetFeedFromEmbedFragment(fragment);
    EXPECT_TRUE(MenuRequests().empty());
    feeds()->Reload();
    ASSERT_EQ(MenuRequests().size(), 1u);
    EXPECT_EQ(MenuRequests()[0].category, u"Local");
    EXPECT_EQ(MenuRequests()[0].name, u"local:Pictures");
  });
}

TEST_F(FeedControllerTest, TheHomeFragmentAnnouncesTheNextFeedAsARedirect) {
  Open();
  OnApp([&] {
    EXPECT_EQ(feeds()->GetEmbedFragmentForFeed(), u"&f=Home");
    // Raises the home flag, which the next feed to open takes. That feed is then announced with
    // kFeedRedirected in place of kFeedChanged, and the flag is down again, so a later feed is
    // announced in the usual way.
    feeds()->SetFeedFromEmbedFragment(u"&f=Home");
    // Connected after the fragment, so the list holds only what opening the category's feed
    // announces.
    EventRecorder recorder(feeds());
    feeds()->OpenCategoryFeed(u"Channels", Feed(kA, {u"a"}), u"", false, false);
    EXPECT_EQ(recorder.events, (std::vector<int>{FeedController::kFeedRedirected}));
    EXPECT_FALSE(feeds()->home_requested);
  });
}

TEST_F(FeedControllerTest, OrvellaAndLayoutPrefixesInAnyCase) {
  Open();
  OnApp([&] {
    feeds()->OpenLocation({kA, u"", u""});
    feeds()->OpenLocation({kB, u"", u""});
    // Going back leaves B as a later entry, which makes the current place differ from the newest
    // one. Reopening must then give A, not B.
    feeds()->GoBack();
    ASSERT_EQ(CurrentUrl(), kA);
    const ContentFeedPtr shown = feeds()->GetCurrentFeed();
    // Letter case is ignored in the prefix but not in the word after it: CURR leaves the shown
    // feed alone, while curr reopens the current address as a new feed.
    feeds()->OpenLocation({u"ORVELLA:CURR", u"", u""});
    EXPECT_EQ(feeds()->GetCurrentFeed(), shown);
    feeds()->OpenLocation({u"Orvella:curr", u"", u""});
    EXPECT_EQ(CurrentUrl(), kA);
    EXPECT_NE(feeds()->GetCurrentFeed(), shown);
    EXPECT_EQ(StartModes().back(), UserActivityLog_StartFeedEvent_StartFeedMode_kStartGotoCurrentFeed);

    // The part after the prefix becomes the entry's name. With no category given, the request goes
    // to Javascript.
    feeds()->OpenLocation({u"Layout:sets/2", u"", u""});
    ASSERT_EQ(MenuRequests().size(), 1u);
    EXPECT_EQ(MenuRequests()[0].category, u"Javascript");
    EXPECT_EQ(MenuRequests()[0].name, u"sets/2");
  });
}

// Searches, categories and their statistics.

TEST_F(FeedControllerTest, ASearchOpensItsFeedOnceAndFilesTheQuery) {
  Open();
  OnApp([&] {
    OpenSearchProvider provider(SearchProvider::kTypeOpenSearch, u"Loop",
                                u"http://127.0.0.1:9/s?q={searchTerms}",
                                SearchProviderIcon::UiPart(u"x"));
    // One call has to set up several places at once: the feed with its query and provider, the
    // search box, the status panel with its progress bar, and the log entry.
    feeds()->Search(&provider, u"red cats");
    ASSERT_TRUE(feeds()->GetCurrentFeed());
    const ContentFeedPtr found = feeds()->GetCurrentFeed();
    EXPECT_EQ(found->searchQuery, u"red cats");
    EXPECT_EQ(found->searchProvider, u"Loop");
    EXPECT_EQ(UpperNav().searchLayer.GetSearchText(), u"red cats");
    EXPECT_EQ(UpperNav().searchLayer.provider, u"Loop");
    const auto& starts = ui->GetStatsLog()->log().start_feed_events();
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.rbegin()->query(), "red cats") << "the search's feed files its query";
    // The query is taken by the start event just filed. If it stayed behind, the next feed would
    // be logged with a search it did not come from.
    EXPECT_TRUE(ui->GetStatsLog()->last_query.empty()) << "and no later feed does";
    EXPECT_EQ(StartModes().back(), UserActivityLog_StartFeedEvent_StartFeedMode_kStartSearch);
    EXPECT_TRUE(feeds()->search_opened);
    EXPECT_EQ(ui->GetHudLayer()->statusPanel.message, GetSearchingForText(u"red cats", u"Loop"));
    EXPECT_EQ(ui->GetHudLayer()->statusPanel.progress.to, 1);

    // The same search again does nothing.
    const size_t logged = ui->GetStatsLog()->events().size();
    // Query and provider both match the feed on show, so the call keeps the same feed object and
    // files no event.
    feeds()->Search(&provider, u"red cats");
    EXPECT_EQ(feeds()->GetCurrentFeed(), found);
    EXPECT_EQ(ui->GetStatsLog()->events().size(), logged);

    // A layout-driven provider hands the expanded address to the side menu.
    LayoutSearchProvider shopping(u"Shopping", SearchProvider::kTypeShopping,
                                  u"http://127.0.0.1:9/shop?q={searchTerms}",
                                  SearchProviderIcon::UiPart(u"y"));
    // This kind of provider opens no feed itself. The search term is put into its address, giving
    // q=shoes, and the side menu is asked to select the category with that address as the name, so
    // the earlier search stays on show.
    feeds()->Search(&shopping, u"shoes");
    EXPECT_EQ(feeds()->GetCurrentFeed(), found);
    ASSERT_EQ(MenuRequests().size(), 1u);
    EXPECT_EQ(MenuRequests()[0].kind, Request::kSelectCategory);
    EXPECT_EQ(MenuRequests()[0].category, u"Shopping");
    EXPECT_EQ(MenuRequests()[0].name, u"http://127.0.0.1:9/shop?q=shoes");
  });
}

// The category decides the mode unless the feed came from a search, which files kStartSearch. A
// layout override outranks the search: Channels with both flags set is filed as a contextual
// pivot, as is a category without a mode of its own.
TEST_F(FeedControllerTest, CategoryFeedsAreFiledUnderTheirModes) {
  Open();
  struct Case {
    std::u16string category;
    bool search;
    bool layout_override;
    int mode;
  } cases[] = {
      {u"Channels", false, false, UserActivityLog_StartFeedEvent_StartFeedMode_kStartDiscover},
      {u"Shopping", false, false, UserActivityLog_StartFeedEvent_StartFeedMode_kStartShopping},
      {u"Places", false, false, UserActivityLog_StartFeedEvent_StartFeedMode_kStartFavorites},
      {u"Local", false, false, UserActivityLog_StartFeedEvent_StartFeedMode_kStartLocal},
      {u"Other", false, false, UserActivityLog_StartFeedEvent_StartFeedMode_kStartContextualPivot},
      {u"Channels", true, false, UserActivityLog_StartFeedEvent_StartFeedMode_kStartSearch},
      {u"Channels", true, true, UserActivityLog_StartFeedEvent_StartFeedMode_kStartContextualPivot},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.category) + (c.search ? " search" : ""));
    OnApp([&] {
      // The counter gives each case its own address, so the check of the current one cannot be met
      // by the feed of an earlier case.
      const std::u16string url = u"http://127.0.0.1:9/cat" + Utf8ToWideString(std::to_string(n++));
      feeds()->OpenCategoryFeed(c.category, Feed(url, {u"a"}), u"", c.search, c.layout_override);
      EXPECT_EQ(CurrentUrl(), url);
      EXPECT_EQ(StartModes().back(), c.mode);
      // The end of this feed is filed under the next change's mode.
      const auto& events = ui->GetStatsLog()->events();
      // Searches from the back for the latest end event, which belongs to the feed just replaced.
      // Opening the Shopping feed, for example, ends the Channels feed, and both the end and the
      // new start carry the shopping mode. The check is skipped while no feed has ended yet.
      auto end = std::find_if(events.rbegin(), events.rend(),
                              [](const StatsLog::Event& e) { return e.kind == StatsLog::kEndFeed; });
      if (end != events.rend()) {
        EXPECT_EQ(end->mode, c.mode);
      }
    });
  }
}

TEST_F(FeedControllerTest, TheTitleNamesTheFeedAndTheSelectedItem) {
  Open();
  OnApp([&] {
    EXPECT_EQ(feeds()->GetEmbedTitleForFeed(), u"");
    ContentFeedPtr feed = Feed(kA, {u"Sunset"});
    feeds()->SetFeed(feed);
    feeds()->SelectItemById(u"Sunset");
    // The feed's title is emptied to show how the parts are joined: the separator with its spaces
    // stays in front of the item's title even when nothing precedes it. With no feed at all, the
    // whole title is empty.
    feed->title = u"";
    EXPECT_EQ(feeds()->GetEmbedTitleForFeed(), u" \u00bb Sunset");
  });
}

}  // namespace
}  // namespace lumetra
