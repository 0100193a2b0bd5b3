#pragma once

namespace lumetra {

// The frame clock: seconds, set once at the start of every window tick, so
// every animation read within one frame sees the same time. Application
// thread only. 0 until the first window is made.
double GetFrameClock();
void SetFrameClock(double seconds);

// The time a window tick starts at: the system clock, unless off-screen
// rendering steps it one frame at a time (a screenshot must not depend on
// how fast the machine draws). A negative |seconds| gives the system clock
// back. Application thread only.
double GetTickTime();
void SetSteppedTickTime(double seconds);

}  // namespace lumetra
