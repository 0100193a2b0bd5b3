#include "tests/support/feed_watcher.h"

#include <chrono>

#include "tests/support/app_thread.h"

namespace ovtest {

namespace {
constexpr auto kGuard = std::chrono::seconds(60);
}

FeedWatcher::~FeedWatcher() {
  // The feeds' signals belong to the application thread, which may be
  // changing or dropping a feed right now; the connections go there, after
  // whatever that thread was given before.
  RunOnAppThread([this] { disconnect_all(); });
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
