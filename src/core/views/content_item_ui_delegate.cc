/*
 * Turns star and share actions on an item into log entries, collection changes and panels.
 * ShareItem goes through EnsureLoggedIn first; when that refuses, the item waits in pendingShare,
 * while a waiting favourite is handed in through SetPendingFavorite. Two signals then drive the
 * replay in order: OnLoginStateChanged arms it when a login starts authorizing, and the next
 * OnCollectionsChanged disarms it and runs it once. GetPanelPoint places the login, registration
 * and send panels alike. The owner may be null, and then logging, panels and the wall are skipped.
 */
#include "src/core/views/content_item_ui_delegate.h"

#include <algorithm>

#include "src/core/account/collection_manager.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/application_thread.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/sidebar/layout_manager.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"

namespace lumetra {

namespace {

constexpr char16_t kPlacesCategory[] = u"Places";

StatsLog* LogOf(UIController* owner) {
  return owner ? owner->GetStatsLog() : nullptr;
}

}  // namespace

std::unique_ptr<ContentItemUIDelegate> ContentItemUIDelegate::Create(UIController* owner) {
  DCHECK_ON_APPLICATION_THREAD();
  return std::unique_ptr<ContentItemUIDelegate>(new ContentItemUIDelegate(owner));
}

ContentItemUIDelegate::ContentItemUIDelegate(UIController* owner) : owner(owner) {
  LoginStateChanged().connect(this, &ContentItemUIDelegate::OnLoginStateChanged);
  CollectionManager::Instance().ChangedSignal.connect(
      this, &ContentItemUIDelegate::OnCollectionsChanged);
}

ContentItemUIDelegate::~ContentItemUIDelegate() = default;

// False means the action must not go on now. Logged-out and failed states also open a panel; the
// authorizing state returns false without one, as a login is already under way.
bool ContentItemUIDelegate::EnsureLoggedIn() {
  DCHECK_ON_APPLICATION_THREAD();
  const std::u16string state = LoginManager::Instance().GetStateName();
  if (state == kLoginStateNotLoggedIn || state == kLoginStateLoginFailed) {
    if (StatsLog* log = LogOf(owner))
      log->LogButtonClick(kButtonMetadataShowRegistrationOrLoginPopup);
    if (PanelContainer* panels = owner ? owner->GetPanelContainer() : nullptr) {
      // The size must come from the same panel that is shown, because GetPanelPoint fits exactly
      // that size into the wall.
      const bool login = PanelContainer::HasLoggedInAtLeastOnce();
      const LmRect& size = login ? panels->loginPanel.bounds : panels->registrationPanel.bounds;
      const PlanePoint point = GetPanelPoint({0, 0}, size.width, size.height);
      if (login)
        panels->ShowLoginPanel(point);
      else
        panels->ShowRegistrationPanel(point);
    }
    return false;
  }
  return state != kLoginStateAuthorizing;
}

void ContentItemUIDelegate::AddFavorite(const ContentItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!item)
    return;
  if (StatsLog* log = LogOf(owner)) {
    log->LogButtonClick(kButtonMetadataStar);
    SharedStatsLog::Instance().RecordFeatureUse(kFeatureStar);
    log->LogItemEvent(item, kItemStar);
  }
  CollectionManager& collections = CollectionManager::Instance();
  // An item that is already a favourite is not added twice, though the log entries and the cell
  // update still happen.
  if (!collections.FindFavoriteAttachment(*item))
    collections.AddToFavorites({Attachment(item)});
  UpdatePlacesCell(item, false);
}

void ContentItemUIDelegate::RemoveFavorite(const ContentItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!item)
    return;
  if (StatsLog* log = LogOf(owner)) {
    log->LogButtonClick(kButtonMetadataStar);
    SharedStatsLog::Instance().RecordFeatureUse(kFeatureStar);
    log->LogItemEvent(item, kItemUnstar);
  }
  CollectionManager& collections = CollectionManager::Instance();
  // An id of 0 means that no favourite was found, so nothing is removed.
  if (int64_t favorite = collections.FindFavoriteAttachment(*item))
    collections.RemoveFromFavorites({favorite});
  UpdatePlacesCell(item, true);
}

