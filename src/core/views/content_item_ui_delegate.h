#pragma once

// The UI side of an item's favourite mark and of its "share-item" method:
// turns them into the favourite and share flows of the account and the
// panels. A user who stars or shares while logged out is asked to log in;
// the request is kept and replayed once a login has passed through
// "Authorizing" and the collections have arrived.
//
// Threading: the application thread only. One per UI controller, which it
// does not own; feeds keep a plain pointer to it while they are shown.

#include <memory>

#include "src/core/account/ds_object_manager.h"
#include "src/core/app/signals.h"
#include "src/core/feeds/content_item.h"
#include "src/core/feeds/content_item_actions.h"
#include "src/core/render/matrix4.h"

namespace lumetra {

class UIController;

class ContentItemUIDelegate : public has_slots, public ContentItemActions {
 public:
  // Panels stay this far inside the wall's edges.
  static constexpr float kPanelMargin = 20;
  // Each open send panel moves the next one by this much.
  static constexpr float kSendPanelStep = 5;

  static std::unique_ptr<ContentItemUIDelegate> Create(UIController* owner);
  ~ContentItemUIDelegate() override;

  bool EnsureLoggedIn() override;
  void AddFavorite(const ContentItemPtr& item) override;
  void RemoveFavorite(const ContentItemPtr& item) override;
  void ShareItem(const ContentItemPtr& item) override;
  void SetPendingFavorite(const ContentItemPtr& item) override { pendingFavorite = item; }

  // Where a panel of that size opens: the offset moved by the wall's
  // selection, kept inside the wall's bounds.
  PlanePoint GetPanelPoint(PlanePoint offset, float panel_width, float panel_height) const;

  void OnLoginStateChanged(const std::u16string& state);
  void OnCollectionsChanged(const DsObjectManager::NotificationList& notifications);

  bool login_replay_armed() const { return loginReplayArmed; }
  const ContentItemPtr& pending_favorite() const { return pendingFavorite; }
  const ContentItemPtr& pending_share() const { return pendingShare; }

 private:
  explicit ContentItemUIDelegate(UIController* owner);
  void UpdatePlacesCell(const ContentItemPtr& item, bool removed);

  UIController* owner;
  bool loginReplayArmed = false;
  ContentItemPtr pendingFavorite;
  ContentItemPtr pendingShare;
};

}  // namespace lumetra
