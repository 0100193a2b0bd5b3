#pragma once

// A message of the data service: one entry of a message thread, with the
// attachments sent with it. This first form keeps what the attachment feed
// reads: the thread, the time the message was sent (its place in the
// thread) and its attachments by local id, in the message's order; the
// message text and the service exchanges come with the account subsystem.
//
// Threading: the application thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "src/core/account/attachment.h"
#include "src/core/account/ds_object.h"

namespace lumetra {

class Message : public DsObject {
 public:
  Message(int64_t thread_id, double sent_seconds) : threadId(thread_id), sentTime(sent_seconds) {}

  std::u16string GetTypeName() const override { return u"Message"; }

  // The attachments of the message that the attachment manager holds, in
  // the message's order; one it does not hold is left out.
  std::vector<AttachmentPtr> Attachments() const;

  const int64_t threadId;
  const double sentTime;  // seconds since 1970, as GetSystemTimeSeconds
  std::vector<int64_t> attachmentIds;
};

using MessagePtr = std::shared_ptr<Message>;

}  // namespace lumetra
