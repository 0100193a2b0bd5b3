/*
 * Exercises three message panels of the interface: one for searching and loading, one for short
 * notices and one for failures. Each fixture opens a panel view before its test body. Panel state
 * is read and changed inside OnApp, while the clock is moved between those blocks with Tick, Run
 * or Wait, so a check sees the panel as of the last clock step. A check made in the same block as
 * the action before it therefore catches a fade still under way, and asks IsFadingOut instead of
 * hidden. The feed tests put two feeds into the controller in turn, so that a cancel has an
 * earlier one to return to.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/localization_manager.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/text_link_button.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/sidebar/fail_panel.h"
#include "src/core/views/sidebar/notification_panel.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/sidebar/status_panel.h"
#include "tests/support/panel_view.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;
using Op = RecordingWindow::Op;

class StatusPanelTest : public ovtest::PanelView {
 protected:
  void SetUp() override {
    PanelView::SetUp();
    Open();
  }
  StatusPanel& status() { return hud().statusPanel; }
  // The panel's height after this frame's layout, and whether it draws the
  // progress bar (more than its nine background parts).
  std::pair<float, bool> Shape() {
    // The result is filled in by reference inside the block and returned afterwards, which relies
    // on OnApp finishing the block before it returns.
    std::pair<float, bool> shape;
    OnApp([&] {
      // The height is brought up to date here, so the caller only has to move the clock first.
      status().LayoutIfNeeded();
      shape.first = status().bounds.height;
      RecordingWindow& w = *window();
      // Earlier frames have recorded their own calls; without clearing them the count would
      // include more than this one draw.
      w.ClearCalls();
      status().draw(&w);
      shape.second = w.CallsOf(Op::kDrawImageQuad).size() > 9;
    });
    return shape;
  }
};

TEST_F(StatusPanelTest, ALongQueryIsCutAndAnEmptyOneNamesOnlyTheProvider) {
  // The two queries sit on either side of the limit. 25 characters are cut to the first 21 plus
  // three dots, which makes 24 again; 24 characters pass unchanged.
  struct Case {
    std::u16string query;
    std::u16string shown_query;
  } cases[] = {
      {u"abcdefghijklmnopqrstuvwxy", u"abcdefghijklmnopqrstu..."},  // 25
      {u"abcdefghijklmnopqrstuvwx", u"abcdefghijklmnopqrstuvwx"},   // 24
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.shown_query));
    OnApp([&] {
      status().ShowSearching(c.query, u"Loop");
      EXPECT_EQ(status().message, GetSearchingForText(c.shown_query, u"Loop"));
      // The comparison above would still hold if the localized sentence dropped its query
      // argument, since both sides come from the same text. This looks for the query itself.
      EXPECT_NE(status().message.find(c.shown_query), std::u16string::npos);
    });
  }
  OnApp([&] {
    // An empty query uses a different text key, with the provider as its only argument, so no gap
    // is left where the query would stand.
    status().ShowSearching(u"", u"Loop");
    EXPECT_EQ(status().message, GetLocalizedStringWithArg("status-panel.searching", u"Loop"));
    EXPECT_NE(status().message.find(u"Loop"), std::u16string::npos);
    EXPECT_FALSE(status().hidden);
    EXPECT_EQ(status().icon.image(), UIParts::Instance().GetPart("icon.search"));
    EXPECT_FLOAT_EQ(status().icon.opacity, 0.8f);
  });
}

TEST_F(StatusPanelTest, AFinalStateFadesTheBarOutWhileThePanelShrinks) {
  OnApp([&] { status().ShowLoading(); });
  auto shape = Shape();
  EXPECT_FLOAT_EQ(shape.first, 76) << "shown from hidden: the bar row at once";
  EXPECT_TRUE(shape.second);
  Run(0.3);
  // The panel is already on show here, so its height moves gradually instead of jumping as it did
  // from hidden.
  OnApp([&] { status().ShowNoSearchResults(); });
  Tick(0.25);
  shape = Shape();
  // The height goes from 76 to 58, a change of 18. Half of that is 9, giving 67 after a quarter of
  // a second.
  EXPECT_NEAR(shape.first, 67, 0.5f) << "half way";
  EXPECT_TRUE(shape.second) << "the bar fades out";
  Run(0.3);
  shape = Shape();
  EXPECT_FLOAT_EQ(shape.first, 58);
  EXPECT_FALSE(shape.second);
  OnApp([&] {
    EXPECT_EQ(status().message, GetLocalizedString("status-panel.no-search-results"));
    EXPECT_EQ(status().glow_phase, 0) << "the sweep starts over next time";
  });
}

TEST_F(StatusPanelTest, TheStatesPickTheirIconTextAndBar) {
  struct Case {
    const char* what;
    std::function<void(StatusPanel&)> show;
    const char* icon;
    const char* key;  // the text's key, or null for the given text
    std::u16string given;
    // The value the bar is heading for, 1 while work goes on and 0 for a final state. The target
    // is compared because the current value may still be moving.
    float progress;
  } cases[] = {
      {"loading", [](StatusPanel& s) { s.ShowLoading(); }, "icon.loading",
       "status-panel.loading-general", u"", 1},
      {"no items", [](StatusPanel& s) { s.ShowNoItemsInFeed(); }, "icon.notfound",
       "status-panel.no-items-in-feed", u"", 0},
      {"not found", [](StatusPanel& s) { s.ShowNotFoundMessage(u"gone"); }, "icon.notfound",
       nullptr, u"gone", 0},
      {"loading text", [](StatusPanel& s) { s.ShowLoadingMessage(u"Local pictures"); },
       "icon.search", nullptr, u"Local pictures", 1},
      {"loading nothing", [](StatusPanel& s) { s.ShowLoadingMessage(u""); }, "icon.search",
       "status-panel.loading-general", u"", 1},
  };
  // One panel runs through all the cases in order, so each state must also replace what the one
  // before it left. The last case falls back to the general loading text but keeps the search
  // icon, unlike ShowLoading.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnApp([&] {
      c.show(status());
      const std::u16string text = c.key ? GetLocalizedString(c.key) : c.given;
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(status().icon.image(), UIParts::Instance().GetPart(c.icon));
      EXPECT_EQ(status().message, text);
      EXPECT_EQ(status().progress.to, c.progress);
      EXPECT_GT(status().text.bounds.width, 0) << "the text is rendered";
    });
  }
}

TEST_F(StatusPanelTest, CancelHidesAndGoesBack) {
  constexpr char16_t kA[] = u"http://127.0.0.1:9/a.xml";
  constexpr char16_t kB[] = u"http://127.0.0.1:9/b.xml";
  OnApp([&] {
    for (const char16_t* url : {kA, kB}) {
      ContentFeedPtr feed = ContentFeed::Create(url, ContentSources::kRss);
      auto item = std::make_shared<ContentItem>(feed);
      item->guid = u"x";
      feed->AddItem(feed->GetUrl(), item, true);
      // The loaded range and the bounds are both set by hand to the one item added above.
      feed->loadedRange = feed->bounds = IndexRange{0, 1};
      ui->GetFeedController()->SetFeed(feed);
    }
    status().ShowLoading();
  });
  Run(0.3);
  OnApp([&] {
    status().layout();
    status().cancel_button.Activate(true);
  });
  OnApp([&] { EXPECT_EQ(ui->GetFeedController()->GetCurrentFeed()->GetUrl(), kA); });

  // The cancel itself hides the panel (a panel of no view goes nowhere).
  OnApp([&] {
    // Destroyed at the end of this block, so only the start of the fade can be seen, not its end.
    StatusPanel alone;
    alone.ShowLoading();
    alone.CancelClicked();
    EXPECT_TRUE(alone.IsFadingOut());
  });
}

class NotificationPanelTest : public ovtest::PanelView {
 protected:
  void SetUp() override {
    PanelView::SetUp();
    Open();
  }
  NotificationPanel& notice() { return *panels().notificationPanel; }
  bool Hidden() {
    bool hidden = false;
    OnApp([&] { hidden = notice().hidden; });
    return hidden;
  }
  // Moves the clock on by |seconds| in frames, letting due timer ticks run.
  void Wait(double seconds) {
    // Runs in quarter-second frames, so 1.5 seconds take six. A length between two steps is
    // rounded up to the next one, and the small margin keeps a rounding error from adding a frame.
    for (double t = 0; t < seconds - 1e-9; t += 0.25) {
      Tick(0.25);
      RunTimers();
    }
  }
};

TEST_F(NotificationPanelTest, ASecondNoticeReplacesTheFirstAndRestartsTheTimer) {
  OnApp([&] { notice().ShowMessage(u"first", UIParts::Instance().GetPart("icon.servererr")); });
  Wait(3);
  OnApp([&] { notice().ShowMessage(u"second", UIParts::Instance().GetPart("icon.servererr")); });
  // Now seven seconds after the first notice but four after the second. A timer left over from the
  // first would have run out two seconds into this wait.
  Wait(4);
  EXPECT_FALSE(Hidden()) << "five seconds run from the second notice";
  OnApp([&] {
    EXPECT_EQ(notice().notice, u"second");
    // A single run shows that the second text took the place of the first and was not appended to
    // it.
    EXPECT_EQ(notice().runs.size(), 1u);
  });
  // Brings the second notice to 5.5 seconds. The half second past the interval also has to cover
  // any fade, as hidden is what gets checked.
  Wait(1.5);
  EXPECT_TRUE(Hidden());
}

TEST_F(NotificationPanelTest, TheNoticeIsCentredUnlessPlaced) {
  OnApp([&] {
    notice().ShowMessage(u"", UIParts::Instance().GetPart("icon.servererr"));
    notice().layout();
    const float icon_width = notice().icon.bounds.width;
    EXPECT_EQ(notice().runs.size(), 1u) << "one empty run";
    // The 0 stands for the width of the empty text, so what remains is the icon and fixed spacing.
    EXPECT_FLOAT_EQ(notice().bounds.width, icon_width + 10 + 0 + 5 + 36);
    EXPECT_FLOAT_EQ(notice().bounds.height, 36);
    // The centred position is rounded to a whole number: a window of 801 and a notice of 100 give
    // 350.5, which becomes 351.
    EXPECT_FLOAT_EQ(notice().position_x,
                    std::floor((window()->bounds.width - notice().bounds.width) / 2 + 0.5f));
    EXPECT_FLOAT_EQ(notice().position_y, 60);

    notice().ShowMessageSent({300, 420});
    notice().layout();
    EXPECT_FLOAT_EQ(notice().position_x, 300) << "kept through later layouts";
    EXPECT_FLOAT_EQ(notice().position_y, 420);
    EXPECT_EQ(notice().timer->GetInterval(), NotificationPanel::kShortSeconds);
    EXPECT_EQ(notice().notice, GetLocalizedString("notification-panel.message-sent"));

    // A plain message drops the point given to the notice before it; otherwise the panel would
    // stay at 420.
    notice().ShowMessage(u"again", UIParts::Instance().GetPart("icon.servererr"));
    notice().layout();
    EXPECT_FLOAT_EQ(notice().position_y, 60) << "centred again";
  });
}

TEST_F(NotificationPanelTest, TheLaunchFeedFailedLinkOpensTheSupportedSites) {
  OnApp([&] {
    notice().ShowLaunchFeedFailed();
    EXPECT_EQ(notice().timer->GetInterval(), NotificationPanel::kLaunchFeedFailedSeconds);
    std::vector<TextSegment> segments;
    GetLocalizedSegments(segments, "notification-panel.launch-feed-failed");
    ASSERT_EQ(notice().runs.size(), segments.size());
    // The size of the list means that no link was found, which the assertion after the loop relies
    // on. With several links the last one would be taken.
    size_t link = segments.size();
    for (size_t i = 0; i < segments.size(); ++i) {
      if (segments[i].is_link)
        link = i;
    }
    ASSERT_LT(link, segments.size()) << "the text holds a link";
    // Runs and segments share their indexes, which the size check above makes usable. The cast
    // gives null if the run at the link's place is not a link button.
    auto* button = dynamic_cast<TextLinkButton*>(notice().runs[link].get());
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->click_action);
    button->click_action();
    StatsLog* log = ui->GetStatsLog();
    EXPECT_EQ(log->pending_close_mode,
              UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseGotoSupportedSites);
    EXPECT_TRUE(log->end_mode_pending);
  });
  // A failed assertion inside the block leaves only the block, not the test, so this line is still
  // reached and stops the test before an empty list is indexed.
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened[0], u"http://client.orvella.com/supported/");
}

TEST_F(NotificationPanelTest, LoggedInStandsWhereTheLoginPanelIs) {
  OnApp([&] {
    notice().ShowLoggedIn();
    notice().layout();
    EXPECT_FLOAT_EQ(notice().position_x, PanelContainer::kLoginPanelPoint.x);
    EXPECT_FLOAT_EQ(notice().position_y, PanelContainer::kLoginPanelPoint.y);
    EXPECT_EQ(notice().icon.image(), UIParts::Instance().GetPart("icon.loggedin"));
  });
}

class FailPanelTest : public ovtest::PanelView {
 protected:
  void SetUp() override {
    PanelView::SetUp();
    Open();
  }
  FailPanel& fail() { return *panels().failPanel; }
  // Makes a feed with a single item whose loaded range equals its bounds. The tests tell their
  // feeds apart by address, since the item's guid is the same in each.
  static ContentFeedPtr Feed(const char16_t* url) {
    ContentFeedPtr feed = ContentFeed::Create(url, ContentSources::kRss);
    auto item = std::make_shared<ContentItem>(feed);
    item->guid = u"x";
    feed->AddItem(feed->GetUrl(), item, true);
    feed->loadedRange = feed->bounds = IndexRange{0, 1};
    return feed;
  }
};

TEST_F(FailPanelTest, MadeHiddenAndHiddenAgainByANewFeed) {
  OnApp([&] {
    EXPECT_TRUE(fail().hidden);
    EXPECT_EQ(fail().position_x, PanelContainer::kFailPanelPoint.x);
    fail().Show();
    // The panel has to be shown first, as a hidden one could not prove that the new feed dismisses
    // it.
    ui->GetFeedController()->SetFeed(Feed(u"http://127.0.0.1:9/a.xml"));
    EXPECT_TRUE(fail().IsFadingOut());
  });
}

TEST_F(FailPanelTest, RetryReloadsAndCancelGoesBack) {
  OnApp([&] {
    ui->GetFeedController()->SetFeed(Feed(u"http://127.0.0.1:9/a.xml"));
    ui->GetFeedController()->SetFeed(Feed(u"http://127.0.0.1:9/b.xml"));
    fail().Show();
    fail().cancel_button.Activate(true);
    EXPECT_TRUE(fail().IsFadingOut());
    EXPECT_EQ(ui->GetFeedController()->GetCurrentFeed()->GetUrl(), u"http://127.0.0.1:9/a.xml");
    fail().Show();
    fail().retry_button.Activate(true);
    // The cancel has already led back to the first feed, and a retry stays on it, so the address
    // alone cannot show that anything happened. The log is searched for a feed ended by a reload
    // instead.
    bool reloaded = false;
    for (const auto& e : ui->GetStatsLog()->events()) {
      reloaded |= e.kind == StatsLog::kEndFeed &&
                  e.mode == UserActivityLog_EndFeedEvent_EndFeedMode_kEndReload;
    }
    EXPECT_TRUE(reloaded) << "the place was opened again";
    EXPECT_EQ(ui->GetFeedController()->GetCurrentFeed()->GetUrl(), u"http://127.0.0.1:9/a.xml");
  });
}

}  // namespace
}  // namespace lumetra
