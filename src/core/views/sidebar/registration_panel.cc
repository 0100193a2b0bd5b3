/*
 * Builds a sign-up popup, posts its form and acts on the reply. The register button and both terms
 * links end in Submit(), which allows one request at a time; readyStateChanged() takes the answer
 * and, given a usable page address, hides the panel and opens it. The request pointer,
 * request_running and the working display belong together: each path that ends a request must
 * reset all three, or later submits are refused. didHide() does that reset as well, and opens the
 * login panel if the user asked for it.
 */
#include "src/core/views/sidebar/registration_panel.h"

#include <cmath>
#include <vector>

#include "src/core/app/application_thread.h"
#include "src/core/app/dom_utils.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/trust.h"
#include "src/core/app/url_coding.h"
#include "src/core/app/xml_document.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/text_bitmaps.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/sidebar/form_fields.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/sidebar/panel_controller.h"
#include "src/core/views/sidebar/panel_sites.h"
#include "src/core/views/sidebar/panel_text.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr int kFontSize = 13;
constexpr int kTermsFontSize = 10;
constexpr float kTeaserWidth = 480;
constexpr int kLabelWidth = 385;
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kLinkColor{0.42f, 0.81f, 1, 1};
constexpr char16_t kTermsTarget[] = u"0";
constexpr char16_t kPrivacyTarget[] = u"1";
// Replies with a status up to 399 are parsed; from 400 on the body is ignored and no page opens.
constexpr int32_t kLastGoodStatus = 399;

// The separator goes in front of every pair but the first, so the body never starts or ends with
// "&". Name and value are encoded separately; a "&" or "=" typed by the user therefore can't split
// a pair.
void AddField(std::u16string& body, const char16_t* name, const std::u16string& value) {
  if (!body.empty())
    body += u"&";
  body += UrlEncode(name);
  body += u"=";
  body += UrlEncode(value);
}

void StyleLink(TextLinkButton& link, int size, const std::u16string& text) {
  link.SetFontSize(size);
  link.SetLinkColor(kLinkColor);
  link.SetPressedColor(kWhite);
  link.SetText(text);
}

}  // namespace

std::u16string BuildSignupBody(const std::u16string& full_name, const std::u16string& email,
                               const std::u16string& password, bool keep_in_loop,
                               const std::u16string& show) {
  std::u16string body;
  AddField(body, u"userFullName", full_name);
  AddField(body, u"userEmail", email);
  AddField(body, u"userPassword", password);
  // The form has one password field, so the confirmation repeats its value.
  AddField(body, u"userPasswordConfirm", password);
  AddField(body, u"agreeToTOS", u"on");
  // Sent in both states, so the site gets an explicit "off" rather than a missing field.
  AddField(body, u"emailOK", keep_in_loop ? u"on" : u"off");
  if (!show.empty())
    AddField(body, u"show", show);
  return body;
}

// An empty body, unreadable XML, another root element or a missing Url child all give an empty
// string, which readyStateChanged() takes as "no page to open".
std::u16string ParseSignupReply(const std::vector<uint8_t>& body) {
  if (body.empty())
    return {};
  DomDocumentPtr document = LoadXmlDocumentFromBytes(0, body);
  if (!document)
    return {};
  DomNodePtr first = document->GetDocumentElement();
  if (!first || first->GetNodeName() != u"ClientSignupResponse")
    return {};
  DomNodePtr url = DomChildNamed(first, u"Url");
  return url ? DomGetText(url) : std::u16string();
}

