/*
 * Collects tasks under the lock, then wakes the owner or runs them after releasing it.
 */
#include "src/core/app/thread_queue.h"

#include <utility>

namespace lumetra {

ThreadQueue::~ThreadQueue() = default;

void ThreadQueue::Post(Task task) {
  bool was_empty;
  {
    std::lock_guard<std::mutex> guard(lock);
    was_empty = pending.empty();
    pending.push_back(std::move(task));
  }
  if (was_empty)
    WakeUp();
}

void ThreadQueue::RunPending() {
  std::vector<Task> taken;
  {
    std::lock_guard<std::mutex> guard(lock);
    // Leaves pending empty, so a task posting here triggers a fresh wake-up.
    taken.swap(pending);
  }
  for (Task& task : taken)
    if (task)
      task();
}

}  // namespace lumetra
