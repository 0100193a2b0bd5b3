/*
 * Drives the bottom navigation bar of a live view and checks its layout, its login button, its
 * page and panel buttons, and the blend between its wall face and its detail face. The tests
 * change state through the feed controller, the UI controller or the LoginManager singleton, or
 * run a button's click_action directly, then read the bar's public fields. Reads and writes of the
 * view go through OnApp, while Tick, TickUntil, EnterDetail and LeaveDetail run between those
 * blocks to let frames pass. A second fixture covers the previous, play and next controls that the
 * bar shows in the detail face. Clicks are also checked through counts in the statistics log,
 * which add up over a test.
 */
#include "src/core/views/lower_nav_layer.h"

#include <gtest/gtest.h>

#include "src/core/account/contact_manager.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/storage.h"
#include "src/core/render/frame_clock.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/slideshow_controller.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/detail_view.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;

// Gives the image that UIParts holds under a name, so an expectation compares the image a button
// or bar holds with a named part and needs no pixels.
BitmapImage Part(const char* name) {
  return UIParts::Instance().GetPart(name);
}

class LowerNavTest : public ovtest::DetailView {
 protected:
  // LoginManager is a singleton that outlives the view, so a state set by one test would still be
  // there for the next. It is put back before the base class takes the view down.
  void TearDown() override {
    OnApp([] { LoginManager::Instance().SetState(kLoginStateNotLoggedIn); });
    DetailView::TearDown();
  }
  ContentLayer& content() { return ui->GetMainLayer()->content; }
};

TEST_F(LowerNavTest, TheBarGrowsIntoTheDetailFaceAndBack) {
  OnApp([&] {
    EXPECT_EQ(lowerNav().bounds.height, LowerNavLayer::kWallHeight);
    EXPECT_EQ(lowerNav().loginButton.opacity, 1);
    EXPECT_EQ(lowerNav().thumbstrip.opacity, 0);
    EXPECT_EQ(lowerNav().viewModeButton.normal_image(), Part("ln.slideshow"));
    EXPECT_EQ(lowerNav().background, Part("ln.bg"));
    // modeTarget is the display the view mode button leads to, not the one on show: the detail
    // while the wall is up, and the wall once the detail is up.
    EXPECT_EQ(lowerNav().modeTarget, &content().detail);
    // The selection comes before ShowDetail, so that the detail face has an item to show.
    feeds()->SelectItem(Item(2));
    ui->ShowDetail();
  });
  // The display changes once the wall has laid the item out full screen.
  ASSERT_TRUE(TickUntil(0.05, [&] { return content().current() == &content().detail; }));
  // A layout that comes back between frames starts the blend at the last
  // frame's time: a quarter second from when it started.
  double started = 0, now = 0;
  OnApp([&] {
    started = lowerNav().modeBlend.startTime;
    now = GetFrameClock();
  });
  // Ticks only what is left of the quarter second. If the blend started 0.05 seconds before the
  // clock's present value, this is 0.20 seconds.
  Tick(started + 0.25 - now);
  OnApp([&] {
    // The blend stands near one half here, so the login button on its way out and the detail
    // controls on their way in both have about half their opacity, and the height is between its
    // two end values.
    EXPECT_NEAR(lowerNav().bounds.height, 72, 1);
    EXPECT_NEAR(lowerNav().loginButton.opacity, 0.5f, 0.01f);
    EXPECT_NEAR(lowerNav().detailControls.opacity, 0.5f, 0.01f);
    EXPECT_EQ(lowerNav().viewModeButton.opacity, 1) << "stays through the blend";
    // Images and the mode target have already changed in mid-blend, whereas height and opacities
    // move gradually.
    EXPECT_EQ(lowerNav().viewModeButton.normal_image(), Part("ln.mode.wall"));
    EXPECT_EQ(lowerNav().background, Part("ln.detail.bg"));
    EXPECT_EQ(lowerNav().modeTarget, &content().wall);
    // Back before the blend ends (as the content layer says when the view
    // goes back): from the height reached.
    lowerNav().displayChanged(&content().wall);
    // Turning round starts from the progress reached, about 0.5, and heads for 0. A start from 1
    // would make the bar jump to its full height before shrinking.
    EXPECT_NEAR(lowerNav().modeBlend.from, 0.5f, 0.01f);
    EXPECT_EQ(lowerNav().modeBlend.to, 0);
  });
  LeaveDetail();
  OnApp([&] {
    EXPECT_EQ(lowerNav().bounds.height, LowerNavLayer::kWallHeight);
    EXPECT_EQ(lowerNav().helpButton.opacity, 1);
    EXPECT_EQ(lowerNav().badgeTile.opacity, 0);
  });
  // Entering through the helper checks the far end of the blend: full height, the wall's
  // preferences button gone and the thumbstrip fully visible.
  EnterDetail(2);
  OnApp([&] {
    EXPECT_EQ(lowerNav().bounds.height, LowerNavLayer::kFullScreenHeight);
    EXPECT_EQ(lowerNav().preferencesButton.opacity, 0);
    EXPECT_EQ(lowerNav().thumbstrip.opacity, 1);
    // The heads-up layer keeps the grown bar on the bottom edge.
    EXPECT_EQ(lowerNav().position_y + lowerNav().bounds.height, window()->bounds.height);
  });
}

