/*
 * Merges an arriving version of a collection with the held one and passes its favourites on to the
 * live content items. The id lists change meaning on the way: they arrive as service Ids, IsValid
 * and AdoptLocalState work on them in that form, and ResolveReferences turns them into LocalIds,
 * so it has to come last. IsValid also has to come before AdoptLocalState, since the merge empties
 * the deleted ids that it reads.
 */
#include "src/core/account/collection.h"

#include <algorithm>

#include "src/core/account/attachment_manager.h"
#include "src/core/account/collection_manager.h"
#include "src/core/app/thread_queue.h"
#include "src/core/feeds/content_item.h"

namespace lumetra {

namespace {
constexpr char16_t kAccessTag[] = u"Access";
constexpr char16_t kAttachmentIdTag[] = u"AttachmentId";
constexpr char16_t kDeletedAttachmentIdTag[] = u"DeletedAttachmentId";
constexpr char16_t kTrueText[] = u"true";
}  // namespace

DsObjectManager* Collection::Manager() const {
  return &CollectionManager::Instance();
}

void Collection::Serialize(Archive& archive) {
  archive.set_type_name(kCollectionType);
  DsObject::Serialize(archive);
  archive.SerializeText(kAccessTag, access);
  archive.WriteAttachments(attachments);
  archive.WriteInt64List(kAttachmentIdTag, attachmentIds);
  archive.WriteInt64List(kDeletedAttachmentIdTag, deletedAttachmentIds);
}

void Collection::ResolveReferences() {
  const AttachmentManager& manager = AttachmentManager::Instance();
  attachmentIds = manager.ToLocalIds(attachmentIds);
  deletedAttachmentIds = manager.ToLocalIds(deletedAttachmentIds);
}

void Collection::AdoptLocalState(const DsObject& previous) {
  DsObject::AdoptLocalState(previous);
  const auto* held = dynamic_cast<const Collection*>(&previous);
  if (!held)
    return;
  // Held ids are LocalIds, arriving ones service Ids; the held ones are converted back so that the
  // merge compares like with like.
  MergeAttachmentIds(attachmentIds, AttachmentManager::Instance().ToServerIds(held->attachmentIds),
                     deletedAttachmentIds);
}

bool Collection::IsValid() const {
  UpdateFavoriteMarks();
  return true;
}

void Collection::UpdateFavoriteMarks() const {
  const AttachmentManager& manager = AttachmentManager::Instance();
  std::vector<int64_t> marked = manager.ToLocalIds(attachmentIds);
  std::vector<int64_t> unmarked = manager.ToLocalIds(deletedAttachmentIds);
  ThreadQueue* queue = ApplicationQueue();
  // Each task owns a copy of its ids, so it does not depend on this collection still existing when
  // it runs. An id in both lists is marked and then unmarked if tasks run in posting order.
  queue->Post([marked] { UpdateContentItemPropertyMap(marked, true); });
  queue->Post([unmarked] { UpdateContentItemPropertyMap(unmarked, false); });
}

void Collection::UpdateContentItemPropertyMap(const std::vector<int64_t>& local_ids, bool set) {
  for (int64_t local_id : local_ids) {
    AttachmentPtr attachment = AttachmentManager::Instance().Find(local_id);
    if (!attachment || !attachment->contentItem)
      continue;
    const ContentItem& item = *attachment->contentItem;
    if (set)
      ContentItem::SetPropertyOnMatchingItems(item.link, item.guid, kItemFavoriteKey, kTrueText);
    else
      ContentItem::RemovePropertyOnMatchingItems(item.link, item.guid, kItemFavoriteKey);
  }
}

void MergeAttachmentIds(std::vector<int64_t>& ids, const std::vector<int64_t>& previous,
                        std::vector<int64_t>& deleted) {
  std::vector<int64_t> merged = ids;
  merged.insert(merged.end(), previous.begin(), previous.end());
  std::sort(merged.begin(), merged.end());
  // Sorted for the binary search below. With ids {5, 3}, previous {3, 8} and deleted {8}, merged
  // becomes {3, 3, 5, 8} and ids ends as {3, 3, 5}.
  std::sort(deleted.begin(), deleted.end());
  ids.clear();
  for (int64_t id : merged) {
    if (!std::binary_search(deleted.begin(), deleted.end(), id))
      ids.push_back(id);
  }
  deleted.clear();
}

}  // namespace lumetra
