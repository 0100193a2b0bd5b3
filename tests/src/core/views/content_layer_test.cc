/*
 * Drives the switch between the wall and the detail display, and the feed layouts shown around
 * them. Layout requests are answered by a substitute source that counts them. A requested layout
 * is applied on a later turn of the application thread, so the tests are cut into several tasks:
 * one starts a switch, the next finds the flight running, and Tick moves time on until it lands.
 * One layout layer travels between a wall cell and the detail view, and the tests follow it by its
 * address. The tests without the fixture check when a feed counts as having content and how a
 * scale matrix is built.
 */
#include "src/core/views/content_layer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/shared_service_mgr.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/layout/empty_layout_document.h"
#include "src/core/layout/layout_request.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/detail_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/stats_events.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using orvella_layout::CreateLayoutRequest;
using orvella_layout::LayoutSet;
using orvella_layout::LayoutSetResult;
using orvella_layout::OvLayout;
using orvella_layout::OvLayoutPtr;
using ovtest::WallView;

// The documents have equal content but are separate objects, so comparing pointers tells which one
// a layer was given.
OvLayoutPtr Document() {
  return std::make_shared<const OvLayout>();
}

// The wall shown with a feed of three items; the layout requests answer
// with |feedSet| for the feed's own item and count themselves.
class ContentSwitch : public WallView, public has_slots {
 protected:
  void SetUp() override {
    WallView::SetUp();
    feedSet = {{u"background", background}, {u"foreground", foreground}, {u"nav-bar", navBar}};
    // Installed before Open so that the first requests are answered here too. The function holds
    // this fixture's pointer, so TearDown must take it out again before the fixture goes.
    CreateLayoutRequest::SetSourceForTesting(
        [this](const std::shared_ptr<PropertyGroup>& item, int, bool) {
          ++requests;
          LayoutSetResult result;
          // The feed's own item is recognised by identity. Until feed is set the test fails, and
          // the request gets the items' answer.
          if (item && feed && item == std::shared_ptr<PropertyGroup>(feed->feedItem)) {
            result.layouts = feedSet;
            // These are the properties the layouts are said to read. A change to one of them asks
            // for the layouts again, which OnlyPropertiesTheLayoutsReadAskForThemAgain relies on.
            result.parameter_names = {u"sys.window-width", u"com.orvella.test.shade"};
          } else {
            // The items' own layouts: one empty box each.
            result.layouts = {{u"", orvella_layout::EmptyLayoutDocument()}};
          }
          return result;
        });
    Open();
    OnApp([this] {
      content().displayChanged.connect(this, &ContentSwitch::displayChanged);
      feed = ContentFeed::CreateEmpty();
      feed->SetUrl(u"http://photos.example/feed.xml");
      for (const char16_t* guid : {u"a", u"b", u"c"}) {
        auto item = std::make_shared<ContentItem>(feed);
        item->guid = guid;
        feed->AddItem(feed->GetUrl(), item, true);
      }
      // Loaded range and bounds are equal, so nothing of the feed is outstanding.
      feed->loadedRange = feed->bounds = IndexRange{0, 3};
      feeds()->SetFeed(feed);
    });
  }
  void TearDown() override {
    OnApp([this] {
      // Disconnected before the view closes, so that closing cannot call back into the fixture.
      content().displayChanged.disconnect(this);
      ui->close();
      feed.reset();
    });
    CreateLayoutRequest::SetSourceForTesting(nullptr);
    WallView::TearDown();
  }
  void displayChanged(ContentDisplayLayer* display) { shown.push_back(display); }
  ContentLayer& content() { return ui->GetMainLayer()->content; }
  FeedController* feeds() { return ui->GetFeedController(); }
  WallLayer& wall() { return content().wall; }
  DetailLayer& detail() { return content().detail; }
  ContentItemPtr Item(const char16_t* guid) { return feed->FindItemByGuid(guid); }
  int Count(StatsLog::EventKind kind) { return ovtest::CountEvents(*ui->GetStatsLog(), kind); }

  OvLayoutPtr background = Document();
  OvLayoutPtr foreground = Document();
  OvLayoutPtr navBar = Document();
  LayoutSet feedSet;
  int requests = 0;
  ContentFeedPtr feed;
  std::vector<ContentDisplayLayer*> shown;
};

