/*
 * Takes the controller through its life: opening a window, closing it, opening again, deletion,
 * full screen, links, item drags and switching between wall and detail view. The fixture supplies
 * a recording window and host, so the tests read what was shown, captured, drawn or sent to the
 * browser instead of causing it. Calls run on the app thread through OnApp. Work the controller
 * puts off, such as deleting itself or leaving full screen, is checked in a following OnApp, and
 * view changes after a Tick. Tests that open a window close it again, as the number of open
 * windows is counted across controllers.
 */
#include "src/core/views/ui_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/shell.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/render/bitmap.h"
#include "src/core/service/shared_stats_log_updater.h"
#include "src/core/service/stats_log.h"
#include "src/core/service/stats_log_updater.h"
#include "src/core/toolkit/drag_pane.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/interactive_mode_mgr.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/sidebar/layout_manager.h"
#include "src/core/views/slideshow_controller.h"
#include "tests/support/stats_events.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using ovtest::RecordingWindow;
using ovtest::WallView;

// A feed at |url| with items "a", "b", "c" (their guids).
ContentFeedPtr MakeFeed(const std::u16string& url) {
  // The feed is filled by hand, without loading, so the ranges have to be set here as well. Their
  // end is exclusive: 0 to 3 for the three items, to be kept in step with the list of guids.
  ContentFeedPtr feed = ContentFeed::CreateEmpty();
  feed->SetUrl(url);
  for (const char16_t* guid : {u"a", u"b", u"c"}) {
    auto item = std::make_shared<ContentItem>(feed);
    item->guid = guid;
    item->title = guid;
    item->link = url + u"#" + guid;
    feed->AddItem(url, item, true);
  }
  feed->loadedRange = feed->bounds = IndexRange{0, 3};
  return feed;
}

// Opening, closing and opening again.

