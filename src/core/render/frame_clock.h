#pragma once

namespace lumetra {

// The frame clock: seconds, set once at the start of every window tick, so
// every animation read within one frame sees the same time. Application
// thread only. 0 until the first window is made.
double GetFrameClock();
void SetFrameClock(double seconds);

}  // namespace lumetra
