/*
 * Provides events and the waits on them, alone or together with a thread's message input. Events
 * live in a map from handle to shared object, guarded by the same lock as the message queues. The
 * wait functions all end in Wait, which tests events, then input, then the deadline, and sleeps
 * through WaitOn before it tests again. SetEvent changes the state under that lock and wakes the
 * waiters. PumpingWait builds on the message wait and dispatches messages until the event is
 * signaled or time runs out.
 */
#include "platform/win32/sync.h"

#include <atomic>
#include <map>
#include <vector>

#include "platform/win32/time_source.h"
#include "platform/win32/user.h"
#include "platform/win32/user_state.h"

namespace ovp::internal {
namespace {

// An auto-reset event is cleared by the wait it satisfies; a manual-reset one stays signaled until
// ResetEvent.
struct Event {
  bool manual_reset = false;
  bool signaled = false;
};

// Guarded by Lock(), like the message queues, so one wait can watch both.
std::map<HANDLE, std::shared_ptr<Event>>& Events() {
  static auto* events = new std::map<HANDLE, std::shared_ptr<Event>>();
  return *events;
}

// Handles count up in steps of 4 and are not handed out again after CloseHandle, so an old handle
// is not found instead of naming a newer event.
std::atomic<uintptr_t> g_next_event{0x40000};

// Absolute time in microseconds, or -1 for no limit. The widening comes before the multiplication,
// which could overflow 32 bits.
int64_t DeadlineFor(DWORD timeout_ms) {
  return timeout_ms == INFINITE ? -1 : ovp::MonotonicMicros() + static_cast<int64_t>(timeout_ms) * 1000;
}

// Input of the kinds in |mask| waiting for |t|.
bool HasInput(ThreadState& t, DWORD mask) {
  // Tested ahead of |mask|, so incoming entries end a message wait whatever kinds it asked for.
  if (!t.incoming.empty())
    return true;
  if ((mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && (!t.posted.empty() || t.quit))
    return true;
  if (mask & QS_TIMER) {
    const int64_t now = ovp::MonotonicMicros();
    for (const auto& timer : t.timers) {
      if (timer.due_us <= now)
        return true;
    }
  }
  if (mask & QS_PAINT) {
    for (const auto& [hwnd, w] : Windows()) {
      if (w.thread == t.id && w.needs_paint)
        return true;
    }
  }
  return false;
}

int64_t EarliestTimer(const ThreadState& t, DWORD mask, int64_t deadline) {
  if (!(mask & QS_TIMER))
    return deadline;
  for (const auto& timer : t.timers) {
    // A negative deadline means none, so the first timer replaces it: -1 with timers due at 5000
    // and 3000 gives 3000.
    if (deadline < 0 || timer.due_us < deadline)
      deadline = timer.due_us;
  }
  return deadline;
}

DWORD Wait(DWORD count, const HANDLE* handles, bool wait_all, DWORD timeout_ms, bool messages,
           DWORD mask) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  auto self = CurrentThread(messages);
  const int64_t deadline = DeadlineFor(timeout_ms);
  std::unique_lock<std::mutex> lock(Lock());
  std::vector<std::shared_ptr<Event>> events;
  for (DWORD i = 0; i < count; ++i) {
    auto it = Events().find(handles[i]);
    // One unknown handle fails the whole wait before any event has been consumed.
    if (it == Events().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    events.push_back(it->second);
  }
  for (;;) {
    // Checks all events before it clears any, so an incomplete set keeps its signals. The test of
    // |count| keeps an empty set from counting as signaled.
    if (wait_all && count) {
      bool all = true;
      for (auto& e : events)
        all = all && e->signaled;
      if (all) {
        for (auto& e : events) {
          if (!e->manual_reset)
            e->signaled = false;
        }
        return WAIT_OBJECT_0;
      }
    } else {
      // The lowest signaled index wins, and only that event is consumed.
      for (DWORD i = 0; i < count; ++i) {
        if (events[i]->signaled) {
          if (!events[i]->manual_reset)
            events[i]->signaled = false;
          return WAIT_OBJECT_0 + i;
        }
      }
    }
    // Input is reported as the index after the last handle: with 2 handles, WAIT_OBJECT_0 + 2.
    if (messages && HasInput(*self, mask))
      return WAIT_OBJECT_0 + count;
    // Comes after the tests above, so a timeout of 0 still polls once.
    if (deadline >= 0 && ovp::MonotonicMicros() >= deadline)
      return WAIT_TIMEOUT;
    // A timer may end the sleep early; the next round then finds it through HasInput, while
    // |deadline| itself stays unchanged.
    WaitOn(lock, *self, messages ? EarliestTimer(*self, mask, deadline) : deadline);
  }
}

}  // namespace
}  // namespace ovp::internal

using namespace ovp::internal;

HANDLE CreateEventW(void* security, BOOL manual_reset, BOOL initial_state, LPCWSTR name) {
  (void)security;
  (void)name;
  auto event = std::make_shared<Event>();
  event->manual_reset = manual_reset != FALSE;
  event->signaled = initial_state != FALSE;
  HANDLE handle = reinterpret_cast<HANDLE>(g_next_event.fetch_add(4));
  std::lock_guard<std::mutex> lock(Lock());
  Events().emplace(handle, std::move(event));
  return handle;
}

BOOL SetEvent(HANDLE handle) {
  std::lock_guard<std::mutex> lock(Lock());
  auto it = Events().find(handle);
  if (it == Events().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  it->second->signaled = true;
  WakeAll();
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  std::lock_guard<std::mutex> lock(Lock());
  auto it = Events().find(handle);
  if (it == Events().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  it->second->signaled = false;
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(Lock());
  // A thread already waiting keeps its own reference to the event.
  if (Events().erase(handle) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeout_ms) {
  return Wait(1, &handle, false, timeout_ms, false, 0);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout_ms) {
  return Wait(count, handles, wait_all != FALSE, timeout_ms, false, 0);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                DWORD timeout_ms, DWORD wake_mask) {
  return Wait(count, handles, wait_all != FALSE, timeout_ms, true, wake_mask);
}

namespace ovp {

DWORD PumpingWait(HANDLE handle, DWORD timeout_ms) {
  // Fixed once, so that handling messages does not extend the timeout.
  const int64_t deadline = internal::DeadlineFor(timeout_ms);
  for (;;) {
    DWORD left = INFINITE;
    if (deadline >= 0) {
      int64_t us = deadline - ovp::MonotonicMicros();
      // Rounds up: 1500 us left gives 2 ms. Rounding down would turn the last fraction into a
      // timeout of 0 and return early.
      left = us <= 0 ? 0 : static_cast<DWORD>((us + 999) / 1000);
    }
    DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_ALLINPUT);
    // With one handle, index 1 means input; any other result is final.
    if (r != WAIT_OBJECT_0 + 1)
      return r;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The outer loop must still see the quit.
        PostQuitMessage(static_cast<int>(msg.wParam));
        // Leaves at once after a quit, so WAIT_TIMEOUT can be returned before the time is up. The
        // poll still reports an event signaled meanwhile.
        return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

}  // namespace ovp
