#pragma once

// The panels of the heads-up layer: login, registration, notification and
// send panels. This first form keeps which panels are open and where, and
// holds the notification panel as its child; the forms themselves come
// with the panels.
//
// Threading: the application thread only.

#include <memory>
#include <vector>

#include "src/core/render/matrix4.h"
#include "src/core/ui/layer_2d.h"
#include "src/core/ui/sidebar/panel_layer.h"
#include "src/core/ui/sidebar/send_panel.h"

namespace lumetra {

class PanelContainer : public Layer2D {
 public:
  PanelContainer() { AddChild(&notificationPanel); }

  // It spans the window to place its panels; only they take the pointer,
  // the rest passes through to the wall.
  bool ignoresHits() override { return true; }

  static constexpr size_t kMaxSendPanels = 10;
  // Each open send panel moves a new one down by this much.
  static constexpr float kSendPanelStep = 5;
  // Size of the login and registration panels.
  static constexpr float kAccountPanelWidth = 320;
  static constexpr float kAccountPanelHeight = 260;

  // True when the stored setting Misc/LoggedInAtLeastOnce is "true".
  static bool HasLoggedInAtLeastOnce();

  // Opens that panel at |point| when it is closed and the user is logged
  // out, and closes the other one.
  void ShowLoginPanel(PlanePoint point);
  void ShowRegistrationPanel(PlanePoint point);
  // Null when the most send panels are open already.
  SendPanel* OpenSendPanel(PlanePoint point);

  size_t send_panel_count() const { return sendPanels.size(); }
  SendPanel* send_panel(size_t index) const { return sendPanels[index].get(); }

  NotificationPanel notificationPanel;
  bool loginPanelOpen = false;
  bool registrationPanelOpen = false;
  PlanePoint loginPanelPoint;
  PlanePoint registrationPanelPoint;

 private:
  std::vector<std::unique_ptr<SendPanel>> sendPanels;
};

}  // namespace lumetra
