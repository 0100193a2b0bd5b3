#pragma once

// A queue of tasks that one owning thread runs.
//
// Threading: Post, WakeUp and IsOwningThread may be called from any thread;
// RunPending only on the owning thread. Tasks run one at a time, in posting
// order, on the owning thread, never inside the Post that queued them. The
// lock guards only the pending list and is never held while a task runs or
// while WakeUp is called, so a task may post to its own queue. One WakeUp is
// issued per transition of the list from empty to non-empty.

#include <functional>
#include <mutex>
#include <vector>

#include "platform/win32/win_types.h"

namespace lumetra {

// A bound function object with no arguments; copied into a queue, run once.
// An empty one is queued like any other and skipped when its turn comes.
using Task = std::function<void()>;

// Run queued tasks: the worker window message, and the application thread's
// wake-up thread message.
constexpr UINT WM_APP_PROCESSWORKITEMS = WM_APP + 5;

class ThreadQueue {
 public:
  virtual void Post(Task task);
  virtual bool IsOwningThread() = 0;
  virtual ~ThreadQueue();
  // Makes the owning thread call RunPending soon.
  virtual void WakeUp() = 0;
  // Runs every task present on entry; tasks posted meanwhile wait for the
  // next wake-up.
  virtual void RunPending();

  ThreadQueue() = default;
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

 protected:
  std::mutex lock;
  std::vector<Task> pending;
};

// The application thread's queue, where all application and UI work runs.
// Core code reaches the application thread only through this; the browser
// host defines it (ThreadQueueIE::Instance), starting the thread on first use.
ThreadQueue* ApplicationQueue();

}  // namespace lumetra