TEST_F(LowerNavTest, TheButtonsLineUpFromTheRightEdge) {
  // One frame lets the layout run before positions are read.
  Tick(0.016);
  OnApp([&] {
    LowerNavLayer& bar = lowerNav();
    const float W = bar.bounds.width;
    // The chain is anchored 8 from the right edge, and each button checked below ends where its
    // neighbour begins. In a bar 1000 wide the full screen button ends at 992; if it is 40 wide it
    // starts at 952, which is then the right edge of the view mode button.
    EXPECT_EQ(bar.fullScreenButton.position_x + bar.fullScreenButton.bounds.width, W - 8);
    EXPECT_EQ(bar.viewModeButton.position_x + bar.viewModeButton.bounds.width,
              bar.fullScreenButton.position_x);
    EXPECT_EQ(bar.helpButton.position_x + bar.helpButton.bounds.width, bar.viewModeButton.position_x);
    EXPECT_EQ(bar.loginButton.position_x + bar.loginButton.bounds.width,
              bar.preferencesButton.position_x);
    // The thumbstrip fills the gap between the detail controls and the view mode button. With
    // controls 150 wide and that button at 900, it starts at 150 and is 750 wide.
    EXPECT_EQ(bar.thumbstrip.position_x, bar.detailControls.bounds.width);
    EXPECT_EQ(bar.thumbstrip.bounds.width, bar.viewModeButton.position_x - bar.thumbstrip.position_x);
    EXPECT_GT(bar.logoButton.bounds.width, 0) << "the logo part was found";
  });
}

TEST_F(LowerNavTest, TheLoginButtonFollowsTheLoginState) {
  // The rows form one sequence, because the loop does not reset the state between them. The
  // authorizing and anonymous rows depend on the row before for their image or tooltip, so moving
  // or inserting a row can change what they should expect.
  struct Case {
    const char16_t* state;
    bool enabled;
    const char* tooltip;
    const char* part;
  } cases[] = {
      {kLoginStateNotLoggedIn, true, "tooltip.login-to-orvella", "ln.login"},
      // Authorizing keeps the images of the state before.
      {kLoginStateAuthorizing, false, "tooltip.attempting-login", "ln.login"},
      {kLoginStateLoggedIn, true, "tooltip.logout", "ln.logout"},
      // Straight from a session to authorizing: the new look stays disabled.
      {kLoginStateAuthorizing, false, "tooltip.attempting-login", "ln.login"},
      {kLoginStateLoggedIn, true, "tooltip.logout", "ln.logout"},
      {kLoginStateLoginFailed, true, "tooltip.login-to-orvella", "ln.login"},
      // Only the images follow: the tooltip stays the last state's.
      {kLoginStateCreatingAnonymous, true, "tooltip.login-to-orvella", "ln.login"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.part));
    OnApp([&] {
      LoginManager::Instance().SetState(c.state);
      EXPECT_EQ(lowerNav().loginButton.enabled, c.enabled);
      EXPECT_EQ(lowerNav().loginButton.tooltip, GetLocalizedString(c.tooltip));
      EXPECT_EQ(lowerNav().loginButton.normal_image(), Part(c.part)) << c.part;
    });
  }
}

