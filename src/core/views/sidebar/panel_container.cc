/*
 * Owns the account panels, the notice and the send panels, and ties them to the login state.
 * Initialize has to run before the notice and failure panel exist; it also subscribes
 * LoginStateChanged, which hides the login panel or closes the send panels. Send panels live in a
 * vector in the order they were opened, and the methods that take a panel pointer look it up there
 * first.
 */
#include "src/core/views/sidebar/panel_container.h"

#include <algorithm>

#include "src/core/account/login_manager.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/storage.h"
#include "src/core/app/thread_queue.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

PanelContainer::PanelContainer(UIController* owner)
    : controller(owner),
      loginPanel(owner),
      registrationPanel(owner),
      focus_group(this, owner) {}

PanelContainer::~PanelContainer() {
  *alive_ = false;
  // The notice may still have its timer or link on the stack, so its delete is posted. The pointer
  // is null if Initialize never ran, which DestroyLater accepts.
  NotificationPanel::DestroyLater(std::move(notificationPanel));
  if (failPanel)
    failPanel->Hide();
  failPanel.reset();
  sendPanels.clear();
}

void PanelContainer::Initialize() {
  DCHECK_ON_APPLICATION_THREAD();
  loginPanel.SetFrame(kLoginPanelPoint.x, kLoginPanelPoint.y, loginPanel.bounds.width,
                      loginPanel.bounds.height);
  AddChild(&loginPanel);
  registrationPanel.SetFrame(kRegistrationPanelPoint.x, kRegistrationPanelPoint.y,
                             registrationPanel.bounds.width, registrationPanel.bounds.height);
  AddChild(&registrationPanel);
  notificationPanel = std::make_unique<NotificationPanel>(controller);
  AddChild(notificationPanel.get());
  failPanel = std::make_unique<FailPanel>(controller);
  failPanel->SetFrame(kFailPanelPoint.x, kFailPanelPoint.y, failPanel->bounds.width,
                      failPanel->bounds.height);
  AddChild(failPanel.get());
  LoginManager& login = LoginManager::Instance();
  login.stateChanged.connect(this, &PanelContainer::LoginStateChanged);
  // The state may have been set before this view existed.
  ApplicationQueue()->Post(
      [this, alive = std::weak_ptr<bool>(alive_), state = login.GetStateName()] {
        // The lock fails once the container's alive_ member is destroyed, so a task that runs late
        // never touches a dead this.
        if (alive.lock())
          LoginStateChanged(state);
      });
}

// Any state other than logged in closes the send panels, including states on the way to a login.
void PanelContainer::LoginStateChanged(const std::u16string& state) {
  DCHECK_ON_APPLICATION_THREAD();
  if (state != kLoginStateLoggedIn)
    CloseAllSendPanels();
  else
    loginPanel.Hide();
}

// Logs each panel while it still exists; the clear afterwards destroys them all, so pointers from
// OpenSendPanel are dead after this call.
void PanelContainer::CloseAllSendPanels() {
  StatsLog* log = controller ? controller->GetStatsLog() : nullptr;
  for (const auto& panel : sendPanels) {
    if (log)
      log->LogMessageEvent(panel.get(), kMessageCleanupOnLogout);
  }
  // No fade: the panels go at once.
  sendPanels.clear();
}

bool PanelContainer::HasLoggedInAtLeastOnce() {
  std::u16string value;
  return Storage::Instance().Get(Storage::kPrefs, u"Misc", u"LoggedInAtLeastOnce", value) &&
         value == u"true";
}

void PanelContainer::ShowLoginPanel(PlanePoint point) {
  DCHECK_ON_APPLICATION_THREAD();
  // The hidden flag is set only when a fade-out has ended, so a request made while the panel is
  // still fading out is ignored.
  if (!loginPanel.hidden || !LoginManager::Instance().IsLoggedOut())
    return;
  loginPanel.position_x = point.x;
  loginPanel.position_y = point.y;
  loginPanel.Show();
  registrationPanel.Hide();
}

void PanelContainer::ShowRegistrationPanel(PlanePoint point) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!registrationPanel.hidden || !LoginManager::Instance().IsLoggedOut())
    return;
  registrationPanel.position_x = point.x;
  registrationPanel.position_y = point.y;
  loginPanel.Hide();
  registrationPanel.Show();
}

SendPanel* PanelContainer::OpenSendPanel(PlanePoint point) {
  DCHECK_ON_APPLICATION_THREAD();
  if (sendPanels.size() >= kMaxSendPanels)
    return nullptr;
  sendPanels.push_back(std::make_unique<SendPanel>(controller));
  SendPanel* panel = sendPanels.back().get();
  // The size already counts the new panel: the first opens 5 units below the point, the third 15
  // and the tenth 50.
  panel->SetFrame(point.x, point.y + kSendPanelStep * static_cast<float>(sendPanels.size()),
                  panel->bounds.width, panel->bounds.height);
  panel->Show();
  AddChild(panel);
  if (StatsLog* log = controller ? controller->GetStatsLog() : nullptr)
    log->LogMessageEvent(panel, kMessageStart);
  return panel;
}

// Raises the panel without changing its place in the vector. The pointer is only compared until it
// is found, so one that is no longer held does nothing.
void PanelContainer::FocusSendPanel(SendPanel* panel) {
  auto it = std::find_if(sendPanels.begin(), sendPanels.end(),
                         [panel](const auto& held) { return held.get() == panel; });
  if (it == sendPanels.end())
    return;
  panel->BringToFront();
  // Focus is taken only when nothing in the window has it, so typing elsewhere is not interrupted.
  if (window && !window->focused_layer)
    panel->FocusComposeField();
}

void PanelContainer::RemoveSendPanel(SendPanel* panel) {
  auto it = std::find_if(sendPanels.begin(), sendPanels.end(),
                         [panel](const auto& held) { return held.get() == panel; });
  if (it == sendPanels.end())
    return;
  // This destroys the panel, so the caller must not use its pointer afterwards. The most recently
  // opened panel left then gets the focus, even if another one was raised above it.
  sendPanels.erase(it);
  if (!sendPanels.empty())
    sendPanels.back()->FocusComposeField();
}

}  // namespace lumetra
