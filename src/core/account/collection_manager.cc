/*
 * Finds the favourites among the held collections and turns additions and removals into small edit
 * collections for the service. AddToFavorites and RemoveFromFavorites pass on the private
 * collection's LocalId, then the Send methods translate it to a service Id and hand over an edit.
 * The held collection is not changed here, so FindFavoriteAttachment keeps answering from its
 * current ids until a new version is merged.
 */
#include "src/core/account/collection_manager.h"

#include "src/core/account/attachment_manager.h"
#include "src/core/account/lm_server_api.h"
#include "src/core/app/application_thread.h"
#include "src/core/feeds/content_item.h"

namespace lumetra {

CollectionPtr CollectionManager::FindPrivateCollection() const {
  for (const auto& [local_id, collection] : objects()) {
    if (collection->access == kPrivateAccess)
      return collection;
  }
  return nullptr;
}

void CollectionManager::AddToFavorites(const std::vector<Attachment>& attachments) {
  DCHECK_ON_APPLICATION_THREAD();
  if (CollectionPtr favorites = FindPrivateCollection())
    SendFavoriteAdditions(attachments, favorites->local_id());
}

void CollectionManager::RemoveFromFavorites(const std::vector<int64_t>& local_ids) {
  DCHECK_ON_APPLICATION_THREAD();
  if (CollectionPtr favorites = FindPrivateCollection())
    SendFavoriteRemovals(local_ids, favorites->local_id());
}

int64_t CollectionManager::FindFavoriteAttachment(const ContentItem& item) const {
  CollectionPtr favorites = FindPrivateCollection();
  if (!favorites)
    return 0;
  const AttachmentManager& attachments = AttachmentManager::Instance();
  // Ids the attachment manager does not hold are skipped, and the result is a LocalId, the form
  // RemoveFromFavorites takes.
  for (int64_t local_id : favorites->attachmentIds) {
    AttachmentPtr attachment = attachments.Find(local_id);
    if (attachment && attachment->Match(item))
      return local_id;
  }
  return 0;
}

void CollectionManager::SendFavoriteAdditions(const std::vector<Attachment>& attachments,
                                              int64_t collection_local_id) {
  const int64_t id = ServerIdOf(collection_local_id);
  if (id == 0)
    return;
  // The edit carries the collection's Id and the additions only; access and the id lists stay
  // empty.
  Collection edit;
  edit.set_id(id);
  edit.attachments = attachments;
  LmServerApi::Instance().EditCollections({edit});
}

void CollectionManager::SendFavoriteRemovals(const std::vector<int64_t>& attachment_local_ids,
                                             int64_t collection_local_id) {
  // One stub per id; the stubs share one empty item and one LocalId, which
  // the service never sees as an id of theirs.
  const Attachment stub;
  std::vector<Attachment> stubs;
  for (int64_t local_id : attachment_local_ids) {
    Attachment removed(stub);
    // LocalIds mean nothing to the service, so each stub carries the service Id, and the deleted
    // flag makes it a removal instead of an addition.
    removed.set_id(AttachmentManager::Instance().ServerIdOf(local_id));
    removed.set_deleted(true);
    stubs.push_back(std::move(removed));
  }
  const int64_t id = ServerIdOf(collection_local_id);
  if (id == 0)
    return;
  Collection edit;
  edit.set_id(id);
  edit.attachments = std::move(stubs);
  LmServerApi::Instance().EditCollections({edit});
}

}  // namespace lumetra