TEST_F(ContentSwitch, TheSelectedItemFliesFromItsCellToTheDetailViewAndBack) {
  OvLayoutLayer* flying = nullptr;
  LmRect cell_rect;
  int32_t detail_uses = 0;
  OnApp([&] {
    ASSERT_EQ(content().current(), &wall());
    feeds()->SelectItem(Item(u"b"));
    WallCell* cell = wall().FindCell(Item(u"b"));
    ASSERT_TRUE(cell && cell->layoutLayer);
    // The plain pointer is kept to follow the layer. Ownership moves from the cell to the flight,
    // on to the detail view and back, and the layer must be the same object at each stop.
    flying = cell->layoutLayer.get();
    // Taken before the switch, because the flight has to start from the place the cell had on the
    // window.
    cell_rect = cell->GetWindowRect();
    detail_uses = SharedStatsLog::Instance().GetFeatureUseCount(kFeatureDetailView);
    // Cleared so that the list holds just the switches this test makes.
    shown.clear();

    ui->ShowDetail();
  });
  // The flight starts once the full-screen layout of the item is applied.
  OnApp([&] {
    WallCell* cell = wall().FindCell(Item(u"b"));
    ASSERT_TRUE(cell);
    ASSERT_EQ(content().transition_state(), ContentLayer::kTransitionRunning);
    // The target becomes the current display when the flight starts, not when it lands, and
    // displayChanged is emitted at that point too.
    EXPECT_EQ(content().current(), &detail());
    EXPECT_EQ(shown, std::vector<ContentDisplayLayer*>{&detail()});
    EXPECT_EQ(content().flown_layout(), flying);
    EXPECT_EQ(cell->layoutLayer, nullptr) << "the cell handed its layout over";
    EXPECT_TRUE(content().transitionPane->active);
    EXPECT_TRUE(content().transitionPane->containsPoint(0, 0)) << "the pane takes every hit";
    EXPECT_EQ(ui->GetWindow()->key_layer, &content()) << "it holds the keys of the flight";
    EXPECT_EQ(content().fromRect, cell_rect);
    EXPECT_EQ(content().toRect, detail().CenteredLayoutRect(flying));
    EXPECT_EQ(Count(StatsLog::kHideAllItems), 1);
    EXPECT_EQ(SharedStatsLog::Instance().GetFeatureUseCount(kFeatureDetailView), detail_uses + 1);
  });
  // Half way through the flight (one second for a layout entering full screen).
  Tick(0.5);
  OnApp([&] {
    const LmRect& from = content().fromRect;
    const LmRect& to = content().toRect;
    EXPECT_NEAR(wall().opacity, 0.5f, 1e-3f);
    EXPECT_NEAR(detail().opacity, 0.5f, 1e-3f);
    EXPECT_NEAR(flying->bounds.width, (from.width + to.width) / 2, 0.01f);
    EXPECT_NEAR(flying->bounds.height, (from.height + to.height) / 2, 0.01f);
    // The position is that of the anchor, so the anchor's share of the width is taken off to get
    // the left edge. With an anchor of 0.5, a width of 200 and a position of 300, the edge is at
    // 200.
    EXPECT_NEAR(flying->position_x - flying->anchor_x * flying->bounds.width, (from.x + to.x) / 2,
                0.01f);
  });
  // Together with the first half second this makes 1.1, just past the end of the flight.
  Tick(0.6);
  OnApp([&] {
    EXPECT_EQ(content().transition_state(), ContentLayer::kTransitionNone);
    EXPECT_FALSE(content().transitionPane->active);
    EXPECT_TRUE(wall().hidden);
    EXPECT_EQ(detail().opacity, 1);
    EXPECT_EQ(detail().currentLayout.get(), flying) << "the detail view adopted the flown layout";
    EXPECT_EQ(flying->parent, &detail());
    // The transform used in flight has to be gone, or it would be applied on top of the place the
    // detail view gives the layer.
    EXPECT_FALSE(flying->has_extra_transform);
    EXPECT_EQ(ui->GetWindow()->key_layer, &detail());
    EXPECT_TRUE(ui->IsDetailMode());

    ui->ShowWall();
  });
  OnApp([&] {
    ASSERT_EQ(content().transition_state(), ContentLayer::kTransitionRunning);
    EXPECT_EQ(content().flown_layout(), flying);
  });
  Tick(2);
  OnApp([&] {
    EXPECT_TRUE(ui->IsWallMode());
    EXPECT_EQ(content().transition_state(), ContentLayer::kTransitionNone);
    // The cell owns the very layer it gave away, so the round trip neither copied nor replaced it.
    EXPECT_EQ(wall().FindCell(Item(u"b"))->layoutLayer.get(), flying) << "and back to its cell";
    EXPECT_TRUE(detail().hidden);
    EXPECT_EQ(shown, (std::vector<ContentDisplayLayer*>{&detail(), &wall()}));
  });
}

