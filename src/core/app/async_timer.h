#pragma once

// A one-shot or repeating timer whose callback always runs on the
// application thread (posted to ThreadQueueIE as a task on each tick).
//
// Threading: call every operation on the application thread; only the tick
// runs elsewhere, and it only posts. After Stop (or destruction) returns no
// further task is posted; a tick posted just before still runs, so callbacks
// must not rely on the timer object still existing.

#include "src/core/app/thread_queue.h"

namespace lumetra {

class AsyncTimer {
 public:
  // A new timer held by the caller, not started.
  static AsyncTimer* Create(Task callback, double interval_seconds, bool repeat);

  virtual ~AsyncTimer() = default;
  virtual double GetInterval() = 0;
  // A running timer keeps its schedule until the next Start.
  virtual void SetInterval(double seconds) = 0;
  virtual void SetCallback(Task callback) = 0;
  virtual bool IsRunning() = 0;
  // (Re)starts from zero.
  virtual void Start() = 0;
  virtual void Stop() = 0;
};

}  // namespace lumetra
