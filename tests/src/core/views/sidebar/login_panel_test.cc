/*
 * Drives the login panel inside a real view while a loopback server plays the account service. The
 * fixture holds back the service's answer to a challenge until teardown, so each test can look at
 * a login in progress, or set the login manager's state by hand to play a failure or a success.
 * Test bodies reach the panel, the window and the login manager through OnApp, which has finished
 * its work by the time it returns. Teardown then opens the gate and waits until the failures seen
 * match the challenges sent.
 */
#include "src/core/views/sidebar/login_panel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "src/core/account/login_manager.h"
#include "src/core/app/http_request.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/sidebar/panel_container.h"
#include "tests/support/panel_view.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

// Counts the login failures the account service's answers lead to.
class FailureCount : public has_slots {
 public:
  // The comparison adds 1 for a failed login and 0 for any other state. Every state wakes the
  // waiter, which checks the count again itself.
  void OnState(const std::u16string& state) {
    std::lock_guard<std::mutex> hold(mutex);
    failures += state == kLoginStateLoginFailed;
    changed.notify_all();
  }
  std::mutex mutex;
  std::condition_variable changed;
  int failures = 0;
};

// Challenges asked for so far (any thread).
std::atomic<int> g_challenges{0};
// Looks only at the URL and returns true whether or not it matched, so counting never changes the
// answer the caller gets.
bool CountChallenges(const std::u16string& url, const LocalReadScope& /*local*/) {
  if (url.find(u"/Auth/Challenge/") != std::u16string::npos)
    ++g_challenges;
  return true;
}

class LoginPanelTest : public ovtest::PanelView {
 protected:
  void SetUp() override {
    // The account service answers a challenge (with an error) only when the
    // test is done: a login stays "Authorizing" while the test looks, and
    // nothing leaves the machine.
    account_.Route("/v1.0/Auth/Challenge/", [this](const ovtest::TestHttpServer::Request&) {
      // The predicate covers a challenge that arrives after teardown has opened the gate: it finds
      // gate_open_ true and is answered without waiting for a notification.
      std::unique_lock<std::mutex> hold(gate_mutex_);
      gate_.wait(hold, [this] { return gate_open_; });
      return ovtest::TestHttpServer::Response::Status(503);
    });
    // The overrides are in place before PanelView::SetUp runs and are cleared only after
    // PanelView::TearDown, so the view never sees the real service's setting.
    SetSettingOverride(u"Pyrrax", u"kServiceLogin",
                       Utf8ToWideString(account_.Url("/v1.0/")));
    // Account calls go out over plain http to the loopback only when told.
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");
    // The counter is global and keeps the previous test's value, so it goes back to zero before
    // the watch is installed.
    g_challenges = 0;
    SetHttpRequestWatchForTesting(&CountChallenges);
    PanelView::SetUp();
    OnApp([this] {
      LoginManager::Instance().SetState(kLoginStateNotLoggedIn);
      LoginManager::Instance().stateChanged.connect(&failures_, &FailureCount::OnState);
    });
    Open();
    OnApp([this] { panels().ShowLoginPanel({8, 56}); });
    Run(0.3);
  }
  void TearDown() override {
    // A challenge still out is answered and its failure handled before the
    // view and the profile go (it may not even have reached the service yet).
    const int asked = g_challenges;
    EXPECT_LE(asked, 1) << "one attempt at a time";
    OnApp([this] {
      // The late answer should find a login in progress, even where the test itself has already
      // set a failed or logged-in state.
      LoginManager::Instance().SetState(kLoginStateAuthorizing);
      std::lock_guard<std::mutex> hold(failures_.mutex);
      // Drops failures the test set by hand. The failed-login test sets one itself; with the 503
      // that would make 2 against one challenge asked, and the check below would not hold.
      failures_.failures = 0;
    });
    {
      // The flag changes under the mutex, so a handler that has just tested it and is about to
      // sleep cannot miss the notification.
      std::lock_guard<std::mutex> hold(gate_mutex_);
      gate_open_ = true;
    }
    gate_.notify_all();
    if (asked > 0) {
      const auto until = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
      // Each round gives the app thread a turn, then waits at most 50 ms for the count. The lock
      // lives only inside the round: OnState takes the same mutex, so holding it across OnApp
      // could block the app thread. When the deadline passes the loop just ends, and the
      // comparison below reports it.
      for (bool handled = false; !handled && std::chrono::steady_clock::now() < until;) {
        OnApp([] {});
        std::unique_lock<std::mutex> hold(failures_.mutex);
        handled = failures_.changed.wait_for(hold, std::chrono::milliseconds(50),
                                             [this] { return failures_.failures > 0; });
      }
    }
    {
      std::lock_guard<std::mutex> hold(failures_.mutex);
      // Also covers tests that sent nothing: 0 challenges must have led to 0 failures.
      EXPECT_EQ(failures_.failures, asked) << "every challenge answered before the end";
    }
    SetHttpRequestWatchForTesting(nullptr);
    OnApp([this] {
      // The login manager outlives the fixture, so the slot has to be disconnected before
      // failures_ is destroyed.
      failures_.disconnect_all();
      LoginManager::Instance().SetState(kLoginStateNotLoggedIn);
    });
    PanelView::TearDown();
    ClearSettingOverrides();
  }
  std::mutex gate_mutex_;
  std::condition_variable gate_;
  bool gate_open_ = false;
  FailureCount failures_;
  // Declared after the gate members so that it is destroyed before them: its handler waits on
  // gate_mutex_ and gate_.
  ovtest::TestHttpServer account_;
  LoginPanel& login() { return panels().loginPanel; }
  // Replaces the field's whole text directly, without sending key events.
  void Type(TextEntryBox& field, const std::u16string& text) {
    OnApp([&] { field.text_layer->SetText(text); });
  }
  // Returns the button ids in the order logged, skipping other kinds of event. The log is not
  // cleared, so a later call in the same test returns the earlier clicks too.
  std::vector<int32_t> Clicks() {
    std::vector<int32_t> ids;
    OnApp([&] {
      for (const auto& e : ui->GetStatsLog()->events()) {
        if (e.kind == StatsLog::kButtonClick)
          ids.push_back(e.id);
      }
    });
    return ids;
  }
  // The pointer is handed out of the app thread's turn, so callers only compare it and do not look
  // inside.
  Layer* Focused() {
    Layer* layer = nullptr;
    OnApp([&] { layer = window()->focused_layer; });
    return layer;
  }
};

