#pragma once

// The layer of the heads-up overlay that holds the account and message
// panels: the login and registration panels, the notice, the failure panel
// and up to ten send panels. It places them when the view is built, opens
// the login or the registration panel on request (only while nobody is
// logged in), follows the login state (the login panel hides once logged
// in; every send panel closes when nobody is), and keeps the open send
// panels in order with their keyboard focus. It draws nothing itself and
// lets the pointer through to the wall where no panel is.
//
// Threading: the application thread only; the login state arrives there.

#include <memory>
#include <string>
#include <vector>

#include "src/core/app/signals.h"
#include "src/core/render/matrix4.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/views/sidebar/fail_panel.h"
#include "src/core/views/sidebar/login_panel.h"
#include "src/core/views/sidebar/notification_panel.h"
#include "src/core/views/sidebar/registration_panel.h"
#include "src/core/views/sidebar/send_panel.h"

namespace lumetra {

class UIController;

class PanelContainer : public Layer2D, public has_slots {
 public:
  static constexpr size_t kMaxSendPanels = 10;
  // Each open send panel moves a new one down by this much.
  static constexpr float kSendPanelStep = 5;
  static constexpr PlanePoint kLoginPanelPoint{8, 56};
  static constexpr PlanePoint kRegistrationPanelPoint{100, 150};
  static constexpr PlanePoint kFailPanelPoint{200, 200};

  explicit PanelContainer(UIController* controller);
  ~PanelContainer() override;

  FocusBehavior* focusBehavior() override { return &focus_group; }
  // Only the panels take the pointer; the rest passes through to the wall.
  bool ignoresHits() override { return true; }

  // Places the panels, makes the notice and the failure panel and starts
  // following the login state (once at once, from a posted task).
  void Initialize();
  void LoginStateChanged(const std::u16string& state);

  // True when the stored setting Misc/LoggedInAtLeastOnce is exactly "true".
  static bool HasLoggedInAtLeastOnce();

  // Opens that panel at |point| when it is hidden and the user is logged
  // out, and hides the other one.
  void ShowLoginPanel(PlanePoint point);
  void ShowRegistrationPanel(PlanePoint point);
  PlanePoint LoginPanelPosition() const {
    return {loginPanel.position_x, loginPanel.position_y};
  }
  // Null when the most send panels are open already.
  SendPanel* OpenSendPanel(PlanePoint point);
  void FocusSendPanel(SendPanel* panel);
  void RemoveSendPanel(SendPanel* panel);
  void CloseAllSendPanels();

  // Lets a task posted by a panel find out whether the container is gone.
  std::weak_ptr<bool> alive() const { return alive_; }

  size_t send_panel_count() const { return sendPanels.size(); }
  SendPanel* send_panel(size_t index) const { return sendPanels[index].get(); }

  UIController* const controller;
  LoginPanel loginPanel;
  RegistrationPanel registrationPanel;
  std::unique_ptr<NotificationPanel> notificationPanel;
  std::unique_ptr<FailPanel> failPanel;
  ContainerFocusBehavior focus_group;

 private:
  std::vector<std::unique_ptr<SendPanel>> sendPanels;
  // Cleared at destruction, so the start-up task finds the container gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumetra
