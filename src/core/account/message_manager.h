#pragma once

// The user's stored messages. This first form keeps them in memory and
// answers the thread queries the attachment feed makes; fetching, sending
// and polling come with the account subsystem, which emits notification
// after each change batch.
//
// Threading: the application thread only.

#include <cstdint>
#include <vector>

#include "src/core/account/ds_object_manager.h"
#include "src/core/account/message.h"
#include "src/core/app/signals.h"

namespace lumetra {

class MessageManager {
 public:
  static MessageManager& Instance();

  // The stored messages of the thread, oldest first (by the time sent, then
  // by local id); none while the user is not logged in.
  std::vector<MessagePtr> ThreadMessages(int64_t thread_id) const;

  // Keeps |message|; a null one or one kept already is ignored.
  void Add(const MessagePtr& message);
  void Remove(int64_t local_id);
  // Forgets every message, as a log-out does.
  void Clear() { messages.clear(); }

  signal1<const DsObjectManager::NotificationList&> notification;

 private:
  MessageManager() = default;
  std::vector<MessagePtr> messages;
};

}  // namespace lumetra
