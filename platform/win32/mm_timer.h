#pragma once

// Multimedia timers: callbacks on a timer thread of ours at the requested
// delay, read from the platform clock (time_source.h), so a test's manual
// clock drives them.
//
// Threading: any thread may set and kill timers. Callbacks run on the one
// timer thread, one at a time. With TIME_KILL_SYNCHRONOUS, timeKillEvent
// waits for a callback of that timer in progress (unless called from the
// callback itself), so none runs after it returns.

#include "platform/win32/win_types.h"

typedef UINT MMRESULT;
typedef void (*LPTIMECALLBACK)(UINT timer_id, UINT msg, DWORD_PTR user, DWORD_PTR dw1,
                               DWORD_PTR dw2);

struct TIMECAPS {
  UINT wPeriodMin;
  UINT wPeriodMax;
};

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
// Returns the timer id, 0 when the delay is outside the device's periods.
MMRESULT timeSetEvent(UINT delay_ms, UINT resolution_ms, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT flags);
MMRESULT timeKillEvent(UINT timer_id);

namespace ovp {

// Outstanding timeBeginPeriod calls for |period| (begins minus ends).
int TimerPeriodRequests(UINT period);
// Returns once the timer thread has run every callback that is due at the
// current time of the clock. For tests that move a manual clock.
void WaitForTimerThreadIdle();

}  // namespace ovp