TEST_F(LoginPanelTest, OpensWithTheEmailFieldFocusedAndEnterWalksTheFields) {
  EXPECT_EQ(Focused(), login().email_field.text_layer.get());
  Type(login().email_field, u"ann@example.com");
  Key(kKeyEnter);
  EXPECT_EQ(Focused(), login().password_field.text_layer.get());
  EXPECT_TRUE(Clicks().empty()) << "no usage event without a login";
  OnApp([&] { EXPECT_EQ(LoginManager::Instance().GetStateName(), kLoginStateNotLoggedIn); });

  Type(login().password_field, u"secret");
  // Enter in the password field acts as the login button. The second press comes while the first
  // attempt is out: it is logged as a click, but teardown still allows no more than one challenge.
  Key(kKeyEnter);
  Key(kKeyEnter);
  EXPECT_EQ(Clicks(), (std::vector<int32_t>{kButtonLoginPopupLogin, kButtonLoginPopupLogin}));
  OnApp([&] {
    EXPECT_EQ(LoginManager::Instance().GetStateName(), kLoginStateAuthorizing);
    EXPECT_FALSE(login().ready) << "one attempt at a time";
    EXPECT_TRUE(login().working);
    EXPECT_FALSE(login().login_button.enabled);
    EXPECT_FALSE(login().create_account_button.enabled);
    EXPECT_FALSE(login().login_button.mouseDown(InputEvent{})) << "disabled buttons take no press";
  });
}

TEST_F(LoginPanelTest, AnEmptyFieldStartsNoLogin) {
  Type(login().email_field, u"ann@example.com");
  // The password is still empty. The click is logged all the same, but the state does not change
  // and the panel stays ready.
  OnApp([&] { login().login_button.Activate(true); });
  EXPECT_EQ(Clicks(), std::vector<int32_t>{kButtonLoginPopupLogin});
  OnApp([&] {
    EXPECT_EQ(LoginManager::Instance().GetStateName(), kLoginStateNotLoggedIn);
    EXPECT_TRUE(login().ready);
  });
}