TEST_F(LowerNavTest, ContactNoticesNameTheSignedInUserInTheLogoutTooltip) {
  OnApp([&] {
    Button& login = lowerNav().loginButton;
    const DsObjectManager::NotificationList notices{{0, u"Merged"}};
    LoginManager::Instance().SetState(kLoginStateNotLoggedIn);
    // The signal is raised by hand, so no contact has to change for the bar to hear of it.
    ContactManager::Instance().ChangedSignal(notices);
    EXPECT_EQ(login.tooltip, GetLocalizedString("tooltip.login-to-orvella"))
        << "nobody to name while logged out";
    // The change of state alone gives the plain logout tooltip; the user's name comes in with the
    // next contact notice. Checking between the two steps shows which of them set the text.
    LoginManager::Instance().SetState(kLoginStateLoggedIn);
    EXPECT_EQ(login.tooltip, GetLocalizedString("tooltip.logout"));
    ContactManager::Instance().ChangedSignal(notices);
    EXPECT_EQ(login.tooltip, GetLocalizedStringWithArg("tooltip.logout-specific",
                                                         LoginManager::Instance().UserDisplayName()));
  });
}

TEST_F(LowerNavTest, TheLoginButtonOpensRegistrationUntilSomeoneLoggedIn) {
  OnApp([&] {
    PanelContainer* panels = ui->GetPanelContainer();
    // With no earlier login recorded in the preferences, the click shows the registration panel
    // and leaves the login panel hidden.
    lowerNav().loginClicked();
    EXPECT_FALSE(panels->registrationPanel.hidden);
    EXPECT_TRUE(panels->loginPanel.hidden);
    // This is the upper edge of the bar. The panel keeps 10 from it and 10 from the bar's right
    // end: with a bar 1000 wide, its edge at 560 and a panel of 300 by 200, the panel sits at 690,
    // 350.
    const float top = window()->bounds.height - lowerNav().bounds.height;
    const LmRect& size = panels->registrationPanel.bounds;
    EXPECT_EQ(panels->registrationPanel.position_x, lowerNav().bounds.width - size.width - 10);
    EXPECT_EQ(panels->registrationPanel.position_y, top - (size.height + 10));
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonUpperNavLogin), 1);

    // The stored preference is what switches the same click from the registration panel to the
    // login panel.
    Storage::Instance().Set(Storage::kPrefs, u"Misc", u"LoggedInAtLeastOnce", u"true");
    lowerNav().loginClicked();
    EXPECT_FALSE(panels->loginPanel.hidden);
    EXPECT_EQ(panels->loginPanel.position_x,
              lowerNav().bounds.width - panels->loginPanel.bounds.width - 10);

    // While authorizing nothing happens; logged in, it logs out.
    LoginManager::Instance().SetState(kLoginStateAuthorizing);
    // The handler is called directly, past the button's disabled state, so it must itself ignore
    // the click while authorizing. The login count stays at 2 to show it.
    lowerNav().loginClicked();
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonUpperNavLogin), 2);
    LoginManager::Instance().SetState(kLoginStateLoggedIn);
    lowerNav().loginClicked();
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonUpperNavLogout), 1);
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonUpperNavLogin), 2) << "no panel opened";
    // The service's answer ends a session; one with no keys to sign the
    // Logout (as here) ends at once. The button turns back.
    EXPECT_EQ(LoginManager::Instance().GetStateName(), kLoginStateNotLoggedIn);
    EXPECT_EQ(lowerNav().loginButton.normal_image(), Part("ln.login"));
  });
}

