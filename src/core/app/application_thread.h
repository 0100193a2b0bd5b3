#pragma once

// A debug-build check that code meant for the application thread runs there,
// as task-runner code checks its sequence. The host names the application
// thread once its queue runs; before that (core classes used on their own,
// as unit tests do) there is no thread to compare with and the check passes.
// A failed check prints the function and aborts; release builds compile the
// check to nothing.
//
// Threading: the host calls SetApplicationThread once, before posting to
// that thread; the check may run on any thread.

#include "platform/win32/win_types.h"

// On in debug and sanitizer builds, which leave NDEBUG undefined.
#if !defined(NDEBUG)
#define OV_DCHECK_IS_ON() 1
#else
#define OV_DCHECK_IS_ON() 0
#endif

namespace lumetra {

// Names |thread_id| as the application thread; 0 names none.
void SetApplicationThread(DWORD thread_id);
// The named application thread, 0 while none is named.
DWORD ApplicationThreadId();
// Aborts with a message naming |function| when an application thread is
// named and the caller is on another thread.
void CheckOnApplicationThread(const char* function);

}  // namespace lumetra

#if OV_DCHECK_IS_ON()
#define DCHECK_ON_APPLICATION_THREAD() ::lumetra::CheckOnApplicationThread(__PRETTY_FUNCTION__)
#else
#define DCHECK_ON_APPLICATION_THREAD() static_cast<void>(0)
#endif
