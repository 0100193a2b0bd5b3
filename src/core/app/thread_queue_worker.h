#pragma once

// A ThreadQueue owned by the thread that constructs it and woken through its
// own hidden worker window: one task per WM_APP_PROCESSWORKITEMS message, so
// the owner's other messages interleave with the tasks and the owner (a
// thread with a message loop of its own) stays responsive.
//
// Threading: construct, and destroy, on the owning thread (DestroyLater does
// the latter from anywhere). Post, WakeUp and IsOwningThread from any thread.

#include <atomic>
#include <memory>

#include "src/core/app/thread_queue.h"
#include "src/core/app/worker_window.h"

namespace lumetra {

class ThreadQueueWorker : public WorkerWindow::Listener, public ThreadQueue {
 public:
  ThreadQueueWorker();
  // Queues as the base does, and wakes again when the last wake-up was
  // refused (the owner's message queue was full).
  void Post(Task task) override;
  bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  bool IsOwningThread() override;
  ~ThreadQueueWorker() override;
  void WakeUp() override;
  // Runs the first pending task and wakes again while more remain.
  void RunPending() override;

  // Deletes |worker| on its owning thread after every task posted before this
  // call has run; tasks posted after it are freed unrun.
  static void DestroyLater(ThreadQueueWorker* worker);

  HWND window_handle() const { return window.hwnd; }

 private:
  WorkerWindow window;
  DWORD owning_thread;
  // Cleared by the destructor, so RunPending can tell that the task it just
  // ran deleted the worker.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  // Set when the platform refused a wake-up message; the next Post retries.
  std::atomic<bool> wake_lost{false};
};

}  // namespace lumetra