RegistrationPanel::RegistrationPanel(UIController* owner)
    : controller(owner),
      full_name_field(std::u16string(), false),
      email_field(std::u16string(), false),
      password_field(std::u16string(), true),
      focus_group(this, owner) {
  focus_group.SetWrapAround(true);
  SetStyle(kPanelStylePopup);
  UIParts& parts = UIParts::Instance();
  AddTitleButton(parts.GetPart("icon.close"), parts.GetPart("icon.close.dn"),
                 GetLocalizedString("core.close-this"), [this] { CloseClicked(); });
  FtFont* font = UiFont(kFontSize);
  logo.SetImage(parts.GetPart("login.orvellalogo"));
  teaser.SetImage(BitmapImage(RenderMeasuredTextBitmap(
      GetLocalizedString("registration-panel.setup-teaser"), font, kTeaserWidth, kWhite)));
  checkbox.click_action = [this] { KeepInLoopClicked(); };
  checkbox_label.SetImage(BitmapImage(RenderWrappedTextBitmap(
      GetLocalizedString("registration-panel.keep-me-in-the-loop"), font, kLabelWidth, kWhite, 0)));
  register_button.SetLabel(GetLocalizedString("registration-panel.register-now-button"));
  register_button.click_action = [this] { RegisterClicked(); };
  // The fields start empty; keyDown() enables the button once all three have text.
  register_button.enabled = false;
  StyleLink(already_signed_up_link, kFontSize,
            GetLocalizedString("registration-panel.already-signed-up"));
  already_signed_up_link.SetClickAction([this] { AlreadySignedUpClicked(); });
  AddChild(&logo);
  AddChild(&teaser);
  AddChild(&checkbox);
  AddChild(&checkbox_label);
  BuildTermsRow();
  AddChild(&full_name_field);
  AddChild(&email_field);
  AddChild(&password_field);
  AddChild(&register_button);
  AddChild(&already_signed_up_link);
  // layout() places the label and the terms row from the checkbox's bounds, so the checkbox gets
  // its images first.
  UpdateCheckbox();
  layout();
}

// The request holds a pointer to this panel as its listener, so it must be detached before the
// panel goes.
RegistrationPanel::~RegistrationPanel() {
  DropRequest();
}

// Builds the terms line from the localized text's runs, all or nothing. The kinds stay -1 if the
// runs don't fit the fixed arrays, so a translation with another number of texts or links shows no
// line instead of writing past their ends.
void RegistrationPanel::BuildTermsRow() {
  std::vector<TextSegment> runs;
  GetLocalizedSegments(runs, "registration-panel.tos");
  if (runs.size() != kTermsRuns)
    return;
  int texts = 0, links = 0;
  for (const TextSegment& run : runs)
    (run.is_link ? links : texts)++;
  // The line has room for three texts and two links.
  if (texts != 3 || links != 2)
    return;
  FtFont* font = UiFont(kTermsFontSize);
  texts = links = 0;
  for (int i = 0; i < kTermsRuns; ++i) {
    const TextSegment& run = runs[static_cast<size_t>(i)];
    if (run.is_link) {
      TextLinkButton& link = terms_links[links++];
      StyleLink(link, kTermsFontSize, run.text);
      // The target in the localized text, not the link's place in the sentence, picks the action,
      // so a translation may put the two links in either order.
      if (run.target == kTermsTarget)
        link.SetClickAction([this] { TermsClicked(); });
      else if (run.target == kPrivacyTarget)
        link.SetClickAction([this] { PrivacyClicked(); });
      AddChild(&link);
      terms_run_kinds[i] = 1;
    } else {
      ImageLayer& text = terms_texts[texts++];
      text.SetImage(BitmapImage(
          RenderWrappedTextBitmap(run.text, font, kLabelWidth, kWhite, kTextWrap)));
      AddChild(&text);
      terms_run_kinds[i] = 0;
    }
  }
}

// Finds the layer for a run by counting the runs of each kind before it. With the kinds 0, 1, 0,
// 1, 0, index 3 has two texts and one link before it, which gives terms_links[1]. Returns null
// where no line was built.
Layer2D* RegistrationPanel::TermsRun(int index) {
  int texts = 0, links = 0;
  for (int i = 0; i < index; ++i)
    (terms_run_kinds[i] == 1 ? links : texts)++;
  if (terms_run_kinds[index] == 1)
    return &terms_links[links];
  if (terms_run_kinds[index] == 0)
    return &terms_texts[texts];
  return nullptr;
}

// Flows the runs from left to right and returns the y for whatever comes below the line. Without a
// line it returns y unchanged, so the register button moves up.
float RegistrationPanel::LayoutTermsRow(float column, float y) {
  float x = column, line_top = y, bottom = y;
  bool any = false;
  for (int i = 0; i < kTermsRuns; ++i) {
    Layer2D* run = TermsRun(i);
    if (!run)
      continue;
    const OwnSize size = SizeOf(*run);
    // A run that would pass kTermsWidth starts a new line. With column 170, x 480 and a run 80
    // wide, 310 + 80 = 390 is over 385, so it wraps. The first test keeps a run that is too wide
    // by itself from wrapping when it already starts a line.
    if (x > column && x - column + size.width > kTermsWidth) {
      x = column;
      line_top += size.height - 2;
    }
    run->SetFrame(x, line_top, size.width, size.height);
    x += size.width + 2;
    bottom = line_top + size.height + 12;
    any = true;
  }
  return any ? bottom : y;
}

