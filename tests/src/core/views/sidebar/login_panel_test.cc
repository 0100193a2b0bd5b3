#include "src/core/views/sidebar/login_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/account/login_manager.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/sidebar/panel_container.h"
#include "tests/support/panel_view.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

class LoginPanelTest : public ovtest::PanelView {
 protected:
  void SetUp() override {
    // The account service answers late: a login stays "Authorizing" while
    // the test looks, and nothing leaves the machine.
    account_.Route("/v1.0/Auth/Challenge/",
                   ovtest::TestHttpServer::Response::Delayed(
                       ovtest::TestHttpServer::Response::Status(503), 20000));
    SetSettingOverride(u"Pyrrax", u"kServiceLogin",
                       Utf8ToWideString(account_.Url("/v1.0/")));
    PanelView::SetUp();
    OnApp([] { LoginManager::Instance().SetState(kLoginStateNotLoggedIn); });
    Open();
    OnApp([this] { panels().ShowLoginPanel({8, 56}); });
    Run(0.3);
  }
  void TearDown() override {
    OnApp([] { LoginManager::Instance().SetState(kLoginStateNotLoggedIn); });
    PanelView::TearDown();
    ClearSettingOverrides();
  }
  ovtest::TestHttpServer account_;
  LoginPanel& login() { return panels().loginPanel; }
  void Type(TextEntryBox& field, const std::u16string& text) {
    OnApp([&] { field.text_layer->SetText(text); });
  }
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
    EXPECT_FLOAT_EQ(r.position_x + r.bounds.width, l.position_x + l.bounds.width);
    EXPECT_FLOAT_EQ(r.position_y + r.bounds.height, l.position_y + l.bounds.height);
  });
}

TEST_F(LoginPanelTest, TheForgottenPasswordLinkOpensTheAccountSiteAndStays) {
  OnApp([&] {
    LoginManager::Instance().SetState(kLoginStateAuthorizing);
    login().forgot_password_link.click_action();
  });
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
  EXPECT_EQ(Clicks(), std::vector<int32_t>{kButtonLoginPopupCancel});
  Run(0.3);
  OnApp([&] { EXPECT_TRUE(login().hidden); });
}

}  // namespace
}  // namespace lumetra