TEST_F(WallView, OpensClosesAndOpensAgainWithTheSameMainLayer) {
  MainLayer* main = nullptr;
  // These counts belong to objects shared by the whole process and may already have been raised,
  // so the checks below compare with the values found here.
  int32_t restores = 0;
  int32_t shared_closes = 0;
  int32_t shared_uploads = 0;
  OnApp([&] {
    main = ui->GetMainLayer();
    ASSERT_TRUE(main);
    restores = LoginManager::Instance().restore_count();
    shared_closes = SharedStatsLog::Instance().closes();
    shared_uploads = SharedStatsLogUpdater::Instance().upload_requests();
    EXPECT_FALSE(ui->IsOpen());
    EXPECT_EQ(UIController::OpenWindowCount(), 0);
  });
  Open();
  // Declared outside the tasks because it is handed over in one and its references are counted in
  // the next, after the close.
  BitmapPtr picture;
  OnApp([&] {
    ASSERT_EQ(windows.size(), 1u);
    RecordingWindow* shown = window();
    EXPECT_EQ(modes, std::vector<int>{UIController::kFullScreenPlacement});
    EXPECT_TRUE(shown->shown);
    EXPECT_EQ(shown->root_layer, main);
    EXPECT_EQ(main->window, shown);
    EXPECT_EQ(ui->GetFocusChain()->window, shown);
    EXPECT_TRUE(ui->IsOpen());
    EXPECT_TRUE(ui->IsWallMode());
    EXPECT_EQ(UIController::OpenWindowCount(), 1);
    EXPECT_EQ(host.notices, std::vector<bool>{true});
    EXPECT_EQ(LoginManager::Instance().restore_count(), restores + 1);
    std::u16string width;
    ASSERT_TRUE(SharedServiceMgr::Instance().systemProperties->Get(u"sys.window-width", width));
    // Full screen covers the screen of the foreground window.
    EXPECT_FALSE(shown->bounds.IsEmpty());
    // The width is published as text, so the expected value goes through the same formatting
    // before it is compared.
    EXPECT_EQ(width, FloatToWideString(shown->bounds.width));

    // Opening again while shown changes nothing.
    EXPECT_FALSE(ui->SetupUI(nullptr, LmRect()));
    EXPECT_EQ(windows.size(), 1u);
    EXPECT_EQ(host.notices.size(), 1u);

    // A drag under way, drawn once so its picture has a texture.
    picture = Bitmap::CreateFilled(64, 64, 1, 0, 0, 1);
    // The drag carries a picture and no item, which is enough to make the drag pane capture the
    // pointer.
    ui->BeginItemDrag(nullptr, picture);
    EXPECT_EQ(shown->captured_layer, &main->dragPane);
    EXPECT_TRUE(main->dragPane.IsDragging());
  });
  Tick(0.25);
  OnApp([&] {
    // Painting gives the dragged picture its texture. Without it the checks for no live textures
    // after the close would prove little.
    window()->Paint();
    EXPECT_GT(window()->LiveTextures(), 0);
    EXPECT_GT(picture->ref_count(), 1);

    ui->close();
    // The fixture still holds the recording window after the close, so its final state can be read
    // although the controller has let go of it.
    RecordingWindow* closed = window();
    EXPECT_TRUE(closed->closed);
    EXPECT_FALSE(closed->shown);
    EXPECT_EQ(closed->root_layer, nullptr);
    EXPECT_EQ(closed->focused_layer, nullptr);
    EXPECT_EQ(closed->LiveTextures(), 0);
    EXPECT_EQ(main->window, nullptr);
    EXPECT_EQ(ui->GetWindow(), nullptr);
    EXPECT_EQ(ui->GetFocusChain()->window, nullptr);
    EXPECT_FALSE(main->dragPane.IsDragging());
    // A count of 1 shows that both the drag pane and the window's drawing have dropped the
    // picture.
    EXPECT_EQ(picture->ref_count(), 1) << "only the test holds the dragged picture";
    EXPECT_EQ(main->content.current(), nullptr);
    EXPECT_FALSE(ui->IsOpen());
    EXPECT_EQ(UIController::OpenWindowCount(), 0);
    EXPECT_EQ(host.notices, (std::vector<bool>{true, false}));
    // The main layer outlives the window, so panels and search text have to be reset at close, or
    // they would turn up again at the next opening.
    EXPECT_TRUE(main->hud.statusPanel.hidden);
    EXPECT_TRUE(main->hud.aboutPanel.hidden);
    EXPECT_TRUE(main->hud.panelContainer.notificationPanel->hidden);
    EXPECT_FALSE(main->hud.upperNav.searchLayer.has_text);
    // Closing is recorded twice, in the controller's own log and in the shared one, and each has
    // its upload set going.
    EXPECT_EQ(ovtest::CountEvents(*ui->GetStatsLog(), StatsLog::kClose), 1);
    EXPECT_EQ(SharedStatsLog::Instance().closes(), shared_closes + 1);
    EXPECT_EQ(ui->GetStatsLogUpdater()->uploads_started(), 1) << "the session log goes up at close";
    EXPECT_EQ(SharedStatsLogUpdater::Instance().upload_requests(), shared_uploads + 1);

    // Closing what is closed does nothing.
    ui->close();
    EXPECT_EQ(host.notices.size(), 2u);
    EXPECT_EQ(UIController::OpenWindowCount(), 0);

    ASSERT_TRUE(ui->SetupUI(nullptr, LmRect()));
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(window()->root_layer, main) << "the same main layer in the new window";
    EXPECT_EQ(main->window, window());
    EXPECT_TRUE(ui->IsWallMode());
    EXPECT_EQ(host.notices, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(LoginManager::Instance().restore_count(), restores + 1)
        << "only the first window of the process restores the session";
    ui->close();
  });
}

TEST_F(WallView, DeletingTheControllerLeavesNoWindowTimerOrListBehind) {
  Open();
  UIController* raw = nullptr;
  OnApp([&] {
    // The fixture gives up ownership, because DeleteLater destroys the controller and a second
    // owner would delete it again.
    raw = ui.release();
    raw->GetSlideshowController()->Toggle();
    // A running timer is what makes the later clock advance a real test: it would tick if the
    // deletion had left it behind.
    EXPECT_TRUE(raw->GetSlideshowController()->timer_running());
    EXPECT_EQ(SharedServiceMgr::Instance().uiControllers.count(raw), 1u);
    raw->DeleteLater();
    // Still usable until the task runs.
    EXPECT_TRUE(raw->IsOpen());
  });
  OnApp([&] {
    // The controller is gone by now. |raw| serves only as a key to look up and must not be
    // dereferenced.
    EXPECT_EQ(SharedServiceMgr::Instance().uiControllers.count(raw), 0u);
    EXPECT_TRUE(window()->closed);
    EXPECT_EQ(window()->root_layer, nullptr);
    EXPECT_EQ(window()->LiveTextures(), 0);
    EXPECT_EQ(UIController::OpenWindowCount(), 0);
  });
  // The slideshow's interval passes with nothing left to tick.
  clock.AdvanceSeconds(10);
  // An empty task makes the test wait for the app thread, so that whatever a leftover tick had
  // posted would run before the test ends.
  OnApp([] {});
}

TEST_F(WallView, StartFullScreenFlipsTheFlagOnceTheWindowIsShown) {
  SetPreference(kPrefLaunchingStartFullscreen, u"yes");
  OnApp([&] {
    // The handle only has to be non-null: with a parent the window is created embedded, whatever
    // the preference says.
    ASSERT_TRUE(ui->SetupUI(reinterpret_cast<HWND>(1), LmRect{0, 0, 800, 600}));
    EXPECT_EQ(modes, std::vector<int>{UIController::kEmbeddedPlacement});
    EXPECT_TRUE(ui->is_full_screen());
    // |modes| holds the placement the window was created with, so the full-screen mode seen here
    // came from a later switch on the same window.
    EXPECT_EQ(window()->placement_mode, UIController::kFullScreenPlacement);
    EXPECT_TRUE(ui->GetMainLayer()->hud.lowerNav.showsFullScreen);
    ui->ToggleFullScreen();
    EXPECT_FALSE(ui->is_full_screen());
    EXPECT_TRUE(ui->GetMainLayer()->hud.upperNav.backButton.hidden);
    ui->close();
  });
}

// Where URLs go.

TEST_F(WallView, UrlsGoToFeedsLayoutsOrTheBrowser) {
  Open();
  // A matching scheme is cut off and the rest becomes the feed's address. The match is
  // case-sensitive, so "FEED:" goes to the browser as it stands and counts as no use. The layout
  // address does count, though nothing opens.
  struct Case {
    std::u16string url;
    std::u16string feed;     // the current feed's address afterwards
    std::u16string layout;   // the layout manager's address afterwards
    std::u16string browser;  // what the browser was asked to open
    int feature_uses;        // feed-or-layout uses recorded
  } cases[] = {
      {u"feed:http://127.0.0.1:9/a.xml", u"http://127.0.0.1:9/a.xml", u"", u"", 1},
      {u"jsfeed:http://127.0.0.1:9/s.js", u"http://127.0.0.1:9/s.js", u"", u"", 1},
      {u"FEED:http://127.0.0.1:9/b.xml", u"", u"", u"FEED:http://127.0.0.1:9/b.xml", 0},
      // With no category on show a layout address has nowhere to open.
      {u"layout:channels/top", u"", u"", u"", 1},
      {u"http://photos.example/p/1", u"", u"", u"http://photos.example/p/1", 0},
  };
  for (const Case& c : cases) {
    // Narrowing character by character works because the addresses are plain ASCII.
    SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
    OnApp([&] {
      // Feed, layout and opened links are cleared first, so an empty expectation means that this
      // link opened nothing and not that an earlier case was undone.
      ui->GetFeedController()->ClearFeed();
      ui->GetLayoutManager()->CloseLayout();
      host.opened.clear();
      const int32_t uses = SharedStatsLog::Instance().GetFeatureUseCount(kFeatureFeedOrLayoutUrl);
      ui->OpenLink(c.url, u"");
      const ContentFeedPtr& feed = ui->GetFeedController()->GetCurrentFeed();
      // With no current feed the address counts as empty, which is what the cases that open no
      // feed expect.
      EXPECT_EQ(feed ? feed->GetUrl() : u"", c.feed);
      EXPECT_EQ(ui->GetLayoutManager()->current_address(), c.layout);
      if (c.browser.empty()) {
        EXPECT_TRUE(host.opened.empty());
      } else {
        ASSERT_EQ(host.opened.size(), 1u);
        EXPECT_EQ(host.opened[0].url, c.browser);
        EXPECT_FALSE(host.opened[0].new_tab);
        EXPECT_TRUE(host.opened[0].foreground);
      }
      EXPECT_EQ(SharedStatsLog::Instance().GetFeatureUseCount(kFeatureFeedOrLayoutUrl),
                uses + c.feature_uses);
    });
  }
  OnApp([&] { ui->close(); });
}

TEST_F(WallView, AFileLinkShowsItsFolderOnlyForAFeedThatMayReadIt) {
  Open();
  const fs::path pictures = profile.root() / "pictures";
  const fs::path picture = pictures / "p.jpg";
  fs::create_directories(pictures);
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // link points to it.
  std::ofstream(picture) << "x";
  const std::u16string file_url = u"file://" + picture.u16string();
  std::vector<std::vector<std::string>> file_manager;
  // Requests to the file manager are recorded and reported as successful, so no program starts
  // during the test.
  ovp::SetFileManagerOpenerForTesting([&](const std::vector<std::string>& argv) {
    file_manager.push_back(argv);
    return true;
  });
  // The link is the same in the three cases and only the feed's reading scope differs. Just the
  // scope that covers the picture's own folder lets the folder be shown.
  struct Case {
    const char* name;
    LocalReadScope scope;
    bool shown;
  } cases[] = {
      {"a feed from outside", LocalReadScope(), false},
      {"the person's own folder", LocalReadScope::ForFolder(u"file://" + pictures.u16string()), true},
      {"another folder", LocalReadScope::ForFolder(u"file://" + (profile.root() / "other").u16string()),
       false},
  };
  // The other folder really exists, so the refusal comes from the scope and not from a missing
  // directory.
  fs::create_directories(profile.root() / "other");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_manager.clear();
    OnApp([&] {
      // Where the scope does not permit a feed at this local address, Create returns null. A feed
      // with a web address then takes its place, so the link is still judged against a current
      // feed.
      ContentFeedPtr feed = ContentFeed::Create(
          u"file://" + (pictures / "feed.xml").u16string(), ContentSources::kRss, c.scope);
      if (!feed)
        feed = MakeFeed(u"http://photos.example/feed.xml");
      ui->GetFeedController()->SetFeed(feed);
      host.opened.clear();
      ui->OpenLink(file_url, u"");
      EXPECT_TRUE(host.opened.empty()) << "a file is never opened in the browser";
      ui->GetFeedController()->ClearFeed();
    });
    if (c.shown) {
      ASSERT_EQ(file_manager.size(), 1u);
      // The last argument is the directory that holds p.jpg, not the file's own path.
      EXPECT_EQ(file_manager[0], (std::vector<std::string>{"xdg-open", pictures.string()}))
          << "the picture's folder is shown; the picture is not opened";
    } else {
      EXPECT_TRUE(file_manager.empty());
    }
  }
  ovp::SetFileManagerOpenerForTesting(nullptr);
  OnApp([&] { ui->close(); });
}

