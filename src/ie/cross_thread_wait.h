#pragma once

// How a browser tab's thread waits for an answer from the application
// thread: it keeps dispatching its messages (so calls into its apartment
// are served meanwhile), but holds back the wake-up of |held_queue| (a tab
// queue whose tasks must not run inside the wait) and wakes it again
// afterwards; thread messages are left to its own loop. The wait gives up after |timeout_ms| of the platform clock,
// so a stuck application thread fails the call instead of hanging the tab.

#include <memory>
#include <mutex>

#include "platform/win32/win_types.h"

namespace lumetra {

class ThreadQueueWorker;

// Long enough for the application thread's start-up and a busy frame; a
// wait past it means that thread is stuck.
inline constexpr DWORD kCrossThreadWaitMs = 20'000;

// One answer between a waiting thread and the task that gives it. Shared by
// both, so a task that answers after its caller gave up writes into this
// object, never into a caller that has gone.
struct CrossThreadAnswer {
  CrossThreadAnswer();
  ~CrossThreadAnswer();
  CrossThreadAnswer(const CrossThreadAnswer&) = delete;
  CrossThreadAnswer& operator=(const CrossThreadAnswer&) = delete;

  // From the answering task, after it stored its result.
  void Signal();

  HANDLE event = nullptr;  // auto-reset
};

// True when |answer| was signalled within |timeout_ms|.
bool WaitForAnswer(CrossThreadAnswer& answer, ThreadQueueWorker* held_queue,
                   DWORD timeout_ms = kCrossThreadWaitMs);

}  // namespace lumetra
