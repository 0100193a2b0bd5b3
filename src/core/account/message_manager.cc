#include "src/core/account/message_manager.h"

#include <algorithm>

#include "src/core/account/login_manager.h"
#include "src/core/app/application_thread.h"

namespace lumetra {

MessageManager& MessageManager::Instance() {
  static MessageManager* manager = new MessageManager;
  return *manager;
}

std::vector<MessagePtr> MessageManager::ThreadMessages(int64_t thread_id) const {
  DCHECK_ON_APPLICATION_THREAD();
  std::vector<MessagePtr> found;
  if (LoginManager::Instance().GetStateName() != kLoginStateLoggedIn)
    return found;
  for (const MessagePtr& message : messages) {
    if (message->threadId == thread_id)
      found.push_back(message);
  }
  std::stable_sort(found.begin(), found.end(), [](const MessagePtr& a, const MessagePtr& b) {
    if (a->sentTime != b->sentTime)
      return a->sentTime < b->sentTime;
    return a->local_id() < b->local_id();
  });
  return found;
}

void MessageManager::Add(const MessagePtr& message) {
  DCHECK_ON_APPLICATION_THREAD();
  if (message && std::find(messages.begin(), messages.end(), message) == messages.end())
    messages.push_back(message);
}

void MessageManager::Remove(int64_t local_id) {
  DCHECK_ON_APPLICATION_THREAD();
  std::erase_if(messages,
                [&](const MessagePtr& message) { return message->local_id() == local_id; });
}

}  // namespace lumetra
