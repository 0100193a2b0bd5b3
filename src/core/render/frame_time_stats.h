#pragma once

#include <cstdint>

namespace lumetra {

// Frame times in milliseconds over the latest 512 frames, with running sums
// and a seven-bucket histogram so adding a sample and reading the mean,
// variance or histogram costs constant time.
struct FrameTimeStats {
  static constexpr int kCapacity = 512;
  static constexpr int kBuckets = 7;

  float sum = 0;
  float sum_of_squares = 0;
  float lower_bound = 17;
  float upper_bound = 50;
  float samples[kCapacity] = {};
  int32_t buckets[kBuckets] = {};
  int32_t count = 0;
  int32_t next = 0;

  void AddSample(float ms);
  int BucketOf(float ms) const;

  float MeanMs() const { return count ? sum / count : 0; }
  float MinMs() const;
  float MaxMs() const;
  float VarianceMs() const;
};

}  // namespace lumetra
