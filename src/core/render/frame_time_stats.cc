/*
 * Keeps the samples in a ring and updates the sums and histogram by adding the new value and
 * removing the one it overwrites.
 */
#include "src/core/render/frame_time_stats.h"

#include <algorithm>

namespace lumetra {

void FrameTimeStats::AddSample(float x) {
  sum += x;
  sum_of_squares += x * x;
  buckets[BucketOf(x)] += 1;
  if (count == kCapacity) {
    float old = samples[next];
    sum -= old;
    sum_of_squares -= old * old;
    // The old sample must map to the bucket it was counted in, so the bounds have to stay fixed
    // while samples are held.
    buckets[BucketOf(old)] -= 1;
  } else {
    count += 1;
  }
  samples[next] = x;
  next = (next + 1) % kCapacity;
}

int FrameTimeStats::BucketOf(float x) const {
  // A NaN falls here too, so the cast below never sees one.
  if (!(x >= lower_bound))
    return 0;
  if (x > upper_bound)
    return 6;
  double span = static_cast<double>(upper_bound) - lower_bound;
  if (span <= 0)
    return 6;
  // With bounds 17 and 50, 30 gives 1 + int(1.97) = 2, and 50 gives 6.
  int b = 1 + static_cast<int>(5.0 * (static_cast<double>(x) - lower_bound) / span);
  return std::clamp(b, 1, 6);
}

float FrameTimeStats::MinMs() const {
  if (!count)
    return 0;
  return *std::min_element(samples, samples + count);
}

float FrameTimeStats::MaxMs() const {
  if (!count)
    return 0;
  return *std::max_element(samples, samples + count);
}

float FrameTimeStats::VarianceMs() const {
  if (!count)
    return 0;
  float mean = sum / count;
  return sum_of_squares / count - mean * mean;
}

}  // namespace lumetra
