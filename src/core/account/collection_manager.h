#pragma once

// The user's collections; here only the favourites ("Private") collection
// that the wall's star reaches. This first form keeps the collection in
// memory and matches an item by its guid and link; sending the edits to the
// data service comes with the account subsystem, which emits notification
// after each change batch.
//
// Threading: the application thread only.

#include <memory>
#include <vector>

#include "src/core/account/attachment.h"
#include "src/core/account/ds_object_manager.h"
#include "src/core/app/signals.h"

namespace lumetra {

class CollectionManager {
 public:
  static CollectionManager& Instance();

  // The favourite attachment that shows the same item, or empty.
  AttachmentPtr FindFavoriteAttachment(const ContentItem& item) const;
  void AddToFavorites(const std::vector<AttachmentPtr>& attachments);
  void RemoveFromFavorites(const std::vector<AttachmentPtr>& attachments);

  const std::vector<AttachmentPtr>& favorites() const { return privateCollection; }
  // Forgets the collection, as a log-out does.
  void Clear() { privateCollection.clear(); }

  signal1<const DsObjectManager::NotificationList&> notification;

 private:
  CollectionManager() = default;
  std::vector<AttachmentPtr> privateCollection;
};

}  // namespace lumetra