void RegistrationPanel::UpdateCheckbox() {
  // The same image serves both button states, so only a change of keep_in_loop alters the look.
  const BitmapImage image = UIParts::Instance().GetPart(keep_in_loop ? "checkbox.checked"
                                                                     : "checkbox");
  checkbox.SetImages(image, image);
  RequestRedraw();
}

void RegistrationPanel::willShow() {
  FocusField(controller, full_name_field);
}

// Detaches the listener before giving up the reference, so the request can't call back into the
// panel afterwards. It does nothing without a request, which lets callers use it unconditionally.
void RegistrationPanel::DropRequest() {
  if (!request)
    return;
  request->SetListener(nullptr);
  request->Release();
  request = nullptr;
}

void RegistrationPanel::didHide() {
  DropRequest();
  EmptyField(full_name_field);
  EmptyField(email_field);
  EmptyField(password_field);
  request_running = false;
  UnfocusField(controller, full_name_field);
  UnfocusField(controller, email_field);
  UnfocusField(controller, password_field);
  stopWorking();
  if (!open_login_after_hide)
    return;
  // Cleared before the login panel is shown, so the next ordinary hide doesn't open it again.
  open_login_after_hide = false;
  PanelContainer* panels = controller ? controller->GetPanelContainer() : nullptr;
  if (!panels)
    return;
  panels->ShowLoginPanel(SharedCornerPoint(panels->loginPanel));
}

// Posts the form. An empty |show| is a registration and needs all three fields; the terms and
// privacy links pass a value and may post with fields still empty. The checks come before
// request_running is set, so an early return leaves the form ready.
void RegistrationPanel::Submit(const std::u16string& show) {
  DCHECK_ON_APPLICATION_THREAD();
  if (request_running)
    return;
  const std::u16string& name = FieldText(full_name_field);
  const std::u16string& email = FieldText(email_field);
  const std::u16string& password = FieldText(password_field);
  if (show.empty() && (name.empty() || email.empty() || password.empty()))
    return;
  // The form holds a password: it goes only to the maker's account site.
  const std::u16string address = AccountSiteUrl(u"/clientSignup/");
  if (!IsTrustedHost(address))
    return;
  request_running = true;
  // The position is taken from the logo, 10 below its lower edge, so it relies on layout() having
  // placed the logo.
  startWorking({45, logo.position_y + logo.bounds.height + 10});
  request = HttpRequest::Create(address, u"POST");
  if (!request) {
    // Nothing can be sent: the form is ready again at once.
    request_running = false;
    stopWorking();
    return;
  }
  request->SetListener(this);
  // If sending fails there is no answer to wait for, so the state is reset here as
  // readyStateChanged() would do it.
  if (!request->SendText(BuildSignupBody(name, email, password, keep_in_loop, show))) {
    DropRequest();
    request_running = false;
    stopWorking();
  }
}

// Acts only on the finished state of the current request. On a failed status or an unusable reply
// the panel stays open with its fields filled, and the user can submit again.
void RegistrationPanel::readyStateChanged(HttpRequest* done) {
  if (!done || done != request || done->GetReadyState() != HttpRequest::kReadyStateDone)
    return;
  std::u16string page;
  int32_t status = 0;
  if (done->GetStatus(&status) && status <= kLastGoodStatus)
    page = ParseSignupReply(done->GetResponseData());
  // The reply has been read by now; |done| must not be used after this, since the panel's
  // reference to it is released.
  DropRequest();
  request_running = false;
  stopWorking();
  // The site names a page of its own; nothing but a web page is opened.
  if (page.empty() || !IsWebUrl(page) || !controller)
    return;
  if (StatsLog* log = controller->GetStatsLog()) {
    log->SetPendingEndMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
    log->SetPendingCloseMode(UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseGotoRegister);
  }
  Hide();
  controller->OpenLink(page, std::u16string());
}

