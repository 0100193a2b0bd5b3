// Posting, sending and retrieving messages, and window timers.

#include <algorithm>

#include "platform/win32/sync.h"
#include "platform/win32/time_source.h"
#include "platform/win32/user.h"
#include "platform/win32/user_state.h"

namespace ovp::internal {
namespace {

// Windows refuses posts beyond this many waiting messages per queue.
constexpr size_t kPostedMessageLimit = 10000;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// What a retrieval accepts. A null hwnd takes every window, min and max both 0 take every message,
// and windows_only leaves out messages that have no window.
struct Query {
  HWND hwnd = nullptr;
  UINT min = 0;
  UINT max = 0;
  bool windows_only = false;
};

// Climbs the parent links until it meets the ancestor, a window without a parent or an unknown
// handle. A window is not its own descendant, so Matches compares the two handles as well.
bool IsDescendant(HWND ancestor, HWND hwnd) {
  for (WindowRecord* w = FindWindow(hwnd); w && w->parent; w = FindWindow(w->parent)) {
    if (w->parent == ancestor)
      return true;
  }
  return false;
}

bool Matches(const Query& q, HWND hwnd, UINT msg) {
  // The range is used as soon as one bound is set, so min 5 with max 0 matches nothing.
  if ((q.min || q.max) && (msg < q.min || msg > q.max))
    return false;
  if (q.windows_only && !hwnd)
    return false;
  if (!q.hwnd)
    return true;
  if (q.hwnd == kThreadMessagesOnly)
    return hwnd == nullptr;
  return hwnd == q.hwnd || IsDescendant(q.hwnd, hwnd);
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<DWORD>(ovp::MonotonicMicros() / 1000);
  return m;
}

// Moves a timer's next due time past |now| in whole intervals, so its
// spacing holds even when the thread was too busy to take a tick.
void AdvanceTimer(WindowTimer& timer, int64_t now) {
  // With due 100, interval 10 and now 135, the first step gives 110, then (25 / 10 + 1) * 10 adds
  // 30 and the next tick is due at 140. The missed ticks are dropped, not delivered in a burst.
  timer.due_us += timer.interval_us;
  if (timer.due_us <= now)
    timer.due_us += ((now - timer.due_us) / timer.interval_us + 1) * timer.interval_us;
}

// The next message for |q|, in the platform's order: posted messages, a
// pending quit, paint, then due timers.
bool TakeLocked(ThreadState& t, const Query& q, bool remove, MSG* out) {
  for (auto it = t.posted.begin(); it != t.posted.end(); ++it) {
    if (Matches(q, it->hwnd, it->message)) {
      *out = *it;
      if (remove)
        t.posted.erase(it);
      return true;
    }
  }
  // A pending quit ignores the window and message filter. A windows_only query leaves it set, so
  // the loop outside a modal one still gets it.
  if (t.quit && !q.windows_only) {
    *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(t.quit_code), 0);
    if (remove)
      t.quit = false;
    return true;
  }
  // Taking WM_PAINT does not clear needs_paint, even with |remove|, so the message comes back
  // until the flag is cleared elsewhere.
  for (auto& [hwnd, w] : Windows()) {
    if (w.thread == t.id && w.needs_paint && !w.destroying && Matches(q, hwnd, WM_PAINT)) {
      *out = MakeMsg(hwnd, WM_PAINT, 0, 0);
      return true;
    }
  }
  if (!t.timers.empty()) {
    const int64_t now = ovp::MonotonicMicros();
    // The first due timer in list order wins, not the one overdue longest. Without |remove| its
    // due time stays, and the same tick is found again.
    for (auto& timer : t.timers) {
      if (timer.due_us <= now && Matches(q, timer.hwnd, WM_TIMER)) {
        *out = MakeMsg(timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc));
        if (remove)
          AdvanceTimer(timer, now);
        return true;
      }
    }
  }
  return false;
}

// Returns -1 when no timer matches, which callers hand to WaitOn as no deadline.
int64_t NextTimerDue(const ThreadState& t, const Query& q) {
  int64_t next = -1;
  for (const auto& timer : t.timers) {
    if (Matches(q, timer.hwnd, WM_TIMER) && (next < 0 || timer.due_us < next))
      next = timer.due_us;
  }
  return next;
}

bool ValidFilter(HWND hwnd) {
  return !hwnd || hwnd == kThreadMessagesOnly || FindWindow(hwnd);
}

}  // namespace

