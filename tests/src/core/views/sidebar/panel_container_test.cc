/*
 * Checks how the panel container places, opens and closes its panels as the login state changes.
 * The login manager is shared by the whole process, so the fixture sets it to logged out before
 * the view opens and again before it goes. Tests change the state by hand and watch the account
 * panels fade or the send panels close. Work the container posts for later shows only in the next
 * OnApp call, which one test uses to tell the two moments apart. The last test needs no view and
 * reads a stored preference from a fresh profile.
 */
#include "src/core/views/sidebar/panel_container.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "src/core/account/login_manager.h"
#include "src/core/app/storage.h"
#include "src/core/app/utf.h"
#include "src/core/service/stats_log.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/panel_view.h"

namespace lumetra {
namespace {

class PanelContainerTest : public ovtest::PanelView {
 protected:
  void SetUp() override {
    PanelView::SetUp();
    // Set before Open, so that the view's container starts out logged out whatever state was left
    // behind.
    OnApp([] { LoginManager::Instance().SetState(kLoginStateNotLoggedIn); });
    Open();
  }
  void TearDown() override {
    OnApp([] { LoginManager::Instance().SetState(kLoginStateNotLoggedIn); });
    PanelView::TearDown();
  }
};

TEST_F(PanelContainerTest, InitializePlacesThePanelsAndTheNotice) {
  OnApp([&] {
    PanelContainer& c = panels();
    EXPECT_EQ(c.loginPanel.position_x, 8);
    EXPECT_EQ(c.loginPanel.position_y, 56);
    EXPECT_EQ(c.registrationPanel.position_x, 100);
    EXPECT_EQ(c.registrationPanel.position_y, 150);
    ASSERT_TRUE(c.notificationPanel);
    EXPECT_EQ(c.notificationPanel->parent, &c);
    EXPECT_TRUE(c.loginPanel.hidden);
    EXPECT_TRUE(c.registrationPanel.hidden);
  });
}

TEST_F(PanelContainerTest, TheAccountPanelsOpenOnlyWhileLoggedOutAndOneAtATime) {
  OnApp([&] {
    PanelContainer& c = panels();
    c.ShowLoginPanel({30, 40});
    EXPECT_FALSE(c.loginPanel.hidden);
    EXPECT_EQ(c.loginPanel.position_x, 30);
    // Visible already: a second request does not move it.
    c.ShowLoginPanel({300, 400});
    EXPECT_EQ(c.loginPanel.position_x, 30);

    // Opening one account panel starts the other's fade. The login panel is not hidden until the
    // 0.3 below has run.
    c.ShowRegistrationPanel({60, 70});
    EXPECT_TRUE(c.loginPanel.IsFadingOut()) << "the login panel goes";
    EXPECT_FALSE(c.registrationPanel.hidden);
    EXPECT_EQ(c.registrationPanel.position_y, 70);
  });
  Run(0.3);
  OnApp([&] {
    PanelContainer& c = panels();
    EXPECT_TRUE(c.loginPanel.hidden);
    LoginManager::Instance().SetState(kLoginStateAuthorizing);
    LoginManager::Instance().SetState(kLoginStateLoggedIn);
    // The request is ignored while logged in, and it does not close the registration panel either.
    c.ShowLoginPanel({1, 2});
    EXPECT_TRUE(c.loginPanel.hidden) << "nobody logs in twice";
    EXPECT_FALSE(c.registrationPanel.hidden) << "the other panel keeps its state";
  });
}

TEST_F(PanelContainerTest, LoggingInHidesTheLoginPanel) {
  OnApp([&] { panels().ShowLoginPanel({30, 40}); });
  Run(0.3);
  OnApp([&] {
    LoginManager::Instance().SetState(kLoginStateAuthorizing);
    // A login in progress leaves the panel up; only its success starts the fade.
    EXPECT_FALSE(panels().loginPanel.IsFadingOut());
    LoginManager::Instance().SetState(kLoginStateLoggedIn);
    EXPECT_TRUE(panels().loginPanel.IsFadingOut());
  });
}

TEST_F(PanelContainerTest, SendPanelsStepDownAndStopAtTen) {
  OnApp([&] {
    PanelContainer& c = panels();
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(c.OpenSendPanel({50, 100}));
    // Each panel opens 5 lower than the one before, and the first is already one step below the
    // point asked for: 105, 110, 115.
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(c.send_panel(i)->position_y, 100 + 5 * static_cast<float>(i + 1)) << i;
    for (int i = 3; i < 10; ++i)
      ASSERT_TRUE(c.OpenSendPanel({50, 100}));
    // The eleventh request gets null and leaves the ten open panels alone.
    EXPECT_EQ(c.OpenSendPanel({50, 100}), nullptr);
    EXPECT_EQ(c.send_panel_count(), PanelContainer::kMaxSendPanels);

    // Anything but "Logged In" closes them all, at once, each filed.
    LoginManager::Instance().SetState(kLoginStateAuthorizing);
    EXPECT_EQ(c.send_panel_count(), 0u);
    int started = 0, cleaned = 0;
    for (const auto& e : ui->GetStatsLog()->message_events()) {
      started += e.type == kMessageStart;
      // Counts a clean-up event only if it carries a message id, so a panel filed without one
      // would leave the total below ten.
      cleaned += e.type == kMessageCleanupOnLogout && e.msg_id != 0;
    }
    EXPECT_EQ(started, 10);
    EXPECT_EQ(cleaned, 10);
  });
}

TEST_F(PanelContainerTest, AContainerStartsFromTheStateItFinds) {
  std::unique_ptr<PanelContainer> late;
  OnApp([&] {
    // Nobody is logged in: the posted start-up call closes what is open.
    late = std::make_unique<PanelContainer>(ui.get());
    late->Initialize();
    // Still the same turn on the app thread, so the posted call cannot have run yet and the panel
    // stays open until the turn ends.
    ASSERT_TRUE(late->OpenSendPanel({0, 0}));
    EXPECT_EQ(late->send_panel_count(), 1u) << "the start-up call comes later";
  });
  OnApp([&] {
    EXPECT_EQ(late->send_panel_count(), 0u);
    // Destroyed on the app thread and before teardown, because the container was built on a
    // pointer to the view's ui.
    late.reset();
  });
}

TEST(PanelContainerSetting, LoggedInAtLeastOnceMustBeExactlyTrue) {
  ovtest::FreshProfile profile;
  struct Case {
    // The match is exact, case included: "True", "1" and an empty value all count as false, as
    // does having no row.
    const char16_t* stored;  // null: no row
    bool expected;
  } cases[] = {{nullptr, false}, {u"true", true}, {u"True", false}, {u"1", false}, {u"", false}};
  ovtest::RunOnAppThread([&] {
    profile.OpenSettings();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.stored ? WideToUtf8String(c.stored) : "(none)");
      // Clears the row the previous case left, so that a null case really runs without one.
      Storage::Instance().Remove(Storage::kPrefs, u"Misc", u"LoggedInAtLeastOnce");
      if (c.stored) {
        // The write is asserted because a value that was not stored would read as false, just what
        // most cases expect.
        ASSERT_TRUE(
            Storage::Instance().Set(Storage::kPrefs, u"Misc", u"LoggedInAtLeastOnce", c.stored));
      }
      EXPECT_EQ(PanelContainer::HasLoggedInAtLeastOnce(), c.expected);
    }
  });
}

}  // namespace
}  // namespace lumetra
