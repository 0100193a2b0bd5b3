#pragma once

// The sign-up form: the logo, a teaser, fields for full name, e-mail
// address and password, a keep-me-in-the-loop checkbox, the terms of
// service and privacy links, a register button and a link for users who
// have an account. It posts the form to the account site's "/clientSignup/"
// and, when the site answers with a page address, hides and opens that
// page (the site carries on there). The terms and privacy links post the
// same form with a "show" value.
//
// Every field goes into the body percent-encoded; the form goes only to an
// account site the program trusts (https), the password only in that body.
// Hiding releases a running request and empties the fields, so a late
// answer is never seen.
//
// Threading: the application thread only; the request reports there.

#include <string>

#include "src/core/app/http_request.h"
#include "src/core/toolkit/button.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/image_layer.h"
#include "src/core/toolkit/text_button.h"
#include "src/core/toolkit/text_entry_box.h"
#include "src/core/toolkit/text_link_button.h"
#include "src/core/views/sidebar/panel_layer.h"

namespace lumetra {

class UIController;

// The sign-up body: name=value pairs joined by "&", each percent-encoded,
// in the site's field order; "show" only when |show| is not empty.
std::u16string BuildSignupBody(const std::u16string& full_name, const std::u16string& email,
                               const std::u16string& password, bool keep_in_loop,
                               const std::u16string& show);
// The page address of a "ClientSignupResponse" reply, or empty.
std::u16string ParseSignupReply(const std::vector<uint8_t>& body);

class RegistrationPanel : public PanelLayer, public HttpRequest::Listener {
 public:
  static constexpr int kTermsRuns = 5;
  static constexpr float kTermsWidth = 385;

  explicit RegistrationPanel(UIController* controller);
  ~RegistrationPanel() override;

  FocusBehavior* focusBehavior() override { return &focus_group; }
  void layout() override;
  bool keyDown(const InputEvent& event) override;
  void willShow() override;
  void didHide() override;

  void readyStateChanged(HttpRequest* request) override;

  void Submit(const std::u16string& show);
  void UpdateCheckbox();
  void CloseClicked();
  void RegisterClicked();
  void AlreadySignedUpClicked();
  void TermsClicked();
  void PrivacyClicked();
  void KeepInLoopClicked();

  UIController* const controller;
  TextEntryBox full_name_field;
  TextEntryBox email_field;
  TextEntryBox password_field;
  Button checkbox;
  ImageLayer checkbox_label;
  bool keep_in_loop = true;
  TextButton register_button;
  TextLinkButton already_signed_up_link;
  ImageLayer logo;
  ImageLayer teaser;
  ImageLayer terms_texts[3];
  TextLinkButton terms_links[2];
  // For each run of the terms line: 0 text, 1 link; -1 without a line.
  int terms_run_kinds[kTermsRuns] = {-1, -1, -1, -1, -1};
  HttpRequest* request = nullptr;
  bool open_login_after_hide = false;
  bool request_running = false;
  ContainerFocusBehavior focus_group;

 private:
  void BuildTermsRow();
  float LayoutTermsRow(float column, float y);
  Layer2D* TermsRun(int index);
  void DropRequest();
};

}  // namespace lumetra
