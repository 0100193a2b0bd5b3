#pragma once

// The attachments of all messages of one message thread, in message order.
// One feed per thread id, shared by everyone who asks for that thread while
// it lives. Its items come from the object store, not the web: it is a paged
// feed by class, but its bounds always equal its loaded range, so no range
// request ever starts a page load. It rebuilds its list whenever the message
// or attachment manager reports a change, keeping the items of attachments
// it already showed, and empties itself when the user logs out.
//
// Threading: the application thread only (the factory, the managers'
// notifications and the login signal all arrive there).

#include <cstdint>

#include "src/core/account/ds_object_manager.h"
#include "src/core/app/signals.h"
#include "src/core/feeds/relative_paging_content_feed.h"

namespace lumetra {

class AttachmentContentFeed : public RelativePagingContentFeed, public has_slots {
 public:
  // |thread_id_text| is the decimal thread id; anything else gives id 0.
  explicit AttachmentContentFeed(const std::u16string& thread_id_text);
  ~AttachmentContentFeed() override;

  // The feed item, the first list, then the managers' signals followed.
  void Initialize() override;
  // Reads nothing: there are no pages.
  PageResult ParsePage(const DomDocumentPtr& document, const std::u16string& page_url) override;

  // Rebuilds the list from the thread's messages; the notification list is
  // not looked at.
  void Refresh(const DsObjectManager::NotificationList& changes);
  void OnLoginStateChanged(const std::u16string& state);

  int64_t thread_id() const { return threadId; }

 private:
  const int64_t threadId;
};

// The live feed of the thread, or a new initialised one.
std::shared_ptr<ContentFeed> GetAttachmentFeed(int64_t thread_id);

}  // namespace lumetra
