/*
 * Filters and orders the held messages and passes composed ones on to the service. The manager
 * listens to its own ChangedSignal and narrows each batch to new unread messages for UnreadSignal.
 * ThreadMessages refreshes the contact references before it filters, since a sender can become
 * known after the message was merged.
 */
#include "src/core/account/message_manager.h"

#include <algorithm>

#include "src/core/account/lm_server_api.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/application_thread.h"

namespace lumetra {

MessageManager::MessageManager() {
  ChangedSignal.connect(this, &MessageManager::OnMessagesChanged);
}

void MessageManager::OnMessagesChanged(const NotificationList& notices) {
  NotificationList unread;
  for (const Notification& notice : notices) {
    if (notice.action != kNotificationAdd)
      continue;
    // Find may give null when the message is no longer held, so the pointer is tested before its
    // status is read.
    MessagePtr message = Find(notice.id);
    if (message && message->status == kMessageStatusUnread)
      unread.push_back(notice);
  }
  if (enabled() && !unread.empty())
    UnreadSignal(unread);
}

std::vector<MessagePtr> MessageManager::ThreadMessages(int64_t thread_id) {
  DCHECK_ON_APPLICATION_THREAD();
  std::vector<MessagePtr> found;
  if (!LoginManager::Instance().IsLoggedIn())
    return found;
  RefreshReferences();
  if (thread_id == 0)
    return found;
  for (const auto& [local_id, message] : objects()) {
    if (message->threadId == thread_id && message->senderLocalId != 0)
      found.push_back(message);
  }
  // Stable, so timestamps 5, 3, 5 come out as 3, 5, 5 with the two equal ones still in the order
  // of objects().
  std::stable_sort(found.begin(), found.end(), [](const MessagePtr& a, const MessagePtr& b) {
    return a->timestamp < b->timestamp;
  });
  return found;
}

void MessageManager::RefreshReferences() {
  for (const auto& [local_id, message] : objects())
    message->ResolveContacts();
}

void MessageManager::SendMessages(const std::vector<MessageSend>& messages) {
  DCHECK_ON_APPLICATION_THREAD();
  std::vector<MessageSend> outgoing;
  for (const MessageSend& message : messages) {
    // PrepareForSending replaces ids in place, so the caller's message keeps its LocalIds and
    // typed addresses.
    MessageSend prepared(message);
    if (prepared.PrepareForSending())
      outgoing.push_back(std::move(prepared));
  }
  if (!outgoing.empty())
    LmServerApi::Instance().SendMessages(outgoing);
}

}  // namespace lumetra
