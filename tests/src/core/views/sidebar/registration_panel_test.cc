/*
 * Checks the sign-up request and its reply, first as plain functions that build the body and parse
 * the answer, then through the form in an opened view. Setting overrides point the account site at
 * a loopback server and make it trusted before the view opens, so a submit runs the whole way:
 * fields to body, POST, reply, and a page handed to the host. Tests submit on the application
 * thread, wait until the request is no longer running, and then look at what the server received
 * and what the host opened.
 */
#include "src/core/views/sidebar/registration_panel.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/account/login_manager.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/trust.h"
#include "src/core/app/utf.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/sidebar/panel_container.h"
#include "tests/support/network_turn.h"
#include "tests/support/panel_view.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;
using Response = TestHttpServer::Response;

// The page address is only compared as text, by the parser test and in the list of pages the host
// was asked to open.
constexpr char kReplyWithPage[] =
    "<ClientSignupResponse><Url>http://127.0.0.1:9/welcome</Url></ClientSignupResponse>";

// Escaping keeps the values apart from the syntax: an unescaped & or = in the password p&w=1 would
// split it into further fields, and a bare + would be read as a space. The single password
// argument fills both password fields, and show appears only when its argument is not empty.
TEST(SignupBody, EveryFieldIsPercentEncodedInTheSitesOrder) {
  EXPECT_EQ(BuildSignupBody(u"Ann Lee", u"ann+x@example.com", u"p&w=1", false, u""),
            u"userFullName=Ann%20Lee&userEmail=ann%2Bx%40example.com&userPassword=p%26w%3D1"
            u"&userPasswordConfirm=p%26w%3D1&agreeToTOS=on&emailOK=off");
  // Empty values keep their names in the body, so the order and number of fields stay the same.
  EXPECT_EQ(BuildSignupBody(u"", u"", u"", true, u"tos"),
            u"userFullName=&userEmail=&userPassword=&userPasswordConfirm=&agreeToTOS=on"
            u"&emailOK=on&show=tos");
}

// A reply counts only if its root element has the right name and contains a Url. Everything else,
// including text that is not XML and an empty body, yields an empty page and no error.
TEST(SignupReply, OnlyAClientSignupResponseWithAUrlNamesAPage) {
  struct Case {
    const char* body;
    const char16_t* page;
  } cases[] = {
      {kReplyWithPage, u"http://127.0.0.1:9/welcome"},
      {"<ClientSignupResponse/>", u""},
      {"<Other><Url>http://x/</Url></Other>", u""},
      {"not xml at all", u""},
      {"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Going through a string gives the bytes without the closing zero, and an empty vector for the
    // last case.
    const std::string body = c.body;
    EXPECT_EQ(ParseSignupReply(std::vector<uint8_t>(body.begin(), body.end())), c.page);
  }
}

// The account site on the loopback server, trusted over http.
class RegistrationPanelTest : public ovtest::PanelView {
 protected:
  // The overrides come before Open, so the form never exists with the real account site. The login
  // state is set to not logged in before the registration panel is shown, and the last run lets
  // its fade finish.
  void SetUp() override {
    PanelView::SetUp();
    SetSettingOverride(u"Sites", u"Account", Utf8ToWideString(server.Url("")));
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustedHostsKey, u"127.0.0.1");
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");
    OnApp([] { LoginManager::Instance().SetState(kLoginStateNotLoggedIn); });
    Open();
    OnApp([this] { panels().ShowRegistrationPanel({100, 150}); });
    Run(0.3);
  }
  void TearDown() override {
    // The view is closed first, so the overrides stay in force for as long as the form lives.
    PanelView::TearDown();
    RemoveSettingOverrides(u"Sites");
    RemoveSettingOverrides(kSiteHostsSettingsGroup);
  }
  RegistrationPanel& form() { return panels().registrationPanel; }
  // Writes the texts straight into the layers without any key event, so filling the form this way
  // leaves the register button disabled.
  void Fill(const std::u16string& name, const std::u16string& email,
            const std::u16string& password) {
    OnApp([&] {
      form().full_name_field.text_layer->SetText(name);
      form().email_field.text_layer->SetText(email);
      form().password_field.text_layer->SetText(password);
    });
  }
  std::vector<TestHttpServer::Request> Posts() { return server.RequestsFor("/clientSignup/"); }
  // Also true at once if no request was ever started, so tests that expect one check Posts() as
  // well.
  bool Settled() {
    return WaitUntil([this] { return !form().request_running; });
  }

  TestHttpServer server;
};

