#pragma once

// What an item's favourite mark and its "share-item" method ask of the UI.
// The feeds declare it and the UI implements it (ContentItemUIDelegate, one
// per UI controller); a shown feed points at its controller's delegate.
//
// Threading: the application thread only.

#include "src/core/feeds/content_item.h"

namespace lumetra {

class ContentItemActions {
 public:
  // True when the user may act now; otherwise offers the login or
  // registration panel (not while a login is being authorised).
  virtual bool EnsureLoggedIn() = 0;
  virtual void AddFavorite(const ContentItemPtr& item) = 0;
  virtual void RemoveFavorite(const ContentItemPtr& item) = 0;
  virtual void ShareItem(const ContentItemPtr& item) = 0;
  // The item is starred again after the next login.
  virtual void SetPendingFavorite(const ContentItemPtr& item) = 0;

 protected:
  virtual ~ContentItemActions() = default;
};

}  // namespace lumetra
