/*
 * Keeps the held attachments in a map keyed by LocalId, reached through one shared instance.
 */
#include "src/core/account/attachment_manager.h"

#include "src/core/app/application_thread.h"

namespace lumetra {

AttachmentManager& AttachmentManager::Instance() {
  // Never deleted, so it stays usable while other static objects are being destroyed.
  static AttachmentManager* manager = new AttachmentManager;
  return *manager;
}

// Null is ignored; an attachment with a LocalId already held replaces the earlier one.
void AttachmentManager::Add(const AttachmentPtr& attachment) {
  DCHECK_ON_APPLICATION_THREAD();
  if (attachment)
    attachments[attachment->local_id()] = attachment;
}

void AttachmentManager::Remove(int64_t local_id) {
  DCHECK_ON_APPLICATION_THREAD();
  attachments.erase(local_id);
}

AttachmentPtr AttachmentManager::Find(int64_t local_id) const {
  DCHECK_ON_APPLICATION_THREAD();
  auto found = attachments.find(local_id);
  return found == attachments.end() ? nullptr : found->second;
}

}  // namespace lumetra
