#include "tests/support/feed_watcher.h"

#include <chrono>

namespace ovtest {

namespace {
constexpr auto kGuard = std::chrono::seconds(60);
}

void FeedWatcher::OnChanged(std::shared_ptr<lumetra::ContentFeed>) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++count_;
  changed_.notify_all();
}

void FeedWatcher::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  count_ = 0;
}

bool FeedWatcher::WaitFor(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, kGuard, [&] { return count_ >= count; });
}

int FeedWatcher::count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

}  // namespace ovtest