TEST_F(WallView, LinksResolveAgainstTheFeedAndSelectTheirItem) {
  Open();
  OnApp([&] {
    ContentFeedPtr feed = MakeFeed(u"http://photos.example/gallery/feed.xml");
    ui->GetFeedController()->SetFeed(feed);
    // The link is relative to the feed's address: ".." leaves /gallery/, which gives /about.html
    // on the same host. The second argument is a guid, and that item becomes the selected one.
    ui->OpenLink(u"../about.html", u"b");
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0].url, u"http://photos.example/about.html");
    ASSERT_TRUE(ui->GetFeedController()->GetSelectedItem());
    EXPECT_EQ(ui->GetFeedController()->GetSelectedItem()->guid, u"b");
    // An item the feed does not hold yet waits for it.
    ui->OpenLink(u"http://photos.example/x", u"later");
    EXPECT_EQ(ui->GetFeedController()->pending_item_id, u"later");
    ui->close();
  });
}

TEST_F(WallView, ControlHeldInFullScreenLeavesItThenOpensABackgroundTab) {
  Open();
  // Control matters only while the preference is off: it then opens a background tab and ends full
  // screen. With the preference on, the link opens in a new foreground tab and full screen stays,
  // with or without control.
  struct Case {
    const char* name;
    int modifiers;
    std::u16string newtab_preference;
    bool new_tab, foreground, leaves_full_screen;
  } cases[] = {
      {"control held", kModifierControl, u"no", true, false, true},
      {"plain", 0, u"no", false, true, false},
      {"new-tab preference", 0, u"yes", true, true, false},
      {"control with the preference", kModifierControl, u"yes", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPreference(kPrefLinkoutNewTab, c.newtab_preference);
    bool was_full_screen = false;
    OnApp([&] {
      host.opened.clear();
      // Set again for each case, because the first one leaves the window embedded.
      window()->placement_mode = UIController::kFullScreenPlacement;
      was_full_screen = ui->is_full_screen();
      // OpenLink takes no modifiers. It goes by the window's last event, so the held key is
      // written there.
      window()->last_event.modifiers = c.modifiers;
      ui->OpenLink(u"http://photos.example/p/2", u"");
      ASSERT_EQ(host.opened.size(), 1u);
      EXPECT_EQ(host.opened[0].new_tab, c.new_tab);
      EXPECT_EQ(host.opened[0].foreground, c.foreground);
      // Leaving full screen waits for the current event to end.
      EXPECT_EQ(window()->placement_mode, UIController::kFullScreenPlacement);
    });
    // A separate task, so the switch that was put off until the end of the event has run by now.
    OnApp([&] {
      EXPECT_EQ(window()->placement_mode, c.leaves_full_screen ? UIController::kEmbeddedPlacement
                                                               : UIController::kFullScreenPlacement);
      // The flag is compared with its earlier value and not with a fixed one, because the window's
      // mode was set directly above, without going through the controller.
      EXPECT_EQ(ui->is_full_screen() != was_full_screen, c.leaves_full_screen);
    });
  }
  OnApp([&] { ui->close(); });
}

// Item drags.

TEST_F(WallView, AnItemDragCarriesTheItemAndItsPictureUnderThePointer) {
  Open();
  OnApp([&] {
    ContentFeedPtr feed = MakeFeed(u"http://photos.example/feed.xml");
    ui->GetFeedController()->SetFeed(feed);
    ContentItemPtr item = feed->FindItemByGuid(u"c");
    // The picture is 300 by 200, but the layer under the pointer is expected to be 120 by 120
    // whatever the picture's shape. Its anchor of one half each way puts the middle at the
    // pointer.
    BitmapPtr picture = Bitmap::CreateFilled(300, 200, 0, 0, 1, 1);
    ui->BeginItemDrag(item, picture);

    DragPane& pane = ui->GetMainLayer()->dragPane;
    EXPECT_EQ(window()->captured_layer, &pane);
    ASSERT_TRUE(pane.dragInfo && pane.imageLayer);
    EXPECT_EQ(pane.imageLayer->bitmap, picture);
    EXPECT_FLOAT_EQ(pane.imageLayer->anchor_x, 0.5f);
    EXPECT_FLOAT_EQ(pane.imageLayer->anchor_y, 0.5f);
    EXPECT_EQ(pane.imageLayer->bounds, (LmRect{0, 0, 120, 120}));
    // Attachments are stored by drag type behind a common base. The cast gives null if one is
    // absent or holds another type of value, and the assertion below stops the test before either
    // is used.
    auto* carried = dynamic_cast<DragAttachmentT<ContentItemPtr>*>(
        pane.dragInfo->attachments[kDragTypeContentItem].get());
    auto* image = dynamic_cast<DragAttachmentT<BitmapPtr>*>(
        pane.dragInfo->attachments[kDragTypeImage].get());
    ASSERT_TRUE(carried && image);
    EXPECT_EQ(carried->value, item);
    EXPECT_EQ(image->value, picture);
    EXPECT_EQ(ui->GetDragListener()->events_seen, 1) << "the drag's start reached the listener";
    const auto& events = ui->GetStatsLog()->events();
    ASSERT_FALSE(events.empty());
    // The drag is the latest event in the log and names the item, so the event can be traced to
    // what was dragged.
    EXPECT_EQ(events.back().kind, StatsLog::kItemEvent);
    EXPECT_EQ(events.back().id, kItemDrag);
    EXPECT_EQ(events.back().item, item);
    ui->close();
  });
}

// Settings read by the back ends.

TEST_F(WallView, TheMultisampleLevelIsTheNumberedPreferenceWithinItsLimits) {
  // The whole text has to be a number: "4 " with its trailing space counts as none and gives 0,
  // like "auto". Numbers outside the limits go to the nearer one, 17 to the maximum and -3 to the
  // minimum, and so do those far too long for an int32_t, which must not wrap round.
  struct Case {
    std::u16string preference;
    int32_t level;
  } cases[] = {
      {u"auto", 0},  // the built-in configuration's level
      {u"x", 0},
      {u"4 ", 0},
      {u"", 0},
      {u"4", 4},
      {u"16", 16},
      {u"17", UIController::kMaxMultisampleLevel},
      {u"-3", UIController::kMinMultisampleLevel},
      {u"99999999999999999999999", UIController::kMaxMultisampleLevel},
      {u"-99999999999999999999999", UIController::kMinMultisampleLevel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preference.begin(), c.preference.end()));
    SetPreference(kPrefGfxMultisampling, c.preference);
    // No window is opened here. The level follows each change of the preference at the next call.
    OnApp([&] { EXPECT_EQ(ui->GetMultisampleLevel(), c.level); });
  }
}