TEST_F(ContentSwitch, WithoutASelectionTheDisplaysOnlyCrossFadeForASecond) {
  OnApp([&] {
    ui->ShowDetail();
    // With nothing selected there is no layout to wait for, so the transition runs already within
    // the task that asked for it.
    ASSERT_EQ(content().transition_state(), ContentLayer::kTransitionRunning);
    EXPECT_EQ(content().flown_layout(), nullptr);
  });
  // The two steps bracket the duration: still running at 0.9, finished at 0.9 + 0.2 = 1.1.
  Tick(0.9);
  OnApp([&] { EXPECT_EQ(content().transition_state(), ContentLayer::kTransitionRunning); });
  Tick(0.2);
  OnApp([&] {
    EXPECT_EQ(content().transition_state(), ContentLayer::kTransitionNone);
    EXPECT_TRUE(ui->IsDetailMode());
  });
}

TEST_F(ContentSwitch, SwitchingToTheTargetIsIgnoredAndBackRestartsAtOnce) {
  OnApp([&] {
    feeds()->SelectItem(Item(u"a"));
    content().SwitchTo(&wall());
    EXPECT_EQ(content().transition_state(), ContentLayer::kTransitionNone) << "already current";
    content().SwitchTo(&detail());
  });
  OvLayoutLayer* flying = nullptr;
  OnApp([&] {
    ASSERT_EQ(content().transition_state(), ContentLayer::kTransitionRunning);
    // Remembered to show that the repeated call below does not start the flight again with another
    // layer.
    flying = content().flown_layout();
    content().SwitchTo(&detail());
    EXPECT_EQ(content().flown_layout(), flying) << "the same target: the flight goes on";
    EXPECT_EQ(content().transition_to(), &detail());

    // Back before it lands: the running switch finishes at once and the
    // return starts from the detail view once its layout is applied.
    content().SwitchTo(&wall());
  });
  OnApp([&] {
    EXPECT_EQ(content().transition_state(), ContentLayer::kTransitionRunning);
    // The start is now the detail view, which must have taken the layer over when the first flight
    // was cut short, for the same layer flies again.
    EXPECT_EQ(content().transition_from(), &detail());
    EXPECT_EQ(content().transition_to(), &wall());
    EXPECT_EQ(content().flown_layout(), flying);
    // A flight that was just abandoned would have left the opacity somewhere between 0 and 1.
    EXPECT_EQ(detail().opacity, 1) << "the cancelled flight landed";
  });
  Tick(2);
  OnApp([&] {
    EXPECT_TRUE(ui->IsWallMode());
    EXPECT_TRUE(wall().FindCell(Item(u"a"))->layoutLayer);
  });
}

// Enter and then Escape at once: the Escape comes during the flight to the
// detail view and takes the person back to the wall when it lands, wherever
// the machine was in the flight when the key came.
TEST_F(ContentSwitch, KeysPressedDuringTheFlightReachTheDisplayItLandsOn) {
  OnApp([&] {
    feeds()->SelectItem(Item(u"b"));
    ui->ShowDetail();
  });
  OnApp([&] {
    ASSERT_EQ(content().transition_state(), ContentLayer::kTransitionRunning);
    // The press and its release are both sent while the content layer holds the keys. Neither may
    // act yet, so the transition still heads for the detail view.
    ui->GetWindow()->HandleKey(NativeEvent{}, kKeyEscape, true, 0);
    ui->GetWindow()->HandleKey(NativeEvent{}, kKeyEscape, false, 0);
    EXPECT_EQ(content().transition_state(), ContentLayer::kTransitionRunning) << "held";
    EXPECT_EQ(content().transition_to(), &detail());
  });
  // Passes the one-second landing by a little, which leaves the return flight that the key starts
  // still running for the checks below.
  Tick(1.1);
  OnApp([&] {
    EXPECT_EQ(content().current(), &wall()) << "the Escape took it back once it landed";
    EXPECT_EQ(content().transition_state(), ContentLayer::kTransitionRunning);
  });
  Tick(2);
  OnApp([&] {
    EXPECT_TRUE(ui->IsWallMode());
    EXPECT_EQ(content().transition_state(), ContentLayer::kTransitionNone);
    // The keys follow the display, so after the second landing they belong to the wall.
    EXPECT_EQ(ui->GetWindow()->key_layer, &wall());
  });
}

