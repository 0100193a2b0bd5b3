// The wall view's side of what the account shows: its messages appear in
// the notification panel of the first open view.

#include "src/core/account/account_notices.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/sidebar/notification_panel.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

NotificationPanel* FirstViewNotificationPanel() {
  const auto& views = SharedServiceMgr::Instance().uiControllers;
  if (views.empty())
    return nullptr;
  PanelContainer* panels = (*views.begin())->GetPanelContainer();
  return panels ? panels->notificationPanel.get() : nullptr;
}

}  // namespace

void ShowAccountMessage(const std::u16string& message, const char* icon_part) {
  // Shown even when empty: the panel says that something failed.
  if (NotificationPanel* panel = FirstViewNotificationPanel())
    panel->ShowMessage(message, UIParts::Instance().GetPart(icon_part ? icon_part : ""));
}

void ShowAccountLoggedIn() {
  if (NotificationPanel* panel = FirstViewNotificationPanel())
    panel->ShowLoggedIn();
}

}  // namespace lumetra