TEST_F(LowerNavTest, TheWallFacesButtonsOpenTheirPagesAndPanels) {
  OnApp([&] {
    // Pages opened earlier are dropped, so that index 0 is the preferences page and index 1 the
    // help page.
    host.opened.clear();
    lowerNav().preferencesButton.click_action();
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0].url, LowerNavLayer::kDefaultPreferencesUrl);
    // The click also leaves the reasons for the log: the feed ends by closing, and the close came
    // from the preferences button.
    EXPECT_EQ(log()->pending_end_mode, UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
    EXPECT_EQ(log()->pending_close_mode,
              UserActivityLog_OrvellaCloseEvent_CloseMode_kClosePrefsButton);
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonUpperNavPrefs), 1);

    // The help service's address, set to a page of the loopback host.
    SetSettingOverride(u"Pyrrax", u"kServiceHelp", u"http://127.0.0.1:9/help.html");
    lowerNav().helpButton.click_action();
    // Overrides are kept outside the view, so this one is removed as soon as the click has used
    // it.
    RemoveSettingOverrides(u"Pyrrax");
    ASSERT_EQ(host.opened.size(), 2u);
    EXPECT_EQ(host.opened[1].url, u"http://127.0.0.1:9/help.html");
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonLowerNavHelp), 1);

    AdPanel& about = ui->GetHudLayer()->aboutPanel;
    // The panel must start closed, or the checks after the click would prove nothing about the
    // logo.
    ASSERT_FALSE(about.open);
    lowerNav().logoButton.click_action();
    EXPECT_TRUE(about.open);
    EXPECT_FALSE(about.hidden);
    EXPECT_EQ(about.parent->children.back(), &about) << "in front of the other panels";
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonLowerNavWallOrvellaLogo), 1);

    // The state before the click is remembered, since the click toggles it. The bar's own
    // showsFullScreen has to follow the controller's new state.
    const bool full = ui->is_full_screen();
    lowerNav().fullScreenButton.click_action();
    EXPECT_NE(ui->is_full_screen(), full);
    EXPECT_EQ(lowerNav().showsFullScreen, ui->is_full_screen());
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonUpperNavRestore), 1);
  });
}

TEST_F(LowerNavTest, ExtraButtonsAreAppendedOnlyAtTheEnd) {
  OnApp([&] {
    LowerNavLayer& bar = lowerNav();
    // An index equal to the number of buttons appends one, and a smaller index returns the button
    // already there. With one button in place, 0 finds it, 1 appends, and 2 gives null because it
    // would leave a gap.
    Button* first = bar.GetButton(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent, &bar);
    EXPECT_EQ(bar.GetButton(0), first);
    EXPECT_EQ(bar.GetButton(2), nullptr);
    EXPECT_EQ(bar.extraButtons.size(), 1u);
    EXPECT_TRUE(bar.GetButton(1));
    EXPECT_EQ(bar.GetButton(-1), nullptr);
    EXPECT_EQ(bar.extraButtons.size(), 2u);
    Button* second = bar.extraButtons.back().get();
    EXPECT_EQ(bar.children.back(), second);
    // extraButtons holds the buttons, so from here on the pointer in second serves as an address
    // to compare and must not be dereferenced.
    bar.RemoveAllButtons();
    EXPECT_TRUE(bar.extraButtons.empty());
    EXPECT_NE(bar.children.back(), second) << "the buttons left the bar";
  });
}

TEST_F(LowerNavTest, TheViewModeButtonOpensTheWallsItemOrReturns) {
  OnApp([&] {
    // Nothing may be selected beforehand, so that a selection after the click can be put down to
    // the wall.
    ASSERT_EQ(feeds()->GetSelectedItem(), nullptr);
    lowerNav().viewModeButton.click_action();
    EXPECT_NE(feeds()->GetSelectedItem(), nullptr) << "the wall chose its current cell";
    // The target of the transition is set at once, while IsDetailMode turns true later; hence the
    // wait before the second click.
    EXPECT_EQ(content().transition_to(), &content().detail);
    EXPECT_EQ(log()->pending_change_mode,
              UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeViewModeButton);
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonLowerNavSwitchViewMode), 1);
  });
  // The wall lays the chosen cell out full screen before the view changes:
  // that waits on the layout workers, not on a fixed number of frames.
  ASSERT_TRUE(TickUntil(0.1, [&] { return ui->IsDetailMode(); }));
  OnApp([&] {
    lowerNav().viewModeButton.click_action();
    EXPECT_EQ(content().transition_to(), &content().wall);
  });
}

