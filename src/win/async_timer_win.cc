/*
 * Posts a task to the application thread after a delay, once or repeatedly. Start arms a
 * multimedia timer with this object's address, Tick copies the callback on the timer thread and
 * posts the copy, and Stop disarms the timer. The two threads share the running flag, which is
 * atomic, and the callback, which has its own lock.
 */
#include "src/win/async_timer_win.h"

#include <algorithm>
#include <utility>

#include "platform/win32/mm_timer.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/thread_queue.h"

namespace lumetra {

AsyncTimer* AsyncTimer::Create(Task callback, double interval_seconds, bool repeat) {
  return new AsyncTimerWin(std::move(callback), interval_seconds, repeat);
}

AsyncTimerWin::AsyncTimerWin(Task callback, double interval_seconds, bool repeat)
    : repeat(repeat), interval(interval_seconds), callback(std::move(callback)) {}

// The timer holds a raw pointer to this object, so it must be killed before the members go.
AsyncTimerWin::~AsyncTimerWin() {
  Stop();
}

double AsyncTimerWin::GetInterval() {
  return interval;
}

// A running timer keeps its old delay; the new one counts from the next Start.
void AsyncTimerWin::SetInterval(double seconds) {
  DCHECK_ON_APPLICATION_THREAD();
  interval = seconds;
}

void AsyncTimerWin::SetCallback(Task task) {
  DCHECK_ON_APPLICATION_THREAD();
  std::lock_guard<std::mutex> guard(callback_lock);
  callback = std::move(task);
}

bool AsyncTimerWin::IsRunning() {
  return running;
}

UINT AsyncTimerWin::DelayMillis(double interval_seconds) {
  double ms = interval_seconds * 1000.0;
  // Written as a negation so that NaN gives 0 too, like zero and negative delays.
  if (!(ms > 0))
    return 0;
  return ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UINT>(ms);
}

void AsyncTimerWin::Start() {
  DCHECK_ON_APPLICATION_THREAD();
  // Ends the earlier period request before the period field is overwritten.
  if (running)
    Stop();
  TIMECAPS caps{};
  timeGetDevCaps(&caps, sizeof caps);
  period = std::min(caps.wPeriodMin, caps.wPeriodMax);
  timeBeginPeriod(period);
  timer_id = timeSetEvent(DelayMillis(interval), period, &AsyncTimerWin::Tick,
                          reinterpret_cast<DWORD_PTR>(this),
                          TIME_KILL_SYNCHRONOUS | (repeat ? TIME_PERIODIC : TIME_ONESHOT));
  running = true;
}

void AsyncTimerWin::Stop() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!running)
    return;
  // Clear first: a tick that starts meanwhile posts nothing, and the
  // synchronous kill waits for one already in progress.
  running = false;
  timeKillEvent(timer_id);
  timeEndPeriod(period);
}

void AsyncTimerWin::Tick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* timer = reinterpret_cast<AsyncTimerWin*>(user);
  if (!timer->running)
    return;
  // Copied under the lock but posted after its release, so the queue is never entered with the
  // lock held.
  Task copy;
  {
    std::lock_guard<std::mutex> guard(timer->callback_lock);
    copy = timer->callback;
  }
  if (copy)
    ApplicationQueue()->Post(std::move(copy));
}

}  // namespace lumetra
