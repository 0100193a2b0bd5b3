// Every wall thumbnail is mipmapped on the CPU when it arrives: the mip
// chain of a 256 x 256 bitmap (four levels, each scaled from level 0 as the
// bitmap does it) against a plain 2 x 2 box-filter chain over the same
// pixels into buffers allocated once, the floor of the job.

#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "src/core/render/bitmap.h"

namespace {

using lumetra::Bitmap;
using lumetra::BitmapBufferBase;
using lumetra::BitmapPtr;

constexpr int kSide = 256;
// More pixels than a core's cache holds, so neither loop reads warm data only.
constexpr int kSources = 32;

std::vector<std::shared_ptr<BitmapBufferBase>> MakeSources() {
  std::mt19937 random(7);
  std::vector<std::shared_ptr<BitmapBufferBase>> sources;
  for (int i = 0; i < kSources; ++i) {
    auto buffer = BitmapBufferBase::Create(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const uint32_t a = 0x80 + random() % 0x80;
        buffer->Row(y)[x] = a << 24 | (random() % (a + 1)) << 16 | (random() % (a + 1)) << 8 |
                            (random() % (a + 1));
      }
    }
    sources.push_back(std::move(buffer));
  }
  return sources;
}

void BM_BitmapMipChain(benchmark::State& state) {
  std::vector<BitmapPtr> bitmaps;
  for (auto& source : MakeSources())
    bitmaps.emplace_back(new Bitmap(source, Bitmap::kMipmapped));
  size_t next = 0;
  for (auto _ : state) {
    Bitmap& bitmap = *bitmaps[next];
    next = (next + 1) % bitmaps.size();
    bitmap.BuildMipLevels(true);
    benchmark::DoNotOptimize(bitmap.GetLevelBuffer(4)->pixels());
  }
  state.counters["bitmaps/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BitmapMipChain);

// Each level the rounded mean of 2 x 2 pixels of the one above.
void BoxHalve(const uint32_t* src, int side, uint32_t* dst) {
  const int half = side / 2;
  for (int y = 0; y < half; ++y) {
    const uint32_t* r0 = src + 2 * y * side;
    const uint32_t* r1 = r0 + side;
    for (int x = 0; x < half; ++x) {
      const uint32_t p[4] = {r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]};
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = 2;
        for (uint32_t v : p)
          sum += (v >> shift) & 0xFF;
        out |= (sum >> 2) << shift;
      }
      dst[y * half + x] = out;
    }
  }
}

void BM_PlainBoxFilterChain(benchmark::State& state) {
  const auto sources = MakeSources();
  std::vector<uint32_t> levels[4];
  for (int i = 0; i < 4; ++i)
    levels[i].resize(static_cast<size_t>(kSide >> (i + 1)) * (kSide >> (i + 1)));
  size_t next = 0;
  for (auto _ : state) {
    const uint32_t* src = sources[next]->pixels();
    next = (next + 1) % sources.size();
    int side = kSide;
    for (auto& level : levels) {
      BoxHalve(src, side, level.data());
      src = level.data();
      side /= 2;
    }
    benchmark::DoNotOptimize(levels[3].data());
  }
  state.counters["bitmaps/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainBoxFilterChain);

}  // namespace
