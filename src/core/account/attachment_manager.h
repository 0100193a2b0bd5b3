#pragma once

// The attachments the data service keeps for the user, by LocalId. They are
// merged before the collections and messages that refer to them.
//
// Threading: the application thread only.

#include "src/core/account/attachment.h"
#include "src/core/account/ds_object_manager.h"

namespace lumetra {

class AttachmentManager : public DsObjectSingletonManagerT<Attachment, AttachmentManager> {
 private:
  friend class DsObjectSingletonManagerT<Attachment, AttachmentManager>;
  AttachmentManager() = default;
};

}  // namespace lumetra