void RegistrationPanel::CloseClicked() {
  LogPanelClick(controller, kButtonRegistrationPopupCancel);
  Hide();
}

void RegistrationPanel::RegisterClicked() {
  LogPanelClick(controller, kButtonRegistrationPopupRegister);
  Submit(std::u16string());
}

void RegistrationPanel::AlreadySignedUpClicked() {
  LogPanelClick(controller, kButtonRegistrationPopupLogin);
  // Set before Hide(), because didHide() reads it to decide whether to open the login panel.
  open_login_after_hide = true;
  Hide();
}

void RegistrationPanel::TermsClicked() {
  LogPanelClick(controller, kButtonRegistrationPopupTOS);
  Submit(u"tos");
}

void RegistrationPanel::PrivacyClicked() {
  LogPanelClick(controller, kButtonRegistrationPopupPrivacy);
  Submit(u"priv");
}

void RegistrationPanel::KeepInLoopClicked() {
  LogPanelClick(controller, kButtonRegistrationOptInOutButton);
  keep_in_loop = !keep_in_loop;
  UpdateCheckbox();
}

// Updates the register button on every key but Escape, and handles Enter while one of the fields
// has focus. Enter registers when the form is complete, otherwise it moves to the first empty
// field: with a name but no e-mail address, focus goes to the e-mail field. False leaves the key
// unhandled.
bool RegistrationPanel::keyDown(const InputEvent& event) {
  if (event.key == kKeyEscape)
    return PanelLayer::keyDown(event);
  const bool has_name = !FieldText(full_name_field).empty();
  const bool has_email = !FieldText(email_field).empty();
  const bool has_password = !FieldText(password_field).empty();
  register_button.enabled = has_name && has_email && has_password;
  RequestRedraw();
  if (event.key != kKeyEnter)
    return false;
  if (!FieldHasFocus(full_name_field) && !FieldHasFocus(email_field) &&
      !FieldHasFocus(password_field))
    return false;
  if (register_button.enabled)
    register_button.Activate(true);
  else if (!has_name)
    FocusField(controller, full_name_field);
  else if (!has_email)
    FocusField(controller, email_field);
  else
    FocusField(controller, password_field);
  return true;
}

// Places everything from the teaser's and logo's sizes. A teaser 480 wide and 40 high gives a
// panel 520 wide and a first field at y 86; a logo 120 wide puts the column at 170 and makes the
// fields 330 wide. The logo is placed last, as it is centred on the e-mail field.
void RegistrationPanel::layout() {
  PlaceAt(teaser, 20, 24);
  float y = teaser.bounds.height + 46;
  const float panel_width = std::trunc(teaser.bounds.width + 40);
  const float column = logo.bounds.width + 50;
  const float field_width = panel_width - 20 - column;
  TextEntryBox* fields[] = {&full_name_field, &email_field, &password_field};
  const char* hints[] = {"hint.full-name", "hint.email-address", "hint.password"};
  for (int i = 0; i < 3; ++i) {
    TextEntryBox& field = *fields[i];
    const float height = SizeOf(field).height;
    field.SetFrame(column, y, field_width, height);
    field.SetHint(GetLocalizedString(hints[i]));
    y += height + (i < 2 ? 16 : 0);
  }
  PlaceAt(checkbox, column - 1, y + 12);
  const OwnSize label = SizeOf(checkbox_label);
  // Centred on the checkbox, rounded to a whole pixel and moved down by 1: a label 15 high beside
  // a checkbox 20 high starts 3 + 1 = 4 below the checkbox's top.
  PlaceAt(checkbox_label, column + checkbox.bounds.width + 4,
          checkbox.position_y +
              std::floor((checkbox.bounds.height - label.height) / 2 + 0.5f) + 1);
  y = checkbox.position_y + checkbox.bounds.height + 12;
  y = LayoutTermsRow(column, y);
  PlaceAt(register_button, column, y);
  PlaceAt(already_signed_up_link, column + register_button.bounds.width + 25, y);
  SetBounds(LmRect{0, 0, panel_width, y + register_button.bounds.height + 13});
  const OwnSize logo_size = SizeOf(logo);
  PlaceAt(logo, 20,
          std::floor(email_field.position_y +
                     (email_field.bounds.height - logo_size.height) / 2 + 0.5f));
  PanelLayer::layout();
}

}  // namespace lumetra
