#include "src/core/account/message.h"

#include "src/core/account/attachment_manager.h"

namespace lumetra {

std::vector<AttachmentPtr> Message::Attachments() const {
  std::vector<AttachmentPtr> held;
  for (int64_t id : attachmentIds) {
    if (AttachmentPtr attachment = AttachmentManager::Instance().Find(id))
      held.push_back(std::move(attachment));
  }
  return held;
}

}  // namespace lumetra
