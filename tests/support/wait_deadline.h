#pragma once

// Real-time limits on a test's cross-thread waits. The platform's own
// time-outs read its clock, which a ManualClock holds still, so the guard
// against a hung test is kept here on the real monotonic clock instead. A
// deadline only guards against hanging; nothing waits for it to pass.

#include <chrono>
#include <memory>

#include "platform/win32/win_types.h"

namespace ovtest {

// How long a test waits for another thread before it fails.
constexpr std::chrono::seconds kWaitDeadline{60};
// The same in milliseconds, for platform time-outs in tests that keep the
// real clock.
constexpr DWORD kWaitMs = 60 * 1000;

// Guards one wait while it lives. If it still lives |limit| after it was
// made, the test fails naming |what|, and |release| (an event of the test's
// own, or null) is set so that a wait blocked on it returns.
class WaitDeadline {
 public:
  explicit WaitDeadline(const char* what,
                        HANDLE release = nullptr,
                        std::chrono::milliseconds limit = kWaitDeadline);
  ~WaitDeadline();
  WaitDeadline(const WaitDeadline&) = delete;
  WaitDeadline& operator=(const WaitDeadline&) = delete;

  // Whether the deadline has passed.
  bool expired() const;

  struct Entry;

 private:
  std::shared_ptr<Entry> entry_;
};

// Waits for the test's event |handle|; false, with the test failed, when it
// was not set within kWaitDeadline.
bool WaitFor(HANDLE handle, const char* what);

}  // namespace ovtest
