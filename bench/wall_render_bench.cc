// The wall drawn by the OpenGL back end at 1920 x 1080 on llvmpipe (8
// rasteriser threads) under Xvfb: 300 frames at rest and 300 while the wall
// scrolls, with 200 and with 10,000 items whose thumbnails come over
// loopback HTTP. Each frame is the frame loop's tick and, when the tick asks
// for one, the paint (draw on demand, as the native window does); printed
// as 50th/95th/99th percentiles of the frame time, with the frames actually
// drawn and the processor time a frame cost all of the process's threads
// (a figure a busy machine moves less), next to the bare floor of the same
// window in the same run: a clear and a swap. The last case scrolls with effects "all": the lit floor
// and, were the wall dragged, the motion blur.

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/core/views/wall_layer.h"
#include "src/win/window_win_gl.h"
#include "tests/support/gl_wall_scene.h"
#include "tests/support/image_files.h"

namespace {

using namespace lumetra;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 300;
constexpr int kImages = 200;
constexpr double kFrameSeconds = 1.0 / 60;
// Wall units the scroll target moves per frame: a brisk wheel scroll.
constexpr float kScrollPerFrame = 40;

// Mesa reads the rasteriser thread count when it makes its first screen.
[[maybe_unused]] const bool kThreadsSet = setenv("LP_NUM_THREADS", "8", 1) == 0;

struct Percentiles {
  double p50 = 0, p95 = 0, p99 = 0;
};

Percentiles Of(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
  return {at(0.50), at(0.95), at(0.99)};
}

std::string Image(int i) {
  return ovtest::SolidPng(160, 120,
                          {static_cast<uint8_t>(40 + (i * 53) % 200), static_cast<uint8_t>(40 + (i * 97) % 200),
                           static_cast<uint8_t>(40 + (i * 31) % 200), 255});
}

// Processor time of every thread of the process (Mesa's included): the
// work a frame costs, whatever else the machine runs meanwhile.
double ProcessCpuMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double Milliseconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One frame as the native window runs it: the tick, and the paint only
// when the tick asks for one.
double Frame(ovtest::GlWallScene& scene, float scroll_by) {
  double ms = 0;
  ovtest::GlWallScene::OnApp([&] {
    scene.wall().targetScrollX += scroll_by;
    scene.clock().AdvanceSeconds(kFrameSeconds);
    const auto start = std::chrono::steady_clock::now();
    WindowWinGL* gl = scene.gl();
    gl->Tick();
    if (gl->redraw_needed)
      gl->Paint();
    ms = Milliseconds(start);
  });
  return ms;
}

// The bare floor: a clear and a swap of the same window.
double FloorFrame(ovtest::GlWallScene& scene) {
  double ms = 0;
  ovtest::GlWallScene::OnApp([&] {
    WindowWinGL* gl = scene.gl();
    const auto start = std::chrono::steady_clock::now();
    if (gl->BeginFrame()) {
      gl->Clear(0, 0, 0, 1);
      gl->Present();
    }
    ms = Milliseconds(start);
  });
  return ms;
}

void BM_WallRender(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const bool scrolling = state.range(1) != 0;
  const bool all_effects = state.range(2) != 0;
  ovtest::GlWallScene::Options options;
  options.width = kWidth;
  options.height = kHeight;
  options.items = items;
  options.effects = all_effects ? u"all" : u"auto";
  options.images = kImages;
  options.image = Image;
  ovtest::GlWallScene scene(options);
  if (!scene.ok()) {
    state.SkipWithError("no OpenGL window on Xvfb");
    return;
  }
  if (!scene.Settle()) {
    state.SkipWithError("thumbnails did not arrive");
    return;
  }
  std::vector<double> frames, floor;
  int drawn = 0;
  double cpu_ms = 0;
  for (auto _ : state) {
    const int before = scene.paints();
    const double cpu_before = ProcessCpuMilliseconds();
    for (int i = 0; i < kFrames; ++i)
      frames.push_back(Frame(scene, scrolling ? kScrollPerFrame : 0));
    cpu_ms = (ProcessCpuMilliseconds() - cpu_before) / kFrames;
    drawn = scene.paints() - before;
    for (int i = 0; i < kFrames; ++i)
      floor.push_back(FloorFrame(scene));
  }
  const Percentiles f = Of(frames), b = Of(floor);
  state.counters["p50_ms"] = f.p50;
  state.counters["p95_ms"] = f.p95;
  state.counters["p99_ms"] = f.p99;
  state.counters["frames_drawn"] = drawn;
  state.counters["cpu_ms_per_frame"] = cpu_ms;
  state.counters["floor_p50_ms"] = b.p50;
  state.counters["floor_p95_ms"] = b.p95;
  state.counters["floor_p99_ms"] = b.p99;
  std::printf("wall %5d items %-9s%s p50 %6.2f  p95 %6.2f  p99 %6.2f ms, %3d of %d frames drawn, "
              "%5.1f ms of processor time a frame | floor (clear+swap) p50 %5.2f  p95 %5.2f  p99 %5.2f ms\n",
              items, scrolling ? "scrolling" : "at rest", all_effects ? " (effects all)" : "", f.p50, f.p95, f.p99, drawn,
              kFrames, cpu_ms, b.p50, b.p95, b.p99);
  std::fflush(stdout);
}
BENCHMARK(BM_WallRender)
    ->ArgNames({"items", "scrolling", "effects_all"})
    ->Args({200, 0, 0})
    ->Args({200, 1, 0})
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 0})
    ->Args({10000, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