// Acts only while the places category is current: removing a favourite highlights its cell and
// adding it again clears the highlight. An item without a cell is left alone.
void ContentItemUIDelegate::UpdatePlacesCell(const ContentItemPtr& item, bool removed) {
  if (!owner || !owner->GetLayoutManager()->IsCurrentCategory(kPlacesCategory))
    return;
  if (WallCell* cell = owner->GetWallLayer()->FindCell(item))
    cell->SetHighlight(removed);
}

void ContentItemUIDelegate::ShareItem(const ContentItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!EnsureLoggedIn()) {
    // There is a single slot, so sharing a second item before the login completes replaces the
    // first.
    pendingShare = item;
    return;
  }
  PanelContainer* panels = owner ? owner->GetPanelContainer() : nullptr;
  if (!panels)
    return;
  SendPanel* panel = panels->OpenSendPanel({0, 0});
  if (!panel)
    return;
  if (StatsLog* log = LogOf(owner))
    log->LogButtonClick(kButtonMetadataStartMessage);
  panel->AddItem(item);
  panels->FocusSendPanel(panel);
  // With a count of 3 the offset is 3 * 5 = 15 on both axes, which keeps panels opened from one
  // selection from covering each other exactly.
  const float step = kSendPanelStep * static_cast<float>(panels->send_panel_count());
  const PlanePoint at = GetPanelPoint({step, step}, panel->bounds.width, panel->bounds.height);
  panel->SetFrame(at.x, at.y, panel->bounds.width, panel->bounds.height);
}

PlanePoint ContentItemUIDelegate::GetPanelPoint(PlanePoint offset, float panel_width,
                                                float panel_height) const {
  // Without a wall the offset is used as it is.
  WallLayer* wall = owner ? owner->GetWallLayer() : nullptr;
  if (!wall)
    return offset;
  const LmRect& bounds = wall->bounds;
  PlanePoint point{offset.x + wall->selectionPosition.x, offset.y + wall->selectionPosition.y};
  // Right and bottom are corrected last, so they win when a panel is larger than the wall. With
  // bounds from 0 to 1000 and a panel 300 wide, a point at 800 would end at 1100 and moves to 1000
  // - 300 - 20 = 680.
  if (point.x < bounds.x)
    point.x = bounds.x + kPanelMargin;
  if (point.y < bounds.y)
    point.y = bounds.y + kPanelMargin;
  if (point.x + panel_width > bounds.x + bounds.width)
    point.x = bounds.x + bounds.width - panel_width - kPanelMargin;
  if (point.y + panel_height > bounds.y + bounds.height)
    point.y = bounds.y + bounds.height - panel_height - kPanelMargin;
  return point;
}

void ContentItemUIDelegate::OnLoginStateChanged(const std::u16string& state) {
  DCHECK_ON_APPLICATION_THREAD();
  if (state == kLoginStateNotLoggedIn) {
    // Favourite marks belong to the user who left. Pending items are kept here and after a failed
    // login, so a later login can still replay them.
    ContentItem::RemovePropertyOnAllItems(kItemFavoriteKey);
    loginReplayArmed = false;
  } else if (state == kLoginStateLoginFailed) {
    loginReplayArmed = false;
  } else if (state == kLoginStateAuthorizing) {
    loginReplayArmed = true;
  }
}

void ContentItemUIDelegate::OnCollectionsChanged(const DsObjectManager::NotificationList&) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!loginReplayArmed)
    return;
  // Disarmed before the replay, so that a collections change caused by the replay itself does not
  // run it again.
  loginReplayArmed = false;
  // Taken out first: a replay that meets a logged-out user again keeps its
  // item pending instead of losing it.
  if (ContentItemPtr favorite = std::move(pendingFavorite)) {
    pendingFavorite.reset();
    favorite->Set(kItemFavoriteKey, u"true", PropertyGroup::kChangeUser);
  }
  if (ContentItemPtr share = std::move(pendingShare)) {
    pendingShare.reset();
    ShareItem(share);
  }
}

}  // namespace lumetra
