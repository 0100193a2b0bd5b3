#include "platform/win32/user_state.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/win32/sync.h"
#include "platform/win32/time_source.h"
#include "platform/win32/window_backend.h"

namespace ovp::internal {
namespace {

// Leaked on purpose: threads that end during process exit still reach them.
std::map<DWORD, std::shared_ptr<ThreadState>>& Threads() {
  static auto* threads = new std::map<DWORD, std::shared_ptr<ThreadState>>();
  return *threads;
}

std::atomic<DWORD> g_next_thread_id{0x1000};
thread_local DWORD t_thread_id = 0;
thread_local DWORD t_last_error = 0;

void EndThread(const std::shared_ptr<ThreadState>& state) {
  {
    std::lock_guard<std::mutex> lock(Lock());
    state->alive = false;
    state->has_queue = false;
    // A sender waiting on this thread would wait forever: answer 0 for it.
    for (auto& sent : state->incoming) {
      sent->done = true;
      sent->result = 0;
      if (sent->sender)
        Wake(*sent->sender);
    }
    state->incoming.clear();
    state->posted.clear();
    state->timers.clear();
    state->cbt_hooks.clear();
    if (state->wake_fd >= 0) {
      close(state->wake_fd);
      state->wake_fd = -1;
    }
    Threads().erase(state->id);
  }
  DestroyThreadWindows(state->id);
}

// Ends the thread's part in the message system when the thread ends.
struct ThreadHolder {
  std::shared_ptr<ThreadState> state;
  ~ThreadHolder() {
    if (state)
      EndThread(state);
  }
};
thread_local ThreadHolder t_holder;

void WatchTheClock() {
  static const bool registered = [] {
    // A replaced clock wakes every waiter when it moves, so deadlines are met
    // without anyone sleeping.
    ovp::AddTimeObserver([] {
      std::lock_guard<std::mutex> lock(Lock());
      WakeAll();
    });
    return true;
  }();
  (void)registered;
}

}  // namespace

std::mutex& Lock() {
  static auto* lock = new std::mutex();
  return *lock;
}

std::map<HWND, WindowRecord>& Windows() {
  static auto* windows = new std::map<HWND, WindowRecord>();
  return *windows;
}

std::shared_ptr<ThreadState> CurrentThread(bool make_queue) {
  WatchTheClock();
  if (!t_holder.state) {
    auto state = std::make_shared<ThreadState>();
    state->id = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(Lock());
    Threads()[state->id] = state;
    t_holder.state = state;
  }
  if (make_queue && !t_holder.state->has_queue) {
    std::lock_guard<std::mutex> lock(Lock());
    t_holder.state->has_queue = true;
  }
  return t_holder.state;
}

ThreadState* FindThread(DWORD id) {
  auto it = Threads().find(id);
  return it == Threads().end() ? nullptr : it->second.get();
}

WindowRecord* FindWindow(HWND hwnd) {
  if (!hwnd)
    return nullptr;
  auto it = Windows().find(hwnd);
  return it == Windows().end() ? nullptr : &it->second;
}

void Wake(ThreadState& thread) {
  ++thread.arrivals;
  thread.cv.notify_all();
  if (thread.wake_fd >= 0) {
    const uint64_t one = 1;
    // A full counter already wakes the poll; nothing is lost.
    [[maybe_unused]] ssize_t n = write(thread.wake_fd, &one, sizeof one);
  }
}

void WakeAll() {
  for (auto& [id, thread] : Threads())
    Wake(*thread);
}

namespace {

// The poll time-out in milliseconds for |deadline_us|, rounded up so the
// thread never wakes just before its deadline; -1 waits for a wake-up.
int PollTimeout(int64_t deadline_us) {
  if (deadline_us < 0 || ovp::IsTimeSourceReplaced())
    return -1;
  const int64_t remaining = deadline_us - ovp::MonotonicMicros();
  if (remaining <= 0)
    return 0;
  return static_cast<int>(std::min<int64_t>((remaining + 999) / 1000, 1 << 30));
}

void WaitOnDisplay(std::unique_lock<std::mutex>& lock, ThreadState& thread, int display_fd,
                   int64_t deadline_us) {
  const int wake_fd = thread.wake_fd;
  const int timeout = PollTimeout(deadline_us);
  lock.unlock();
  ovp::WindowBackend& backend = ovp::GetWindowBackend();
  // What the connection already holds is read first; whatever it posts
  // wakes the poll below through the wake-up descriptor.
  backend.ReadInput();
  pollfd fds[2] = {{display_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  if (timeout != 0 && poll(fds, 2, timeout) > 0) {
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = read(wake_fd, &count, sizeof count);
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
      backend.ReadInput();
  }
  lock.lock();
}

}  // namespace

void WaitOn(std::unique_lock<std::mutex>& lock, ThreadState& thread, int64_t deadline_us) {
  const int display_fd = ovp::GetWindowBackend().InputDescriptor(thread.id);
  if (display_fd >= 0) {
    if (thread.wake_fd < 0)
      thread.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (thread.wake_fd >= 0) {
      WaitOnDisplay(lock, thread, display_fd, deadline_us);
      return;
    }
  }
  if (deadline_us < 0 || ovp::IsTimeSourceReplaced()) {
    thread.cv.wait(lock);
    return;
  }
  int64_t remaining = deadline_us - ovp::MonotonicMicros();
  if (remaining <= 0)
    return;
  thread.cv.wait_for(lock, std::chrono::microseconds(remaining));
}

void DestroyThreadWindows(DWORD thread) {
  std::vector<HWND> gone;
  {
    std::lock_guard<std::mutex> lock(Lock());
    for (auto it = Windows().begin(); it != Windows().end();) {
      if (it->second.thread == thread) {
        if (it->second.cls)
          --it->second.cls->windows;
        gone.push_back(it->first);
        it = Windows().erase(it);
      } else {
        ++it;
      }
    }
  }
  for (HWND hwnd : gone)
    ovp::GetWindowBackend().WindowDestroyed(hwnd);
}

}  // namespace ovp::internal

DWORD GetCurrentThreadId() {
  if (!ovp::internal::t_thread_id)
    ovp::internal::t_thread_id = ovp::internal::g_next_thread_id.fetch_add(1);
  return ovp::internal::t_thread_id;
}

DWORD GetLastError() {
  return ovp::internal::t_last_error;
}

void SetLastError(DWORD error) {
  ovp::internal::t_last_error = error;
}
