#pragma once

// Running test code on the application thread (ThreadQueueIE), where the
// program's single-threaded objects live.

#include <functional>

namespace ovtest {

// Posts |fn| to the application thread and returns once it has run. A task
// that does not end within a minute fails the test instead of hanging it.
void RunOnAppThread(const std::function<void()>& fn);

// RunOnAppThread, then waits until the tasks that |fn| left posted to the
// application thread (deferred deletions of bitmaps and windows) have run.
void RunOnAppThreadAndFlush(const std::function<void()>& fn);

// Asks |done| on the application thread, again and again, until it says
// yes; fails the test once kWaitDeadline has passed.
void WaitOnAppThread(const std::function<bool()>& done);

}  // namespace ovtest
