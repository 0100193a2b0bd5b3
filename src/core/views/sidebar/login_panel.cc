/*
 * Builds the login form, sizes it around its content and drives one login attempt at a time. A
 * click or the Enter key leads to LoginClicked, which passes the two values to the login manager;
 * the outcome comes back through LoginStateChanged, which hides the panel or prepares it for
 * another try. The ready flag is down while an attempt runs and blocks a second one. Hiding resets
 * the form in didHide, which is also where a requested switch to the registration panel takes
 * place.
 */
#include "src/core/views/sidebar/login_panel.h"

#include <cmath>

#include "src/core/account/login_manager.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/localization_manager.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/sidebar/form_fields.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/sidebar/panel_controller.h"
#include "src/core/views/sidebar/panel_sites.h"
#include "src/core/views/sidebar/panel_text.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr int kTeaserFontSize = 13;
constexpr float kTeaserWidth = 280;
constexpr int kLinkFontSize = 11;
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kLinkColor{0.42f, 0.81f, 1, 1};

}  // namespace

LoginPanel::LoginPanel(UIController* owner)
    : controller(owner),
      email_field(GetLocalizedString("hint.email-address"), false),
      password_field(GetLocalizedString("hint.password"), true),
      focus_group(this, owner) {
  focus_group.SetWrapAround(true);
  SetStyle(kPanelStylePopup);
  UIParts& parts = UIParts::Instance();
  AddTitleButton(parts.GetPart("icon.close"), parts.GetPart("icon.close.dn"),
                 GetLocalizedString("core.close-this"), [this] { CloseClicked(); });
  logo.SetImage(parts.GetPart("login.orvellalogo"));
  teaser.SetImage(BitmapImage(RenderMeasuredTextBitmap(
      GetLocalizedString("login-panel.login-teaser"), UiFont(kTeaserFontSize), kTeaserWidth,
      kWhite)));
  forgot_password_link.SetFontSize(kLinkFontSize);
  forgot_password_link.SetLinkColor(kLinkColor);
  forgot_password_link.SetPressedColor(kWhite);
  forgot_password_link.SetText(GetLocalizedString("login-panel.forgot-password"));
  forgot_password_link.SetClickAction([this] { ForgotPasswordClicked(); });
  create_account_button.SetLabel(GetLocalizedString("login-panel.create-account-button"));
  create_account_button.click_action = [this] { CreateAccountClicked(); };
  login_button.SetLabel(GetLocalizedString("login-panel.login-button"));
  login_button.click_action = [this] { LoginClicked(); };
  AddChild(&logo);
  AddChild(&teaser);
  AddChild(&email_field);
  AddChild(&password_field);
  AddChild(&forgot_password_link);
  AddChild(&create_account_button);
  AddChild(&login_button);
  LoginManager::Instance().stateChanged.connect(this, &LoginPanel::LoginStateChanged);
  // Has to come last, because it measures the images, labels and link text set above.
  layout();
}

LoginPanel::~LoginPanel() = default;

void LoginPanel::willShow() {
  FocusField(controller, email_field);
}

void LoginPanel::didHide() {
  EmptyField(email_field);
  EmptyField(password_field);
  // The panel can be closed while a login is still running; raising the flag here lets the next
  // showing accept a new attempt.
  ready = true;
  UnfocusField(controller, email_field);
  UnfocusField(controller, password_field);
  stopWorking();
  if (!open_registration_after_hide)
    return;
  // Lowered before the registration panel opens, so that a later plain close does not open it
  // again.
  open_registration_after_hide = false;
  PanelContainer* panels = controller ? controller->GetPanelContainer() : nullptr;
  if (!panels)
    return;
  panels->ShowRegistrationPanel(SharedCornerPoint(panels->registrationPanel));
}

// States not named here leave the buttons as they are, but still cause a redraw.
void LoginPanel::LoginStateChanged(const std::u16string& state) {
  DCHECK_ON_APPLICATION_THREAD();
  if (state == kLoginStateAuthorizing) {
    login_button.enabled = create_account_button.enabled = false;
  } else if (state == kLoginStateNotLoggedIn || state == kLoginStateLoggedIn ||
             state == kLoginStateLoginFailed) {
    login_button.enabled = create_account_button.enabled = true;
  }
  if (state == kLoginStateLoggedIn) {
    Hide();
    stopWorking();
  } else if (state == kLoginStateLoginFailed) {
    TextLayer& email = *email_field.text_layer;
    // The whole address is selected, so typing replaces it while a correct one can be kept; the
    // password has to be entered again.
    email.SetSelection(0, static_cast<int>(email.GetText().size()));
    EmptyField(password_field);
    FocusField(controller, email_field);
    stopWorking();
    ready = true;
  }
  RequestRedraw();
}

