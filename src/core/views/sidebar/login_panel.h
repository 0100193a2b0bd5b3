#pragma once

// The login form: the product logo, a teaser, an e-mail and a password
// field, the login and create-account buttons, a forgot-password link and
// a close button. It hands the two values to the login manager, shows the
// spinner while the login runs, follows the login state (buttons disabled
// while authorizing, hidden once logged in, the password emptied after a
// failure) and switches to the registration panel on request.
//
// The password lives only in its password field, which shows bullets; the
// form empties both fields whenever it hides and the password after a
// failed attempt, and never logs or keeps either value.
//
// Threading: the application thread only; the login state arrives there.

#include <string>

#include "src/core/app/signals.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/image_layer.h"
#include "src/core/toolkit/text_button.h"
#include "src/core/toolkit/text_entry_box.h"
#include "src/core/toolkit/text_link_button.h"
#include "src/core/views/sidebar/panel_layer.h"

namespace lumetra {

class UIController;

class LoginPanel : public PanelLayer, public has_slots {
 public:
  // Where the spinner turns while a login runs.
  static constexpr PlanePoint kWorkingPoint{45, 155};

  explicit LoginPanel(UIController* controller);
  ~LoginPanel() override;

  FocusBehavior* focusBehavior() override { return &focus_group; }
  void layout() override;
  bool keyDown(const InputEvent& event) override;
  void willShow() override;
  void didHide() override;

  void LoginStateChanged(const std::u16string& state);
  void CloseClicked();
  void ForgotPasswordClicked();
  void CreateAccountClicked();
  void LoginClicked();

  UIController* const controller;
  ImageLayer logo;
  ImageLayer teaser;
  TextEntryBox email_field;
  TextEntryBox password_field;
  TextLinkButton forgot_password_link;
  TextButton create_account_button;
  TextButton login_button;
  bool ready = true;
  bool open_registration_after_hide = false;
  ContainerFocusBehavior focus_group;
};

}  // namespace lumetra
