#pragma once

// The user's collections. The favourites are the first held collection
// whose access is exactly "Private"; adding and removing favourites sends
// an edit of that collection to the data service, whose answer comes back
// as a new version of the collection and is merged with the held one.
//
// Threading: the application thread only.

#include <cstdint>
#include <vector>

#include "src/core/account/collection.h"
#include "src/core/account/ds_object_manager.h"

namespace lumetra {

class ContentItem;

class CollectionManager : public DsObjectSingletonManagerT<Collection, CollectionManager> {
 public:
  // Walking the collections in ascending LocalId; empty when none is.
  CollectionPtr FindPrivateCollection() const;
  // Sends the additions when there are favourites; nothing otherwise.
  void AddToFavorites(const std::vector<Attachment>& attachments);
  // |local_ids| are LocalIds of held attachments.
  void RemoveFromFavorites(const std::vector<int64_t>& local_ids);
  // The LocalId of the first favourite attachment, in the favourites'
  // order, that the attachment manager holds and that shows |item|; 0 when
  // there is none.
  int64_t FindFavoriteAttachment(const ContentItem& item) const;

  // One edit collection for the collection of |collection_local_id|, sent
  // with Collections/Edit; nothing when that collection has no service Id.
  void SendFavoriteAdditions(const std::vector<Attachment>& attachments,
                             int64_t collection_local_id);
  void SendFavoriteRemovals(const std::vector<int64_t>& attachment_local_ids,
                            int64_t collection_local_id);

 private:
  friend class DsObjectSingletonManagerT<Collection, CollectionManager>;
  CollectionManager() = default;
};

}  // namespace lumetra
