#pragma once

// The attachments of the user's messages, by local id. This first form keeps
// them in memory; fetching them from the data service and the object
// database come with the account subsystem, which emits notification after
// each change batch.
//
// Threading: the application thread only.

#include <cstdint>
#include <map>

#include "src/core/account/attachment.h"
#include "src/core/account/ds_object_manager.h"
#include "src/core/app/signals.h"

namespace lumetra {

class AttachmentManager {
 public:
  static AttachmentManager& Instance();

  // Keeps |attachment| under its local id; a null one is ignored.
  void Add(const AttachmentPtr& attachment);
  void Remove(int64_t local_id);
  // The attachment of that local id, or empty.
  AttachmentPtr Find(int64_t local_id) const;
  // Forgets every attachment, as a log-out does.
  void Clear() { attachments.clear(); }

  signal1<const DsObjectManager::NotificationList&> notification;

 private:
  AttachmentManager() = default;
  std::map<int64_t, AttachmentPtr> attachments;
};

}  // namespace lumetra
