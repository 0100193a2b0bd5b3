#pragma once

// The application thread's queue: all application and UI work runs on the
// thread it owns, and every other thread hands work to it here.
//
// Threading: Post and PostAndSignal from any thread, the application thread
// included; tasks never run inside the call that posts them. Tasks run on
// the application thread only, one at a time, oldest first, for at most
// 10 ms per drain between its messages. Urgent tasks (PostAndSignal) also run
// while the application thread sits in a modal loop, because they are
// signalled by a window message, which modal loops dispatch; thread messages
// wait for the outer loop.

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "src/core/app/thread_queue.h"
#include "src/core/app/worker_window.h"

namespace lumetra {

class ThreadQueueIE : public ThreadQueue, public WorkerWindow::Listener {
 public:
  // The process-wide queue; the first call starts the application thread and
  // waits until it is ready. Never destroyed.
  static ThreadQueueIE* Instance();

  // Starts an application thread of its own and waits until it is ready.
  // The process has one, from Instance; tests make their own.
  ThreadQueueIE();

  void Post(Task task) override;
  bool IsOwningThread() override;
  // Ends the thread's loop (after one more drain) and waits for it.
  ~ThreadQueueIE() override;
  // Posts the wake-up thread message to the application thread.
  void WakeUp() override;
  // Posts an urgent task and signals the worker window so it runs even inside
  // a modal loop.
  virtual void PostAndSignal(Task task);
  // From another thread: runs |work| here and waits for it; false when
  // called on the application thread itself (it would wait for itself) or
  // when |work| did not end within |limit|. |work| must own what it
  // touches: after a time-out it may still run.
  bool RunAndWait(Task work, std::chrono::milliseconds limit);

  bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  DWORD thread_id() const { return app_thread_id; }
  HWND window_handle() const { return window.hwnd; }
  // Tasks waiting, urgent ones included.
  size_t PendingCount();

 private:
  struct Entry {
    Task task;
    bool urgent = false;
  };

  void ThreadMain(HANDLE started);
  bool TakeTask(bool urgent_only, Task* task);
  void Drain(bool urgent_only);

  // Guarded by ModuleLock.
  std::deque<Entry> tasks;
  DWORD app_thread_id = 0;
  WorkerWindow window;
  std::thread thread;
};

}  // namespace lumetra