// Runs one message sent by another thread. The caller holds the lock, but it is released during
// the procedure, so window and thread pointers looked up before the call must be looked up again.
// Returns true even if the window is gone; the sender then gets 0 instead of waiting on.
bool ServeOneSent(std::unique_lock<std::mutex>& lock, ThreadState& self) {
  if (self.incoming.empty())
    return false;
  std::shared_ptr<SentMessage> sent = self.incoming.front();
  self.incoming.pop_front();
  WindowRecord* w = FindWindow(sent->hwnd);
  WNDPROC proc = (w && w->thread == self.id) ? w->proc : nullptr;
  // A count, not a flag: the procedure may send in turn and serve another message while it waits.
  ++self.in_send;
  lock.unlock();
  LRESULT result = proc ? proc(sent->hwnd, sent->msg, sent->wParam, sent->lParam) : 0;
  lock.lock();
  --self.in_send;
  sent->result = result;
  sent->done = true;
  // Null once the sender has timed out and no longer waits.
  if (sent->sender)
    Wake(*sent->sender);
  return true;
}

// The procedure is called without the lock, because it may well post, send or set timers, and each
// of those takes the lock.
LRESULT CallProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (WindowRecord* w = FindWindow(hwnd))
      proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

bool PostInputMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD private_data) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  ThreadState* t = w ? FindThread(w->thread) : nullptr;
  if (!t || t->posted.size() >= kPostedMessageLimit)
    return false;
  MSG m = MakeMsg(hwnd, msg, wParam, lParam);
  m.lPrivate = private_data;
  t->posted.push_back(m);
  Wake(*t);
  return true;
}

// Puts the message ahead of all that wait, so two calls in a row come out in reverse order. The
// queue limit is not applied here.
bool PostNext(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  ThreadState* t = w ? FindThread(w->thread) : nullptr;
  if (!t)
    return false;
  t->posted.push_front(MakeMsg(hwnd, msg, wParam, lParam));
  Wake(*t);
  return true;
}

// Takes no lock itself; call it with Lock() held, as the other code that touches the timers does.
void RemoveWindowTimers(ThreadState& thread, HWND hwnd) {
  std::erase_if(thread.timers, [hwnd](const WindowTimer& t) { return t.hwnd == hwnd; });
}

}  // namespace ovp::internal

using namespace ovp::internal;