TEST_F(ContentSwitch, KeysOfAFlightThatIsClosedAreDropped) {
  OnApp([&] {
    feeds()->SelectItem(Item(u"a"));
    ui->ShowDetail();
  });
  OnApp([&] {
    ASSERT_EQ(content().transition_state(), ContentLayer::kTransitionRunning);
    ui->GetWindow()->HandleKey(NativeEvent{}, kKeyEscape, true, 0);
    // SetDisplay switches at once, without a flight, and thereby ends the one that is running. Its
    // target is the same display, so a key that was still held would be the one thing able to lead
    // back to the wall.
    content().SetDisplay(&detail());
    EXPECT_EQ(content().current(), &detail());
  });
  // Long enough for a wrongly kept Escape to take effect and be noticed.
  Tick(2);
  OnApp([&] {
    EXPECT_TRUE(ui->IsDetailMode()) << "the immediate switch dropped the held Escape";
    EXPECT_EQ(content().transition_state(), ContentLayer::kTransitionNone);
  });
}

TEST_F(ContentSwitch, AFeedUpdateDuringTheFlightReachesTheNewDisplayWhenItLands) {
  OnApp([&] {
    feeds()->SelectItem(Item(u"a"));
    ui->ShowDetail();
  });
  Tick(2);
  OnApp([&] {
    ASSERT_TRUE(ui->IsDetailMode());
    ui->ShowWall();
    // The detail view's layout has been applied by now, so the return flight runs within the same
    // task and the update below falls into it.
    ASSERT_EQ(content().transition_state(), ContentLayer::kTransitionRunning);
    auto late = std::make_shared<ContentItem>(feed);
    late->guid = u"d";
    feed->AddItem(feed->GetUrl(), late, true);
    feed->loadedRange = feed->bounds = IndexRange{0, 4};
    // Emitted by hand after the item and both ranges are in place, so that listeners see a
    // consistent feed of four.
    feed->feedChanged(feed);
    EXPECT_EQ(wall().cell_count(), 3u) << "held while the flight runs";
  });
  Tick(2);
  OnApp([&] {
    ASSERT_TRUE(ui->IsWallMode());
    // The held update was delivered on landing. Had it been dropped, the wall would still show
    // three cells.
    EXPECT_EQ(wall().cell_count(), 4u);
    EXPECT_TRUE(wall().FindCell(Item(u"d")));
  });
}

TEST_F(ContentSwitch, ClosingDropsTheDisplayWithoutTransition) {
  OnApp([&] {
    feeds()->SelectItem(Item(u"a"));
    ui->ShowDetail();
  });
  OnApp([&] {
    ASSERT_EQ(content().transition_state(), ContentLayer::kTransitionRunning);
    // TearDown closes the view once more, so close must also work on a view that is closed
    // already.
    ui->close();
    EXPECT_EQ(content().transition_state(), ContentLayer::kTransitionNone);
    EXPECT_EQ(content().current(), nullptr);
    // The layer in flight is let go with the display and does not stay behind in the content
    // layer.
    EXPECT_EQ(content().flown_layout(), nullptr);
    EXPECT_TRUE(wall().hidden);
    EXPECT_TRUE(detail().hidden);
    // Without a window neither switch does anything.
    content().SwitchTo(&wall());
    EXPECT_EQ(content().current(), nullptr);
  });
}

// The feed's layouts around the content.

