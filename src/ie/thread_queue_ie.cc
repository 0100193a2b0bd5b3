#include "src/ie/thread_queue_ie.h"

#include <condition_variable>
#include <memory>
#include <utility>

#include "platform/com/apartment.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/system_time.h"
#include "src/ie/dll_module.h"

namespace lumetra {
namespace {

// One drain runs for at most this long before the thread looks at its
// messages again.
constexpr double kDrainBudgetSeconds = 0.01;
// The urgent signal: a window message, so modal loops deliver it.
constexpr UINT kUrgentSignal = WM_ACTIVATE;

}  // namespace

ThreadQueueIE* ThreadQueueIE::Instance() {
  static std::mutex creation;
  static ThreadQueueIE* instance = nullptr;
  std::lock_guard<std::mutex> guard(creation);
  if (!instance)
    instance = new ThreadQueueIE();
  // Before anyone can post to it, so every task it runs is checked; named on
  // each use, as test programs clear the name between tests.
  SetApplicationThread(instance->thread_id());
  return instance;
}

ThreadQueue* ApplicationQueue() {
  return ThreadQueueIE::Instance();
}

ThreadQueueIE::ThreadQueueIE() {
  HANDLE started = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  thread = std::thread([this, started] { ThreadMain(started); });
  WaitForSingleObject(started, INFINITE);
  CloseHandle(started);
}

ThreadQueueIE::~ThreadQueueIE() {
  PostThreadMessageW(app_thread_id, WM_QUIT, 0, 0);
  if (thread.joinable())
    thread.join();
}

void ThreadQueueIE::ThreadMain(HANDLE started) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  WorkerWindow::RegisterWindowClass();
  WorkerWindow::Create(this, nullptr, &window);
  app_thread_id = GetCurrentThreadId();
  // The thread must have a queue before anyone posts to it.
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  SetEvent(started);

  for (;;) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0)
      break;
    if (got != -1 && msg.message != WM_APP_PROCESSWORKITEMS) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Drain(false);
  }
  Drain(false);
  if (window.hwnd) {
    window.listener = nullptr;
    DestroyWindow(window.hwnd);
    window.hwnd = nullptr;
  }
  CoUninitialize();
}

void ThreadQueueIE::Post(Task task) {
  bool first;
  {
    std::lock_guard<std::recursive_mutex> guard(ModuleLock());
    tasks.push_back(Entry{std::move(task), false});
    first = tasks.size() == 1;
  }
  if (first)
    WakeUp();
}

void ThreadQueueIE::PostAndSignal(Task task) {
  bool first;
  {
    std::lock_guard<std::recursive_mutex> guard(ModuleLock());
    tasks.push_back(Entry{std::move(task), true});
    first = tasks.size() == 1;
  }
  if (first)
    WakeUp();
  PostMessageW(window.hwnd, kUrgentSignal, 0, 0);
}

bool ThreadQueueIE::RunAndWait(Task work, std::chrono::milliseconds limit) {
  if (IsOwningThread())
    return false;
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  Post([done, work = std::move(work)] {
    work();
    std::lock_guard<std::mutex> lock(done->mutex);
    done->done = true;
    done->changed.notify_all();
  });
  std::unique_lock<std::mutex> lock(done->mutex);
  return done->changed.wait_for(lock, limit, [&] { return done->done; });
}

bool ThreadQueueIE::IsOwningThread() {
  return GetCurrentThreadId() == app_thread_id;
}

void ThreadQueueIE::WakeUp() {
  PostThreadMessageW(app_thread_id, WM_APP_PROCESSWORKITEMS, 0, 0);
}

bool ThreadQueueIE::handleMessage(UINT message, WPARAM, LPARAM, LRESULT* result) {
  if (message != kUrgentSignal)
    return false;
  *result = 0;
  Drain(true);
  return true;
}

size_t ThreadQueueIE::PendingCount() {
  std::lock_guard<std::recursive_mutex> guard(ModuleLock());
  return tasks.size();
}

bool ThreadQueueIE::TakeTask(bool urgent_only, Task* task) {
  bool remain;
  {
    std::lock_guard<std::recursive_mutex> guard(ModuleLock());
    auto it = tasks.begin();
    if (urgent_only) {
      while (it != tasks.end() && !it->urgent)
        ++it;
    }
    if (it == tasks.end())
      return false;
    *task = std::move(it->task);
    tasks.erase(it);
    remain = !tasks.empty();
  }
  // The rest runs after the next message.
  if (remain)
    WakeUp();
  return true;
}

void ThreadQueueIE::Drain(bool urgent_only) {
  const double deadline = GetSystemTimeSeconds() + kDrainBudgetSeconds;
  // At least one task per drain: the wake-up that brought us here is spent,
  // and a thread held up before its first look at the clock must not leave
  // the queue without one (TakeTask wakes us again while tasks remain).
  do {
    Task task;
    if (!TakeTask(urgent_only, &task))
      break;
    if (task)
      task();
  } while (GetSystemTimeSeconds() < deadline);
}

}  // namespace lumetra
