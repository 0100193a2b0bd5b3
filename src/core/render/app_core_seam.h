#pragma once

// Two application-core and image-loader services the window reads that are
// not in the tree yet: the performance counter behind the frame-time
// statistics, and the thumbnail size rule. Each keeps the behaviour its
// callers rely on, so the window runs the same before and after the swap.
// Application thread only.

#include <cstdint>

namespace lumetra {
namespace app_core_seam {

// Counter ticks since the previous call (the first call counts from the last
// ResetPerformanceTickBase), and how long one tick is. The counter is the
// platform's monotonic clock, so a manual clock drives it in tests.
int64_t GetPerformanceTickDelta();
void ResetPerformanceTickBase();
double SecondsPerPerformanceTick();

// The edge of a thumbnail in pixels: "com.orvella.gfx.maxthumbnailsize"
// when it is a whole number above 1, else 256.
void GetMaxThumbnailSize(float* width, float* height);

}  // namespace app_core_seam
}  // namespace lumetra