BOOL PostThreadMessageW(DWORD thread_id, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(Lock());
  ThreadState* t = FindThread(thread_id);
  if (!t || !t->has_queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  if (t->posted.size() >= kPostedMessageLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  t->posted.push_back(MakeMsg(nullptr, msg, wParam, lParam));
  Wake(*t);
  return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) {
    // This branch must come before Lock() is taken, since PostThreadMessageW takes the same
    // non-recursive mutex.
    CurrentThread();
    return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
  }
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  ThreadState* t = w ? FindThread(w->thread) : nullptr;
  if (!t) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (t->posted.size() >= kPostedMessageLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  t->posted.push_back(MakeMsg(hwnd, msg, wParam, lParam));
  Wake(*t);
  return TRUE;
}

void PostQuitMessage(int exit_code) {
  auto self = CurrentThread();
  std::lock_guard<std::mutex> lock(Lock());
  // The quit is a flag, not a queued message: messages already posted are retrieved first, and a
  // second call only replaces the exit code.
  self->quit = true;
  self->quit_code = exit_code;
  Wake(*self);
}

namespace {

// Sends across threads; |timeout_us| < 0 waits for the answer however long
// the owner takes (or until its thread ends).
bool SendAcross(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, int64_t timeout_us,
                LRESULT* result) {
  auto self = CurrentThread();
  std::unique_lock<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    *result = 0;
    return false;
  }
  // A send within the thread is a plain call. It does not go through |incoming|, does not count
  // for InSendMessage and cannot time out.
  if (w->thread == self->id) {
    WNDPROC proc = w->proc;
    lock.unlock();
    *result = proc ? proc(hwnd, msg, wParam, lParam) : 0;
    return true;
  }
  // The id is kept because the lock is released while waiting; the thread is looked up again by id
  // before its queue is touched.
  const DWORD target_id = w->thread;
  ThreadState* target = FindThread(target_id);
  if (!target || !target->alive) {
    *result = 0;
    return false;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->msg = msg;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = self;
  target->incoming.push_back(sent);
  Wake(*target);
  const int64_t deadline = timeout_us < 0 ? -1 : ovp::MonotonicMicros() + timeout_us;
  while (!sent->done) {
    // Serving our own incoming sends is what keeps two threads that send to
    // each other from deadlocking.
    if (ServeOneSent(lock, *self))
      continue;
    if (deadline >= 0 && ovp::MonotonicMicros() >= deadline) {
      // A message the target has not begun is withdrawn. One already taken is no longer in the
      // queue and runs to its end, and the cleared sender keeps ServeOneSent from waking anybody
      // for it.
      if (ThreadState* t = FindThread(target_id))
        std::erase(t->incoming, sent);
      sent->sender = nullptr;
      SetLastError(ERROR_TIMEOUT);
      *result = 0;
      return false;
    }
    WaitOn(lock, *self, deadline);
  }
  *result = sent->result;
  return true;
}

}  // namespace

// A failed send also gives 0, so the result alone does not tell it from a procedure that answered
// 0.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  SendAcross(hwnd, msg, wParam, lParam, -1, &result);
  return result;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout_ms, DWORD_PTR* result) {
  (void)flags;
  LRESULT answer = 0;
  // Widened before multiplying: 5,000,000 ms is 5,000,000,000 us, more than 32 bits hold.
  bool ok = SendAcross(hwnd, msg, wParam, lParam, static_cast<int64_t>(timeout_ms) * 1000, &answer);
  if (result)
    *result = static_cast<DWORD_PTR>(answer);
  return ok ? 1 : 0;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT min, UINT max) {
  auto self = CurrentThread();
  std::unique_lock<std::mutex> lock(Lock());
  if (!msg || !ValidFilter(hwnd)) {
    SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    // -1 is not FALSE, so a loop that tests only for nonzero would go on after this error.
    return -1;
  }
  Query q{hwnd, min, max, false};
  for (;;) {
    // Sent messages go before anything queued, and the queue is looked at again after each wait,
    // since a wake-up does not say what arrived.
    while (ServeOneSent(lock, *self)) {
    }
    if (TakeLocked(*self, q, true, msg))
      return msg->message == WM_QUIT ? FALSE : TRUE;
    WaitOn(lock, *self, NextTimerDue(*self, q));
  }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove) {
  auto self = CurrentThread();
  std::unique_lock<std::mutex> lock(Lock());
  // Sends are served even when the arguments turn out to be bad or nothing is queued, so a thread
  // that only peeks still answers other threads.
  while (ServeOneSent(lock, *self)) {
  }
  if (!msg || !ValidFilter(hwnd))
    return FALSE;
  return TakeLocked(*self, Query{hwnd, min, max, false}, (remove & PM_REMOVE) != 0, msg) ? TRUE
                                                                                         : FALSE;
}

BOOL WaitMessage() {
  auto self = CurrentThread();
  std::unique_lock<std::mutex> lock(Lock());
  MSG probe;
  const Query any;
  // Only looks: a sent message ends the wait without being served, and the probe removes nothing,
  // so the next retrieval finds the same message.
  while (self->incoming.empty() && !TakeLocked(*self, any, false, &probe))
    WaitOn(lock, *self, NextTimerDue(*self, any));
  return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
  auto self = CurrentThread();
  std::lock_guard<std::mutex> lock(Lock());
  DWORD status = 0;
  // A pending quit is reported as a posted message.
  if (!self->posted.empty() || self->quit)
    status |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  if (!self->incoming.empty())
    status |= QS_SENDMESSAGE;
  const int64_t now = ovp::MonotonicMicros();
  for (const auto& timer : self->timers) {
    if (timer.due_us <= now)
      status |= QS_TIMER;
  }
  for (const auto& [hwnd, w] : Windows()) {
    if (w.thread == self->id && w.needs_paint)
      status |= QS_PAINT;
  }
  status &= flags;
  // The same bits go into both halves, so 0x10 gives 0x00100010; bits that are new since the last
  // call are not told apart.
  return (status << 16) | status;
}

BOOL InSendMessage() {
  auto self = CurrentThread();
  std::lock_guard<std::mutex> lock(Lock());
  return self->in_send > 0 ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg)
    return 0;
  auto self = CurrentThread();
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a timer procedure this thread set is called: a posted WM_TIMER
    // cannot make the thread jump to an address of the poster's choosing.
    TIMERPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> lock(Lock());
      for (const auto& timer : self->timers) {
        if (timer.hwnd == msg->hwnd && timer.id == msg->wParam &&
            reinterpret_cast<LPARAM>(timer.proc) == msg->lParam)
          proc = timer.proc;
      }
    }
    if (proc)
      proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    // A timer message that carries a procedure ends here, even if the timer has been killed
    // meanwhile; it does not reach the window procedure.
    return 0;
  }
  if (!msg->hwnd)
    return 0;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* w = FindWindow(msg->hwnd);
    // A window's procedure runs only on the thread that owns the window.
    if (!w || w->thread != self->id) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = w->proc;
  }
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  auto self = CurrentThread();
  std::lock_guard<std::mutex> lock(Lock());
  if (hwnd) {
    WindowRecord* w = FindWindow(hwnd);
    if (!w || w->thread != self->id) {
      SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  elapse_ms = std::clamp(elapse_ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  const int64_t interval = static_cast<int64_t>(elapse_ms) * 1000;
  // Setting a timer again with the same window and id replaces it and restarts its interval.
  // Without a window, id 0 matches no timer and so makes a new one.
  auto existing = std::find_if(self->timers.begin(), self->timers.end(), [&](const WindowTimer& t) {
    return t.hwnd == hwnd && t.id == id && (hwnd || id != 0);
  });
  if (existing == self->timers.end()) {
    if (!hwnd) {
      // A new timer without a window gets an id from the counter, whatever id was asked for. The
      // counter skips 0, which means failure to the caller.
      id = self->next_thread_timer_id++;
      if (self->next_thread_timer_id == 0)
        self->next_thread_timer_id = 1;
    }
    self->timers.push_back(WindowTimer{hwnd, id, interval, 0, proc});
    existing = self->timers.end() - 1;
  }
  existing->interval_us = interval;
  existing->due_us = ovp::MonotonicMicros() + interval;
  existing->proc = proc;
  Wake(*self);
  // A window timer with id 0 reports 1, as 0 would read as failure; it is still stored, and
  // killed, under id 0.
  if (hwnd)
    return id ? id : 1;
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto self = CurrentThread();
  std::lock_guard<std::mutex> lock(Lock());
  auto before = self->timers.size();
  // Ticks are made when they are retrieved, so no WM_TIMER of the killed timer is left waiting in
  // the queue.
  std::erase_if(self->timers, [&](const WindowTimer& t) { return t.hwnd == hwnd && t.id == id; });
  return self->timers.size() != before ? TRUE : FALSE;
}

DWORD GetTickCount() {
  return static_cast<DWORD>(ovp::MonotonicMicros() / 1000);
}

namespace ovp {

namespace {

// |deadline_us| < 0: no deadline.
bool ModalLoopUntil(const std::function<bool()>& done, int64_t deadline_us,
                    const std::function<bool(MSG*)>& filter = {}) {
  auto self = internal::CurrentThread();
  // Thread messages stay queued during the modal loop, for the loop outside it to retrieve.
  const internal::Query windows{nullptr, 0, 0, true};
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard<std::mutex> lock(internal::Lock());
      // Read before done() runs, which happens unlocked. If something arrives between that and the
      // lock below, the count differs from |seen| and the loop goes round again instead of
      // sleeping through it.
      seen = self->arrivals;
    }
    if (done())
      return true;
    std::unique_lock<std::mutex> lock(internal::Lock());
    if (internal::ServeOneSent(lock, *self))
      continue;
    MSG msg;
    if (internal::TakeLocked(*self, windows, true, &msg)) {
      lock.unlock();
      if (filter && filter(&msg))
        continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    // Reached once no window message is left. The flag is not cleared, so the outer loop ends too.
    if (self->quit)
      return false;
    if (deadline_us >= 0 && ovp::MonotonicMicros() >= deadline_us)
      return false;
    if (self->arrivals == seen) {
      int64_t wake = internal::NextTimerDue(*self, windows);
      // Sleeps until the nearer of the next timer and the deadline; a negative |wake| means there
      // is no timer.
      if (deadline_us >= 0 && (wake < 0 || deadline_us < wake))
        wake = deadline_us;
      internal::WaitOn(lock, *self, wake);
    }
  }
}

}  // namespace

// Also returns when a quit is pending, so the caller cannot take it that done() holds.
void RunModalLoop(const std::function<bool()>& done) {
  ModalLoopUntil(done, -1);
}

bool RunModalLoop(const std::function<bool()>& done, DWORD timeout_ms) {
  return ModalLoopUntil(done, ovp::MonotonicMicros() + static_cast<int64_t>(timeout_ms) * 1000);
}

void RunModalLoop(const std::function<bool()>& done, const std::function<bool(MSG*)>& filter) {
  ModalLoopUntil(done, -1, filter);
}

// Makes a modal loop on that thread test done() again after another thread has changed what it
// depends on.
void WakeThread(DWORD thread_id) {
  std::lock_guard<std::mutex> lock(internal::Lock());
  if (internal::ThreadState* t = internal::FindThread(thread_id))
    internal::Wake(*t);
}

}  // namespace ovp
