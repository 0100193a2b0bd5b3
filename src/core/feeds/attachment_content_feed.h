#pragma once

// The attachments of all messages of one message thread. One feed per
// thread id, shared by everyone who asks for that thread while it lives.
// This first form is the shared feed of its content source; filling it from
// the object store comes with the attachment feed.
//
// Threading: the application thread only.

#include <cstdint>

#include "src/core/feeds/content_feed.h"

namespace lumetra {

class AttachmentContentFeed : public ContentFeed {
 public:
  // |thread_id_text| is the decimal thread id; anything else gives id 0.
  explicit AttachmentContentFeed(const std::u16string& thread_id_text);
  ~AttachmentContentFeed() override;

  int64_t thread_id() const { return threadId; }

 private:
  const int64_t threadId;
};

// The live feed of the thread, or a new initialised one.
std::shared_ptr<ContentFeed> GetAttachmentFeed(int64_t thread_id);

}  // namespace lumetra