TEST_F(ContentSwitch, TheFeedsLayoutSetFillsTheBackgroundForegroundAndNavBar) {
  OnApp([&] {
    EXPECT_EQ(content().backgroundLayout->document, background);
    EXPECT_EQ(content().foregroundLayout->document, foreground);
    // The name "nav-bar" leads out of the content layer: its document goes to the upper navigation
    // of the HUD layer.
    EXPECT_EQ(ui->GetHudLayer()->upperNav.layoutArea.document, navBar);
    // No item group means the background belongs to the feed. An item's own background sets it, as
    // the next test shows.
    EXPECT_EQ(content().backgroundLayout->item_group, nullptr);
  });
}

TEST_F(ContentSwitch, AnItemsOwnBackgroundReplacesOnlyTheBackground) {
  OvLayoutPtr own = Document();
  OnApp([&] {
    // This layer dies at the end of the task, so the later checks also show that the content keeps
    // the document and does not depend on the layer it came from.
    auto item_layout = std::make_unique<OvLayoutLayer>(ui.get());
    item_layout->layout_set = {{u"background", own}};
    item_layout->item_group = Item(u"a");
    // The item's foreground replaced the feed's earlier.
    content().foregroundFromItem = true;
    content().foregroundLayout->SetLayoutDocument(Document());
    // The set names a background and no foreground. The background is taken over at once, and the
    // foreground loses its claim as the item's, so the feed's document may return there.
    content().ItemLayoutLoaded(item_layout.get());
    EXPECT_EQ(content().backgroundLayout->document, own);
    EXPECT_EQ(content().backgroundLayout->item_group, Item(u"a"));
    EXPECT_TRUE(content().backgroundFromItem);
    EXPECT_FALSE(content().foregroundFromItem);
    EXPECT_FALSE(content().navBarFromItem);
  });
  OnApp([&] {
    EXPECT_EQ(content().backgroundLayout->document, own);
    // The flag was cleared in the task before. The document itself is checked one turn later, when
    // the layout request has been answered.
    EXPECT_EQ(content().foregroundLayout->document, foreground) << "back to the feed's";
    EXPECT_EQ(ui->GetHudLayer()->upperNav.layoutArea.document, navBar);
    EXPECT_TRUE(content().backgroundFromItem) << "the item's background stays";
  });
}

TEST_F(ContentSwitch, NamesTheSetLeavesOutGetTheEmptyDocument) {
  OnApp([&] {
    // The source reads this member on each request, so changing it is enough to change the next
    // answer.
    feedSet = {{u"background", background}};
    content().RequestLayouts(true);
  });
  OnApp([&] {
    EXPECT_EQ(content().backgroundLayout->document, background);
    // A name missing from the answer clears its place. Keeping the earlier document would leave
    // the old feed's foreground on show.
    EXPECT_EQ(content().foregroundLayout->document, orvella_layout::EmptyLayoutDocument());
    EXPECT_EQ(ui->GetHudLayer()->upperNav.layoutArea.document,
              orvella_layout::EmptyLayoutDocument());
  });
}

TEST_F(ContentSwitch, OnlyPropertiesTheLayoutsReadAskForThemAgain) {
  int before = 0;
  OnApp([&] {
    // Earlier requests have already been counted, so the checks compare with this number and not
    // with zero.
    before = requests;
    SharedServiceMgr::Instance().systemProperties->Set(u"sys.unread", u"1",
                                                       PropertyGroup::kChangeProgram);
  });
  // Checked in a task of its own, since a request caused by the change could be made on a later
  // turn.
  OnApp([&] { EXPECT_EQ(requests, before); });
  OnApp([&] {
    SharedServiceMgr::Instance().localConfig->Set(u"com.orvella.test.shade", u"dark",
                                                  PropertyGroup::kChangeUser);
  });
  // The shade property is among the parameter names of the last answer, so changing it leads to
  // exactly one more request; sys.unread is not, and led to none.
  OnApp([&] { EXPECT_EQ(requests, before + 1); });
}