void LoginPanel::CloseClicked() {
  LogPanelClick(controller, kButtonLoginPopupCancel);
  Hide();
}

void LoginPanel::ForgotPasswordClicked() {
  LogPanelClick(controller, kButtonLoginPopupForgotPassword);
  if (!controller)
    return;
  // Both modes are set before the link opens, so they are already pending if opening it ends the
  // feed or closes the application.
  if (StatsLog* log = controller->GetStatsLog()) {
    log->SetPendingEndMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
    log->SetPendingCloseMode(UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseGotoForgotPassword);
  }
  controller->OpenLink(AccountSiteUrl(u"/forgotPassword"), std::u16string());
}

void LoginPanel::CreateAccountClicked() {
  LogPanelClick(controller, kButtonLoginPopupRegister);
  // Set before Hide, since didHide reads it and may run within that call.
  open_registration_after_hide = true;
  Hide();
}

void LoginPanel::LoginClicked() {
  LogPanelClick(controller, kButtonLoginPopupLogin);
  const std::u16string& email = FieldText(email_field);
  const std::u16string& password = FieldText(password_field);
  // The click has been logged by now, even if a missing value or a running attempt stops it here.
  if (email.empty() || password.empty() || !ready)
    return;
  startWorking(kWorkingPoint);
  // Lowered before Login is called: should a failure be reported within that call,
  // LoginStateChanged raises the flag again, and lowering it afterwards would block further
  // attempts.
  ready = false;
  LoginManager::Instance().Login(email, password);
}

// Escape is left to the base class, and Enter counts only while one of the two fields has the
// focus. With both filled it presses the login button; with one filled it moves to the empty one;
// with none filled it is consumed without effect.
bool LoginPanel::keyDown(const InputEvent& event) {
  if (event.key == kKeyEscape)
    return PanelLayer::keyDown(event);
  if (event.key != kKeyEnter)
    return false;
  if (!FieldHasFocus(email_field) && !FieldHasFocus(password_field))
    return false;
  const bool has_email = !FieldText(email_field).empty();
  const bool has_password = !FieldText(password_field).empty();
  if (has_email && has_password)
    login_button.Activate(true);
  else if (has_email)
    FocusField(controller, password_field);
  else if (has_password)
    FocusField(controller, email_field);
  return true;
}

void LoginPanel::layout() {
  PlaceAt(logo, 20, 38);
  const float column = logo.bounds.width + 50;
  PlaceAt(teaser, column, 17);
  // A provisional placement that gives both buttons their bounds, which the row width below reads;
  // their final positions depend on the fields and follow later.
  PlaceAt(login_button, 0, 0);
  PlaceAt(create_account_button, 0, 0);
  const OwnSize link = SizeOf(forgot_password_link);
  // The fields span the button row exactly, as 27 is the sum of its gaps, 7 and 20. With buttons
  // of 80 and 120 and a link of 100 the row is 327 wide: the link starts at column + 227 and ends
  // at column + 327.
  const float row_width = login_button.bounds.width + create_account_button.bounds.width +
                          link.width + 27;
  const float field_height = SizeOf(email_field).height;
  // The teaser starts at 17, so 29 leaves a gap of 12 below it. A teaser 40 high puts the e-mail
  // field at 69; with fields 24 high the password field is at 109 and the buttons at 148.
  const float email_y = teaser.bounds.height + 29;
  email_field.SetFrame(column, email_y, row_width, field_height);
  const float password_y = email_y + field_height + 16;
  password_field.SetFrame(column, password_y, row_width, field_height);
  // The hints are rendered at the fields' width.
  email_field.SetHint(email_field.hint);
  password_field.SetHint(password_field.hint);
  const float row_y = password_y + field_height + 15;
  PlaceAt(login_button, column, row_y);
  const float create_x = column + login_button.bounds.width + 7;
  PlaceAt(create_account_button, create_x, row_y);
  const float link_x = create_x + create_account_button.bounds.width + 20;
  PlaceAt(forgot_password_link, link_x, row_y + 5);
  // The panel takes its size from the content, with 20 to the right of the link and 15 below the
  // login button.
  SetBounds(LmRect{0, 0, link_x + link.width + 20, row_y + login_button.bounds.height + 15});
  PanelLayer::layout();
}

}  // namespace lumetra
