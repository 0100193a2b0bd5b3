#pragma once

// Kernel objects of the platform: threads' ids, events and waits, with
// Win32 semantics. Waits with a time-out read the platform clock
// (time_source.h), so a test's manual clock drives them. MsgWaitForMultipleObjects
// also returns when the calling thread's message queue has input, which is
// how a thread waits for an answer and keeps serving its messages.

#include "platform/win32/win_types.h"

DWORD GetCurrentThreadId();
DWORD GetLastError();
void SetLastError(DWORD error);

HANDLE CreateEventW(void* security, BOOL manual_reset, BOOL initial_state, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD timeout_ms);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout_ms);
// Returns WAIT_OBJECT_0 + count when input of the kinds in |wake_mask| is in
// the queue (sent messages always count).
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                DWORD timeout_ms, DWORD wake_mask);

namespace ovp {

// Waits for |handle| while dispatching every message that reaches the
// calling thread. Answers as WaitForSingleObject does.
DWORD PumpingWait(HANDLE handle, DWORD timeout_ms);

}  // namespace ovp
