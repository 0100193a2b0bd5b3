/*
 * Runs timer callbacks one after another on a single detached thread, started by the first
 * timeSetEvent. Run picks the timer due earliest, calls it without the lock, and otherwise sleeps
 * until the next due time or a notification. One mutex guards the timers, the period counts and
 * the id of the running callback. One condition variable serves both directions: it wakes the
 * thread when timers or the clock change, and wakes those who wait for a callback to end or for
 * the thread to be idle.
 */
#include "platform/win32/mm_timer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win32/sync.h"
#include "platform/win32/time_source.h"

namespace ovp {
namespace {

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

struct MmTimer {
  int64_t due_us = 0;
  int64_t delay_us = 0;
  bool periodic = false;
  bool synchronous_kill = false;
  LPTIMECALLBACK callback = nullptr;
  DWORD_PTR user = 0;
};

struct TimerThread {
  std::mutex mutex;
  std::condition_variable cv;
  std::map<UINT, MmTimer> timers;
  std::map<UINT, int> periods;
  UINT next_id = 1;
  UINT running = 0;  // id whose callback runs now
  DWORD thread_id = 0;
  bool started = false;
};

// Leaked: the thread lives as long as the process.
TimerThread& State() {
  static auto* state = new TimerThread();
  return *state;
}

bool AnyDue(TimerThread& s, int64_t now) {
  for (auto& [id, t] : s.timers) {
    if (t.due_us <= now)
      return true;
  }
  return false;
}

void Run() {
  TimerThread& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  s.thread_id = GetCurrentThreadId();
  for (;;) {
    const int64_t now = ovp::MonotonicMicros();
    UINT due_id = 0;
    int64_t next = -1;
    for (auto& [id, t] : s.timers) {
      // The strict comparison gives equal due times to the lower id, as the map is walked in id
      // order.
      if (t.due_us <= now && (!due_id || t.due_us < s.timers[due_id].due_us))
        due_id = id;
      if (next < 0 || t.due_us < next)
        next = t.due_us;
    }
    if (due_id) {
      MmTimer& t = s.timers[due_id];
      // Copied because the entry may be gone by the time of the call: a one-shot is erased below,
      // and timeKillEvent may erase a periodic one once the lock is released.
      LPTIMECALLBACK callback = t.callback;
      DWORD_PTR user = t.user;
      if (t.periodic)
        t.due_us += t.delay_us;  // keeps the spacing; a late thread catches up
      else
        s.timers.erase(due_id);
      // Set before the lock is released, so timeKillEvent can see a one-shot that has already left
      // the table.
      s.running = due_id;
      lock.unlock();
      callback(due_id, 0, user, 0, 0);
      lock.lock();
      s.running = 0;
      s.cv.notify_all();
      continue;
    }
    s.cv.notify_all();  // idle at this time
    // A replaced clock does not move with real time, so a timed wait would mean nothing; the time
    // observer's notification ends this wait.
    if (next < 0 || ovp::IsTimeSourceReplaced())
      s.cv.wait(lock);
    else
      s.cv.wait_for(lock, std::chrono::microseconds(next - now));
  }
}

// Called with s.mutex held. The new thread stops at that mutex until the caller has finished
// adding its timer.
void EnsureStarted(TimerThread& s) {
  if (s.started)
    return;
  s.started = true;
  // A moved manual clock wakes the thread to look at its deadlines.
  ovp::AddTimeObserver([] {
    // Taking the mutex keeps the notification from falling between Run's reading of the clock and
    // its wait, where it would be lost.
    std::lock_guard<std::mutex> lock(State().mutex);
    State().cv.notify_all();
  });
  std::thread(Run).detach();
}

}  // namespace

int TimerPeriodRequests(UINT period) {
  std::lock_guard<std::mutex> lock(State().mutex);
  auto it = State().periods.find(period);
  return it == State().periods.end() ? 0 : it->second;
}

void WaitForTimerThreadIdle() {
  TimerThread& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.started)
    return;
  // Both tests are needed: while the last one-shot runs nothing is due, yet its callback has not
  // ended.
  s.cv.wait(lock, [&] { return s.running == 0 && !AnyDue(s, ovp::MonotonicMicros()); });
}

}  // namespace ovp

using ovp::State;

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size) {
  if (!caps || size < sizeof(TIMECAPS))
    return MMSYSERR_INVALPARAM;
  caps->wPeriodMin = ovp::kPeriodMin;
  caps->wPeriodMax = ovp::kPeriodMax;
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) {
  if (period < ovp::kPeriodMin || period > ovp::kPeriodMax)
    return TIMERR_NOCANDO;
  std::lock_guard<std::mutex> lock(State().mutex);
  ++State().periods[period];
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) {
  std::lock_guard<std::mutex> lock(State().mutex);
  auto it = State().periods.find(period);
  // An end without a matching begin is refused, so counts do not go below zero.
  if (it == State().periods.end() || it->second == 0)
    return TIMERR_NOCANDO;
  if (--it->second == 0)
    State().periods.erase(it);
  return TIMERR_NOERROR;
}

MMRESULT timeSetEvent(UINT delay_ms, UINT resolution_ms, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT flags) {
  (void)resolution_ms;
  if (!callback || delay_ms < ovp::kPeriodMin || delay_ms > ovp::kPeriodMax)
    return 0;
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  ovp::EnsureStarted(s);
  // Ids go up and skip 0 on wrapping, since 0 reports failure.
  UINT id = s.next_id++;
  if (s.next_id == 0)
    s.next_id = 1;
  ovp::MmTimer t;
  t.delay_us = static_cast<int64_t>(delay_ms) * 1000;
  t.due_us = ovp::MonotonicMicros() + t.delay_us;
  t.periodic = (flags & TIME_PERIODIC) != 0;
  t.synchronous_kill = (flags & TIME_KILL_SYNCHRONOUS) != 0;
  t.callback = callback;
  t.user = user;
  s.timers[id] = t;
  s.cv.notify_all();
  return id;
}

MMRESULT timeKillEvent(UINT timer_id) {
  auto& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  auto it = s.timers.find(timer_id);
  // A one-shot timer whose callback runs now is already out of the table.
  const bool running = s.running == timer_id && timer_id != 0;
  if (it == s.timers.end() && !running)
    return MMSYSERR_INVALPARAM;
  // A running one-shot has taken its flag with it out of the table, so it is waited for in any
  // case.
  bool synchronous = it != s.timers.end() ? it->second.synchronous_kill : true;
  if (it != s.timers.end())
    s.timers.erase(it);
  // On the timer thread this wait would never end, because the callback to wait for is the caller
  // itself.
  if (synchronous && GetCurrentThreadId() != s.thread_id)
    s.cv.wait(lock, [&] { return s.running != timer_id; });
  return TIMERR_NOERROR;
}