// A single Enter does two things here: reaching the panel it enables the button, and it submits
// the form, which gives exactly one POST.
TEST_F(RegistrationPanelTest, RegisterIsEnabledByAKeyOnceAllFieldsHoldText) {
  server.Route("/clientSignup/", Response::Text("<ClientSignupResponse/>", "text/xml"));
  Fill(u"Ann Lee", u"ann+x@example.com", u"pw");
  OnApp([&] {
    EXPECT_FALSE(form().register_button.enabled) << "no key has reached the panel yet";
    EXPECT_FALSE(form().register_button.mouseDown(InputEvent{}));
    // Unticks the box, which is what turns emailOK to off in the body below.
    form().checkbox.Activate(true);
    EXPECT_FALSE(form().keep_in_loop);
  });
  Key(kKeyEnter);  // the full-name field has the focus
  ASSERT_TRUE(Settled());
  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  // rfind with position 0 finds a match only at the start, so this is a prefix test.
  EXPECT_EQ(posts[0].body.rfind("userFullName=Ann%20Lee&userEmail=ann%2Bx%40example.com", 0), 0u);
  EXPECT_NE(posts[0].body.find("&agreeToTOS=on&"), std::string::npos);
  EXPECT_TRUE(posts[0].body.ends_with("&emailOK=off"));
  OnApp([&] {
    EXPECT_TRUE(form().register_button.enabled);
    EXPECT_FALSE(form().hidden) << "a reply without a page leaves the form as it is";
    EXPECT_EQ(form().email_field.text_layer->GetText(), u"ann+x@example.com");
    EXPECT_FALSE(form().working);
  });
}

// The terms page can be asked for before anything is typed, so the empty fields must not stop the
// request. emailOK is on because the box was left as it opened.
TEST_F(RegistrationPanelTest, TheTermsLinkPostsEvenAnEmptyFormAndOpensThePage) {
  server.Route("/clientSignup/", Response::Text(kReplyWithPage, "text/xml"));
  OnApp([&] {
    ASSERT_EQ(form().terms_run_kinds[1], 1) << "the terms line: text, link, text, link, text";
    form().TermsClicked();
    EXPECT_TRUE(form().working);
  });
  ASSERT_TRUE(Settled());
  ASSERT_EQ(Posts().size(), 1u);
  EXPECT_TRUE(Posts()[0].body.ends_with("&emailOK=on&show=tos"));
  EXPECT_EQ(Posts()[0].body.rfind("userFullName=&userEmail=&", 0), 0u);
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened[0], u"http://127.0.0.1:9/welcome");
  OnApp([&] {
    // A reply that names a page hands it to the host and closes the form, unlike the reply without
    // one in the test above.
    EXPECT_TRUE(form().IsFadingOut());
    EXPECT_EQ(ui->GetStatsLog()->pending_close_mode,
              UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseGotoRegister);
  });
}

// All three clicks happen in one turn of the application thread while the first answer is delayed,
// so request_running is still set for the second and third. The privacy link is held back by it as
// well.
TEST_F(RegistrationPanelTest, ASecondRegisterWhileOneRunsSendsNothing) {
  server.Route("/clientSignup/", Response::Delayed(Response::Text(kReplyWithPage), 300));
  Fill(u"Ann", u"ann@example.com", u"pw");
  OnApp([&] {
    // Set by hand, because the fields were filled without a key event.
    form().register_button.enabled = true;
    form().RegisterClicked();
    form().RegisterClicked();
    form().PrivacyClicked();
  });
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Posts().size(), 1u);
}

