#include "src/core/app/thread_queue_worker.h"

#include <utility>

#include "platform/win32/sync.h"
#include "platform/win32/user.h"

namespace lumetra {

ThreadQueueWorker::ThreadQueueWorker() : owning_thread(GetCurrentThreadId()) {
  // A worker without a window is never woken; its tasks wait until it dies.
  WorkerWindow::Create(this, nullptr, &window);
}

ThreadQueueWorker::~ThreadQueueWorker() {
  *alive = false;
  if (window.hwnd) {
    window.listener = nullptr;
    SetWindowLongPtrW(window.hwnd, GWLP_USERDATA, 0);
    DestroyWindow(window.hwnd);
    window.hwnd = nullptr;
  }
}

bool ThreadQueueWorker::IsOwningThread() {
  return GetCurrentThreadId() == owning_thread;
}

void ThreadQueueWorker::Post(Task task) {
  ThreadQueue::Post(std::move(task));
  // The queue was not empty, so Post did not wake; but the wake-up of the
  // task that made it non-empty was refused, and without this none comes.
  if (wake_lost.exchange(false))
    WakeUp();
}

void ThreadQueueWorker::WakeUp() {
  // Without a window there is nobody to wake: a post to no window would
  // become a thread message for whichever thread calls here.
  if (!window.hwnd)
    return;
  if (!PostMessageW(window.hwnd, WM_APP_PROCESSWORKITEMS, 0, 0))
    wake_lost.store(true);
}

void ThreadQueueWorker::RunPending() {
  Task task;
  bool more;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (pending.empty())
      return;
    task = std::move(pending.front());
    pending.erase(pending.begin());
    more = !pending.empty();
  }
  std::shared_ptr<bool> still_alive = alive;
  if (task)
    task();
  if (!*still_alive)
    return;
  if (more)
    WakeUp();
}

bool ThreadQueueWorker::handleMessage(UINT message, WPARAM, LPARAM, LRESULT* result) {
  if (message != WM_APP_PROCESSWORKITEMS)
    return false;
  RunPending();
  *result = 0;
  return true;
}

void ThreadQueueWorker::DestroyLater(ThreadQueueWorker* worker) {
  worker->Post([worker] { delete worker; });
}

}  // namespace lumetra
