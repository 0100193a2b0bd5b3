/*
 * Tracks the two account panels as flags and points, and creates send panels in a list that owns
 * them. Showing one account panel closes the other even when the login check keeps the requested
 * one shut.
 */
#include "src/core/ui/sidebar/panel_container.h"

#include "src/core/account/login_manager.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/storage.h"

namespace lumetra {

bool PanelContainer::HasLoggedInAtLeastOnce() {
  std::u16string value;
  return Storage::Instance().Get(Storage::kPrefs, u"Misc", u"LoggedInAtLeastOnce", value) &&
         value == u"true";
}

void PanelContainer::ShowLoginPanel(PlanePoint point) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!loginPanelOpen && LoginManager::Instance().IsLoggedOut()) {
    loginPanelOpen = true;
    loginPanelPoint = point;
  }
  registrationPanelOpen = false;
}

void PanelContainer::ShowRegistrationPanel(PlanePoint point) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!registrationPanelOpen && LoginManager::Instance().IsLoggedOut()) {
    registrationPanelOpen = true;
    registrationPanelPoint = point;
  }
  loginPanelOpen = false;
}

SendPanel* PanelContainer::OpenSendPanel(PlanePoint point) {
  DCHECK_ON_APPLICATION_THREAD();
  if (sendPanels.size() >= kMaxSendPanels)
    return nullptr;
  auto panel = std::make_unique<SendPanel>();
  // The offset counts the panels already open: the first opens at point.y, the third 10 lower, the
  // tenth 45 lower.
  panel->SetPosition(point.x, point.y + kSendPanelStep * static_cast<float>(sendPanels.size()));
  sendPanels.push_back(std::move(panel));
  return sendPanels.back().get();
}

}  // namespace lumetra
