#pragma once

// Thread priorities on the threads' nice values. Normal is the nice value
// the process started with; time-critical is the lowest nice value the
// user may give a thread (-20 with the right to raise priorities, else what
// the RLIMIT_NICE limit allows). Where the thread cannot be raised at all
// SetThreadPriority fails with ERROR_ACCESS_DENIED and the thread stays as
// it was. Only the calling thread (GetCurrentThread) is served.

#include "platform/win32/win_types.h"

constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// The calling thread's pseudo handle.
HANDLE GetCurrentThread();
BOOL SetThreadPriority(HANDLE thread, int priority);
// NORMAL at or below the normal nice value's priority, TIME_CRITICAL above.
int GetThreadPriority(HANDLE thread);

namespace ovp {

// Whether this process may raise a thread above normal at all.
bool CanRaiseThreadPriority();

}  // namespace ovp