TEST_F(LowerNavTest, TheFullScreenButtonShowsTheStateInTheFaceShown) {
  // Wall rows come first because the loop enters the detail and does not leave it. A wall row
  // placed after a detail row would be checked against the wrong face.
  struct Case {
    bool detail;
    bool full_screen;
    const char* part;
    const char* tooltip;
  } cases[] = {
      {false, true, "ln.wall.tab", "tooltip.restore"},
      {false, false, "ln.wall.fs", "tooltip.maximize"},
      {true, true, "ln.detail.tab", "tooltip.restore"},
      {true, false, "ln.detail.fs", "tooltip.maximize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part));
    if (c.detail)
      EnterDetail(1);
    OnApp([&] {
      // The state is passed in by hand, so both looks can be checked without switching the window.
      lowerNav().UpdateFullScreenButton(c.full_screen);
      EXPECT_EQ(lowerNav().fullScreenButton.normal_image(), Part(c.part));
      EXPECT_EQ(lowerNav().fullScreenButton.tooltip, GetLocalizedString(c.tooltip));
    });
  }
}

TEST_F(LowerNavTest, TheHeadsUpLayerDrawsTheBackgroundOnTheBar) {
  Tick(0.016);
  OnApp([&] {
    // Drops the calls recorded by the frame above, so that the single draw found is the one made
    // here.
    window()->ClearCalls();
    lowerNav().DrawBackground(window());
    const auto draws = window()->CallsOf(RecordingWindow::Op::kDrawImageQuad);
    ASSERT_EQ(draws.size(), 1u);
    // The quad starts at the bar's position rather than at 0, 0, since the caller draws it outside
    // the bar's own coordinates.
    EXPECT_EQ(draws[0].quad, Quad::FromRect(lowerNav().position_x, lowerNav().position_y,
                                            lowerNav().bounds.width, lowerNav().bounds.height));
    EXPECT_EQ(draws[0].tex, Part("ln.bg").quad);
  });
}

class DetailControlsTest : public ovtest::DetailView {
 protected:
  DetailControlsLayer& controls() { return lowerNav().detailControls; }
};

TEST_F(DetailControlsTest, TheArrowsFollowTheSelectionAndNeverWrap) {
  // Starts on the second item, so one step back reaches the first, where the previous button has
  // to turn off.
  EnterDetail(1);
  OnApp([&] {
    EXPECT_TRUE(controls().previousButton.enabled);
    controls().previousButton.click_action();
    EXPECT_EQ(Selected(), 0);
    EXPECT_FALSE(controls().previousButton.enabled) << "nothing before the first item";
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonDetailArrowBack), 1);
    EXPECT_EQ(log()->pending_slide_mode,
              UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeButtonClick);
    // Other feed events leave the buttons as they are.
    feeds()->changed(feeds(), FeedController::kFeedUpdated);
    EXPECT_FALSE(controls().previousButton.enabled);
    feeds()->SelectItem(Item(kItems - 1));
    EXPECT_TRUE(controls().previousButton.enabled);
    EXPECT_FALSE(controls().nextButton.enabled);
    // click_action runs although the button is disabled, so the step itself must stop at the last
    // item. The click is counted all the same.
    controls().nextButton.click_action();
    EXPECT_EQ(Selected(), kItems - 1) << "no wrap-around";
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonDetailArrowForward), 1);
  });
}

TEST_F(DetailControlsTest, PlayLogsStartOrStopAndTogglesTheSlideshow) {
  EnterDetail(1);
  OnApp([&] {
    EXPECT_EQ(controls().bounds.width,
              controls().nextButton.position_x + controls().nextButton.bounds.width);
    EXPECT_EQ(controls().bounds.height, 44);
    // The event logged depends on the state before the click: a stopped slideshow logs a start and
    // a running one logs a stop. Tooltip and image follow the new state.
    controls().playButton.click_action();
    EXPECT_TRUE(slideshow()->running);
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonDetailSlideshowStart), 1);
    EXPECT_EQ(controls().playButton.tooltip, GetLocalizedString("tooltip.pause"));
    controls().playButton.click_action();
    EXPECT_FALSE(slideshow()->running);
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonDetailSlideshowStop), 1);
    EXPECT_EQ(controls().playButton.normal_image(), Part("ln.play"));
  });
}

}  // namespace
}  // namespace lumetra