TEST_F(LoginPanelTest, AFailedLoginSelectsTheEmailAndEmptiesThePassword) {
  Type(login().email_field, u"ann@example.com");
  Type(login().password_field, u"wrong");
  OnApp([&] {
    login().LoginClicked();
    // The panel's reaction is checked in the same turn, so its handler must have run by the time
    // SetState returns.
    LoginManager::Instance().SetState(kLoginStateLoginFailed);
    TextLayer& email = *login().email_field.text_layer;
    EXPECT_EQ(email.GetText(), u"ann@example.com");
    EXPECT_EQ(email.selection_start(), 0);
    EXPECT_EQ(email.selection_end(), 15) << "typing replaces it";
    EXPECT_TRUE(login().password_field.text_layer->GetText().empty());
    EXPECT_EQ(window()->focused_layer, &email);
    EXPECT_TRUE(login().ready);
    EXPECT_FALSE(login().working);
    EXPECT_TRUE(login().login_button.enabled);
    EXPECT_FALSE(login().hidden) << "the panel stays, with no message of its own";
  });
}

TEST_F(LoginPanelTest, LoggingInHidesThePanelAndHidingEmptiesIt) {
  Type(login().email_field, u"ann@example.com");
  Type(login().password_field, u"pw");
  OnApp([&] {
    login().LoginClicked();
    LoginManager::Instance().SetState(kLoginStateLoggedIn);
    // Logging in only starts the fade. The panel counts as hidden, with its fields emptied, once
    // the 0.3 below has run.
    EXPECT_TRUE(login().IsFadingOut());
  });
  Run(0.3);
  OnApp([&] {
    EXPECT_TRUE(login().hidden);
    EXPECT_TRUE(login().email_field.text_layer->GetText().empty());
    EXPECT_TRUE(login().password_field.text_layer->GetText().empty());
    EXPECT_TRUE(login().ready);
    EXPECT_NE(window()->focused_layer, login().email_field.text_layer.get());
  });
}

TEST_F(LoginPanelTest, CreateAccountOpensTheRegistrationPanelCornerToCorner) {
  OnApp([&] { login().create_account_button.Activate(true); });
  EXPECT_EQ(Clicks(), std::vector<int32_t>{kButtonLoginPopupRegister});
  OnApp([&] { EXPECT_TRUE(panels().registrationPanel.hidden) << "not before the fade ends"; });
  Run(0.3);
  OnApp([&] {
    const LoginPanel& l = login();
    const RegistrationPanel& r = panels().registrationPanel;
    EXPECT_TRUE(l.hidden);
    EXPECT_FALSE(r.hidden);
    // Position plus size gives the far edge, so the two panels share their lower right corner
    // whatever their widths and heights.
    EXPECT_FLOAT_EQ(r.position_x + r.bounds.width, l.position_x + l.bounds.width);
    EXPECT_FLOAT_EQ(r.position_y + r.bounds.height, l.position_y + l.bounds.height);
  });
}

TEST_F(LoginPanelTest, TheForgottenPasswordLinkOpensTheAccountSiteAndStays) {
  OnApp([&] {
    // The link has to work even while a login is under way, when the two buttons are disabled.
    LoginManager::Instance().SetState(kLoginStateAuthorizing);
    login().forgot_password_link.click_action();
  });
  // An assertion rather than an expectation, because the next line reads the first element.
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened[0], u"https://account.orvella.com/forgotPassword");
  EXPECT_EQ(Clicks(), std::vector<int32_t>{kButtonLoginPopupForgotPassword});
  OnApp([&] {
    EXPECT_FALSE(login().hidden);
    EXPECT_EQ(ui->GetStatsLog()->pending_close_mode,
              UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseGotoForgotPassword);
  });
}

TEST_F(LoginPanelTest, EscapeAndTheCloseButtonHideIt) {
  Type(login().email_field, u"typed");
  Key(kKeyEscape);
  Run(0.3);
  OnApp([&] {
    EXPECT_TRUE(login().hidden);
    EXPECT_TRUE(login().email_field.text_layer->GetText().empty());
    panels().ShowLoginPanel({8, 56});
  });
  Run(0.3);
  OnApp([&] { login().title_buttons[0]->Activate(true); });
  // The log still covers the whole test, so a single Cancel entry also shows that closing with
  // Escape logged no click.
  EXPECT_EQ(Clicks(), std::vector<int32_t>{kButtonLoginPopupCancel});
  Run(0.3);
  OnApp([&] { EXPECT_TRUE(login().hidden); });
}

}  // namespace
}  // namespace lumetra
