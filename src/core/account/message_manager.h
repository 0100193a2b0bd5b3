#pragma once

// The user's messages. Besides its change batches the manager announces the
// newly added unread messages on UnreadSignal; it also sends composed
// messages to the data service.
//
// Threading: the application thread only.

#include <cstdint>
#include <vector>

#include "src/core/account/ds_object_manager.h"
#include "src/core/account/message.h"

namespace lumetra {

class MessageManager : public DsObjectSingletonManagerT<Message, MessageManager> {
 public:
  // The held messages of the thread whose sender is known, oldest first
  // (equal times in ascending LocalId); none for thread 0 or while the user
  // is not logged in.
  std::vector<MessagePtr> ThreadMessages(int64_t thread_id);
  // Resolves the contacts of every held message again.
  void RefreshReferences();
  // Prepares a copy of each; the ones with somebody to send to go out in one
  // Messages/Send request.
  void SendMessages(const std::vector<MessageSend>& messages);

  // The "Add" notices of messages whose status is "Unread".
  signal1<const NotificationList&> UnreadSignal;

 private:
  friend class DsObjectSingletonManagerT<Message, MessageManager>;
  MessageManager();
  void OnMessagesChanged(const NotificationList& notices);
};

}  // namespace lumetra
