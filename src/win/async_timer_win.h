#pragma once

// AsyncTimer on a multimedia timer: the timer thread only posts a copy of the
// callback to the application thread's queue.

#include <atomic>
#include <mutex>

#include "src/core/app/async_timer.h"

namespace lumetra {

class AsyncTimerWin : public AsyncTimer {
 public:
  AsyncTimerWin(Task callback, double interval_seconds, bool repeat);
  ~AsyncTimerWin() override;
  double GetInterval() override;
  void SetInterval(double seconds) override;
  void SetCallback(Task callback) override;
  bool IsRunning() override;
  void Start() override;
  void Stop() override;

  // The delay in whole milliseconds that Start asks for (truncated).
  static UINT DelayMillis(double interval_seconds);

 private:
  static void Tick(UINT timer_id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

  bool repeat;
  UINT timer_id = 0;
  double interval;
  // Read by the tick on the timer thread while the application thread may
  // stop the timer or replace the callback.
  std::atomic<bool> running{false};
  std::mutex callback_lock;
  Task callback;
  UINT period = 0;
};

}  // namespace lumetra
