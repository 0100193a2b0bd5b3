// What a custom-UI action does when it runs.

#include "src/core/account/login_manager.h"
#include "src/core/app/string_utils.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/sidebar/layout.h"
#include "src/core/views/sidebar/layout_manager.h"
#include "src/core/views/sidebar/notification_panel.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

// Where the sign-up or sign-in panel opens for an action.
constexpr PlanePoint kRegistrationPanelPoint{200, 200};

// A layout may name web pages and the wall's own addresses; nothing else
// (no "file:", no "javascript:") is opened from one.
bool MayOpenAddress(const std::u16string& url) {
  return StartsWithNoCase(url, u"http://") || StartsWithNoCase(url, u"https://") ||
         StartsWith(url, u"feed:") || StartsWith(url, u"jsfeed:") || StartsWith(url, u"layout:");
}

}  // namespace

// The choice among the fields is made here, once. The returned function holds copies of the
// strings it needs, so this action may change or go away before the click. The manager and the
// controller are held as plain pointers and must outlive the callback.
std::function<void()> LayoutAction::MakeCallback(LayoutManager* manager) const {
  if (none || !manager)
    return {};
  UIController* controller = manager->controller;
  if (!layout.empty()) {
    // The category is taken when the callback is made, so a later change of category does not
    // alter where this click leads.
    const LayoutBase::Params key{manager->current_category(), layout};
    return [manager, key] { manager->FollowLayout(key); };
  }
  if (!feed.empty()) {
    // embedFragment and msg matter together with a feed; on their own they start nothing and end
    // at the empty return below.
    return [manager, address = feed, fragment = embedFragment, message = msg] {
      manager->OpenFeed(address, fragment, message);
    };
  }
  if (!url.empty()) {
    if (!controller || !MayOpenAddress(url))
      return {};
    return [controller, address = url] {
      StatsLog* log = controller->GetStatsLog();
      log->RecordStartMode(UserActivityLog_StartFeedEvent_StartFeedMode_kStartBrowser);
      log->SetPendingCloseMode(UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseAttribution);
      controller->OpenLink(address, std::u16string());
    };
  }
  if (launchRegistrationPanel) {
    if (!controller)
      return {};
    return [controller] {
      controller->GetStatsLog()->LogButtonClick(kButtonMetadataShowRegistrationOrLoginPopup);
      // Looked up at click time; without a container the click is logged and nothing opens.
      PanelContainer* panels = controller->GetPanelContainer();
      if (!panels)
        return;
      if (PanelContainer::HasLoggedInAtLeastOnce())
        panels->ShowLoginPanel(kRegistrationPanelPoint);
      else
        panels->ShowRegistrationPanel(kRegistrationPanelPoint);
    };
  }
  if (reauthenticate)
    return [] { LoginManager::Instance().relogin(); };
  if (!statusMsg.empty()) {
    if (!controller)
      return {};
    return [controller, message = statusMsg] {
      controller->GetStatsLog()->RecordStartMode(
          UserActivityLog_StartFeedEvent_StartFeedMode_kStartBrowser);
      if (FeedController* feeds = controller->GetFeedController())
        feeds->ClearFeed();
      // The notification panel may be absent; the feed is then still cleared, but no message
      // appears.
      if (PanelContainer* panels = controller->GetPanelContainer();
          panels && panels->notificationPanel)
        panels->notificationPanel->ShowMessage(message,
                                               UIParts::Instance().GetPart("icon.servererr"));
    };
  }
  return {};
}

}  // namespace lumetra