// The displays.

TEST_F(WallView, TheDetailViewEndsInteractiveModeOnce) {
  Open();
  OnApp([&] {
    std::vector<bool> states;
    struct Listener : has_slots {
      // A local struct cannot use the variables of the function around it, so the list is reached
      // through a pointer set below.
      std::vector<bool>* states;
      void changed(bool on) { states->push_back(on); }
    } listener;
    listener.states = &states;
    InteractiveModeMgr* mode = ui->GetInteractiveModeMgr();
    mode->connect(&listener, &Listener::changed);
    // A value other than 0, so that the reset by ShowDetail can be seen.
    mode->set_selection_time(5);
    mode->SetInteractive(true);
    ui->ShowDetail();
    EXPECT_FALSE(mode->active);
    EXPECT_EQ(mode->selection_time, 0);
    // The mode is already off, so this second call must send no signal. The list keeps one true
    // and one false.
    ui->ShowDetail();
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    // The listener lives on this task's stack, so it is taken off before it goes out of scope and
    // before the close can change the mode again.
    mode->disconnect(&listener);
    ui->close();
  });
}

TEST_F(WallView, ReturningToTheWallStopsTheSlideshow) {
  Open();
  OnApp([&] {
    ContentFeedPtr feed = MakeFeed(u"http://photos.example/feed.xml");
    ui->GetFeedController()->SetFeed(feed);
    // An item is selected before ShowDetail, so that the detail view has one to show.
    ui->GetFeedController()->SelectItemById(u"a");
    ui->ShowDetail();
  });
  // Two seconds let the change of view finish before the mode is read.
  Tick(2);
  OnApp([&] {
    ASSERT_TRUE(ui->IsDetailMode());
    SlideshowController* slideshow = ui->GetSlideshowController();
    slideshow->Toggle();
    ASSERT_TRUE(slideshow->running);
    ui->ShowWall();
    // Checked in the same task as ShowWall: both the state and its timer stop at once, without
    // waiting for the view to finish changing.
    EXPECT_FALSE(slideshow->running);
    EXPECT_FALSE(slideshow->timer_running());
  });
  Tick(2);
  OnApp([&] {
    EXPECT_TRUE(ui->IsWallMode());
    ui->close();
  });
}

}  // namespace
}  // namespace lumetra
