#pragma once

// Counts a feed's change signals (emitted on the application thread) so a
// test thread can wait for them. The wait's time-out only guards against a
// hung load; nothing waits for time to pass. Connect it on the application
// thread: it lets go there too, whichever thread destroys it.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "src/core/app/signals.h"
#include "src/core/feeds/content_feed.h"

namespace ovtest {

class FeedWatcher : public lumetra::has_slots {
 public:
  FeedWatcher() = default;
  ~FeedWatcher() override;
  void OnChanged(std::shared_ptr<lumetra::ContentFeed>);
  void Reset();
  // True once at least |count| changes have been seen since the last Reset.
  bool WaitFor(int count);
  int count();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

}  // namespace ovtest