TEST_F(ContentSwitch, AFeedStillLoadingHoldsItsLayoutsBack) {
  ContentFeedPtr loading;
  int before = 0;
  OnApp([&] {
    before = requests;
    loading = ContentFeed::CreateEmpty();
    loading->SetUrl(u"http://photos.example/slow.xml");
    // Nothing of the 50 is loaded and there is no item, so the feed has no content yet and its
    // layouts are blocked.
    loading->loadedRange = IndexRange{0, 0};
    loading->bounds = IndexRange{0, 50};
    feeds()->SetFeed(loading);
    EXPECT_TRUE(content().layoutsBlocked);
  });
  OnApp([&] {
    EXPECT_EQ(requests, before);
    auto item = std::make_shared<ContentItem>(loading);
    item->guid = u"first";
    loading->AddItem(loading->GetUrl(), item, true);
    // One item out of 50 is enough to lift the block; the feed need not be complete.
    loading->loadedRange = IndexRange{0, 1};
    loading->feedChanged(loading);
    EXPECT_FALSE(content().layoutsBlocked);
  });
  OnApp([&] {
    // The request that was held back is made once, after the feed change.
    EXPECT_EQ(requests, before + 1);
    // The controller lets go of this feed before the test's own pointer to it goes out of scope.
    feeds()->ClearFeed();
  });
}

TEST(ContentLayerFeeds, HaveContentWithAnItemOrWhenCompletelyLoaded) {
  // An item is enough even with 1 of 10 loaded. Without one, the loaded range must equal the
  // bounds, which an empty feed that has finished loading fulfils with {0, 0} and {0, 0}.
  struct Case {
    const char* name;
    int items;
    IndexRange loaded, bounds;
    bool has_content;
  } cases[] = {
      {"an item", 1, {0, 1}, {0, 10}, true},
      {"complete and empty", 0, {0, 0}, {0, 0}, true},
      {"still loading", 0, {0, 0}, {0, 10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentFeedPtr feed = ContentFeed::CreateEmpty();
    for (int i = 0; i < c.items; ++i) {
      auto item = std::make_shared<ContentItem>(feed);
      item->guid = u"g";
      feed->AddItem(u"http://photos.example/f", item, true);
    }
    feed->loadedRange = c.loaded;
    feed->bounds = c.bounds;
    EXPECT_EQ(ContentLayer::FeedHasContent(feed), c.has_content);
  }
  // No feed at all counts as no content and must be accepted as an argument.
  EXPECT_FALSE(ContentLayer::FeedHasContent(nullptr));
}

TEST_F(ContentSwitch, CrowdedToolBarsHide) {
  // The bars hide when lower bar, menu and 16 exceed the window's height, or when search field,
  // menu and 200 exceed its width of 1000. The first two rows try the height: 43 + 450 + 16 = 509
  // is too much for 500 but fits 520. The last two try the width: 400 + 450 + 200 = 1050 is too
  // much, 300 + 450 + 200 = 950 fits. In each row the other direction has room, so one sum
  // decides.
  struct Case {
    float window_height, menu_height, lower_height, search_width, menu_width;
    bool hidden;
  } cases[] = {
      {500, 450, 43, 200, 200, true},  // 43 + 450 + 16 > 500
      {520, 450, 43, 200, 200, false},
      {800, 300, 43, 400, 450, true},  // 400 + 450 + 200 > 1000
      {800, 300, 43, 300, 450, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window_height);
    OnApp([&] {
      Window* shown = ui->GetWindow();
      shown->bounds = LmRect{0, 0, 1000, c.window_height};
      HudLayer* hud = ui->GetHudLayer();
      hud->sidebarMenu.bounds = LmRect{0, 0, c.menu_width, c.menu_height};
      hud->lowerNav.bounds = LmRect{0, 0, 1000, c.lower_height};
      hud->upperNav.searchLayer.bounds = LmRect{0, 0, c.search_width, 24};
      // Called directly once the sizes are set, so the result can be read in the same task. The
      // same view serves all rows, so a shown row after a hidden one also proves that the bars
      // come back.
      content().layout();
      EXPECT_EQ(hud->toolbarsHidden, c.hidden);
    });
  }
}

TEST(ContentLayerMatrix, ScalesOnlyTheRowsThatAreNotOne) {
  // The factors differ, so swapping x and y would show: the first diagonal entry must be 2 and the
  // second 1.
  const Matrix4 m = MakeScaleMatrix(2, 1);
  EXPECT_FLOAT_EQ(m.at(0, 0), 2);
  EXPECT_FLOAT_EQ(m.at(1, 1), 1);
  EXPECT_FLOAT_EQ(m.at(2, 2), 1);
  // Two factors of one must leave the matrix recognisable as the identity.
  EXPECT_TRUE(MakeScaleMatrix(1, 1).IsIdentity());
}

}  // namespace
}  // namespace lumetra
