#include "tests/support/wait_deadline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/sync.h"

namespace ovtest {

struct WaitDeadline::Entry {
  std::chrono::steady_clock::time_point due;
  std::string what;
  std::chrono::milliseconds limit{0};
  HANDLE release = nullptr;
  std::atomic<bool> expired{false};
};

namespace {

// One thread for every deadline of the process, started on first use and
// never stopped (it owns nothing that needs tearing down).
class Watchdog {
 public:
  static Watchdog& Get() {
    static Watchdog* watchdog = new Watchdog();
    return *watchdog;
  }

  void Add(const std::shared_ptr<WaitDeadline::Entry>& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
    wake_.notify_one();
  }

  // Once this returns the watchdog no longer touches |entry|'s event.
  void Remove(const WaitDeadline::Entry* entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(entries_, [entry](const auto& e) { return e.get() == entry; });
  }

 private:
  Watchdog() {
    std::thread([this] { Run(); }).detach();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // The earliest deadline that has not yet passed.
      std::chrono::steady_clock::time_point due = std::chrono::steady_clock::time_point::max();
      for (const auto& e : entries_) {
        if (!e->expired)
          due = std::min(due, e->due);
      }
      if (due == std::chrono::steady_clock::time_point::max()) {
        wake_.wait(lock);
        continue;
      }
      wake_.wait_until(lock, due);
      const auto now = std::chrono::steady_clock::now();
      for (const auto& e : entries_) {
        if (e->due > now || e->expired)
          continue;
        e->expired = true;
        ADD_FAILURE() << "gave up waiting for " << e->what << " after " << e->limit.count()
                      << " ms";
        if (e->release)
          SetEvent(e->release);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<WaitDeadline::Entry>> entries_;
};

}  // namespace

WaitDeadline::WaitDeadline(const char* what, HANDLE release, std::chrono::milliseconds limit)
    : entry_(std::make_shared<Entry>()) {
  entry_->due = std::chrono::steady_clock::now() + limit;
  entry_->limit = limit;
  entry_->what = what;
  entry_->release = release;
  Watchdog::Get().Add(entry_);
}

WaitDeadline::~WaitDeadline() {
  Watchdog::Get().Remove(entry_.get());
}

bool WaitDeadline::expired() const {
  return entry_->expired;
}

bool WaitFor(HANDLE handle, const char* what) {
  // Not the platform's own time-out, which a manual clock would hold still:
  // the deadline sets the event once it passes.
  WaitDeadline deadline(what, handle);
  return WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0 && !deadline.expired();
}

}  // namespace ovtest
