#include "src/core/account/collection_manager.h"

#include <algorithm>

#include "src/core/app/application_thread.h"
#include "src/core/feeds/content_item.h"

namespace lumetra {

CollectionManager& CollectionManager::Instance() {
  static CollectionManager* manager = new CollectionManager;
  return *manager;
}

AttachmentPtr CollectionManager::FindFavoriteAttachment(const ContentItem& item) const {
  DCHECK_ON_APPLICATION_THREAD();
  for (const AttachmentPtr& attachment : privateCollection) {
    const ContentItem* kept = attachment->contentItem.get();
    if (kept && kept->guid == item.guid && kept->link == item.link)
      return attachment;
  }
  return nullptr;
}

void CollectionManager::AddToFavorites(const std::vector<AttachmentPtr>& attachments) {
  DCHECK_ON_APPLICATION_THREAD();
  for (const AttachmentPtr& attachment : attachments) {
    if (attachment)
      privateCollection.push_back(attachment);
  }
}

void CollectionManager::RemoveFromFavorites(const std::vector<AttachmentPtr>& attachments) {
  DCHECK_ON_APPLICATION_THREAD();
  for (const AttachmentPtr& attachment : attachments) {
    privateCollection.erase(
        std::remove(privateCollection.begin(), privateCollection.end(), attachment),
        privateCollection.end());
  }
}

}  // namespace lumetra