// Hiding the form drops its request, so an answer that arrives afterwards must not open a browser
// page for a form the user has closed.
TEST_F(RegistrationPanelTest, ClosingWhileARequestRunsOpensNoPageLater) {
  server.Route("/clientSignup/", Response::Text(kReplyWithPage));
  server.HoldAnswers("/clientSignup/");
  Fill(u"Ann", u"ann@example.com", u"pw");
  OnApp([&] {
    form().Submit(u"");
    EXPECT_TRUE(form().request_running);
  });
  // Makes sure the request has reached the server before the form closes; otherwise there might be
  // no late answer to test.
  ASSERT_TRUE(server.WaitForRequests("/clientSignup/"));
  OnApp([&] { form().CloseClicked(); });
  // The fade has to end first: the fields are checked as emptied and the request as dropped once
  // the form is hidden.
  Run(0.3);
  OnApp([&] {
    EXPECT_TRUE(form().hidden);
    EXPECT_FALSE(form().request);
    EXPECT_TRUE(form().full_name_field.text_layer->GetText().empty());
    EXPECT_TRUE(form().keep_in_loop) << "not reset by hiding";
  });
  // The site answers only now, to a request the form has dropped.
  server.ReleaseHeldAnswers();
  // These waits give the late answer every chance to be delivered. Without them the check for no
  // opened page could pass merely because it came too early.
  ASSERT_TRUE(server.WaitForAnswersGone("/clientSignup/"));
  ovtest::WaitForNetworkTurn(server);
  Run(0.5);
  EXPECT_TRUE(host.opened.empty());
}

TEST_F(RegistrationPanelTest, AnUntrustedAccountSiteGetsNothing) {
  server.Route("/clientSignup/", Response::Text(kReplyWithPage));
  // Changed after the form is already open, so the trust check has to happen at the time of
  // submitting. The loopback host is no longer on the list.
  SetSettingOverride(kSiteHostsSettingsGroup, kTrustedHostsKey, u"orvella.com");
  Fill(u"Ann", u"ann@example.com", u"pw");
  OnApp([&] {
    form().Submit(u"");
    EXPECT_FALSE(form().request_running);
  });
  // Leaves time for a stray request to arrive before the server's list is checked.
  Run(0.2);
  EXPECT_TRUE(Posts().empty()) << "the password never leaves for a host not the maker's";
}

// The reply is well formed and has a Url, but a file address is not a web page: the host is not
// asked to open it and the form stays up.
TEST_F(RegistrationPanelTest, AReplyNamingNoWebPageOpensNothing) {
  server.Route("/clientSignup/",
               Response::Text("<ClientSignupResponse><Url>file:///etc/passwd</Url>"
                              "</ClientSignupResponse>"));
  OnApp([&] { form().Submit(u"priv"); });
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(host.opened.empty());
  OnApp([&] { EXPECT_FALSE(form().hidden); });
}

// The two panels differ in size, so the login panel takes over the bottom right corner: x + width
// and y + height must agree, not the positions themselves.
TEST_F(RegistrationPanelTest, AlreadySignedUpSwitchesToTheLoginPanel) {
  OnApp([&] { form().already_signed_up_link.click_action(); });
  Run(0.3);
  OnApp([&] {
    const RegistrationPanel& r = form();
    const LoginPanel& l = panels().loginPanel;
    EXPECT_TRUE(r.hidden);
    EXPECT_FALSE(l.hidden);
    EXPECT_FLOAT_EQ(l.position_x + l.bounds.width, r.position_x + r.bounds.width);
    EXPECT_FLOAT_EQ(l.position_y + l.bounds.height, r.position_y + r.bounds.height);
  });
}

}  // namespace
}  // namespace lumetra
