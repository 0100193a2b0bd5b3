// The wall drawn on the processor at 1280 x 720 under Xvfb, by the
// software rasteriser (WindowPixo, libpixomatic.so), by the Direct3D back
// end over the same rasteriser and by the OpenGL back end on Mesa's
// llvmpipe with as many threads as the rasteriser's pool: painted frames
// with 200 items at rest, the back ends in turn for three rounds, as
// 50th/95th percentiles of the frame time, each software p50 as a ratio to
// the OpenGL one, next to two floors measured in the same run: the back
// end's own clear and present, and a bare swr clear of a window-sized
// surface copied into the window. Beside each, the processor time the
// process spent per painted frame, over all its threads: on a machine busier
// than its processors the frame times tend to the ratio of these.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/swr/rasterizer.h"
#include "platform/swr/worker_pool.h"
#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "src/core/render/texture_limits.h"
#include "src/win/direct3d_probe.h"
#include "src/win/window_pixo.h"
#include "src/win/window_win_d3d.h"
#include "tests/support/gl_wall_scene.h"
#include "tests/support/image_files.h"

namespace {

using namespace lumetra;

// Mesa's rasteriser gets as many threads as the software rasteriser's pool;
// it reads the count when it makes its first screen.
const int kThreads = swr::WorkerPool::Shared().size();
[[maybe_unused]] const bool kThreadsSet = setenv("LP_NUM_THREADS", std::to_string(kThreads).c_str(), 1) == 0;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 30;
constexpr int kRounds = 3;

struct Percentiles {
  double p50 = 0, p95 = 0;
};

Percentiles Of(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
  return {at(0.50), at(0.95)};
}

double Milliseconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <typename F>
double Timed(F f) {
  double ms = 0;
  ovtest::GlWallScene::OnApp([&] {
    const auto start = std::chrono::steady_clock::now();
    f();
    ms = Milliseconds(start);
  });
  return ms;
}

enum Backend { kSoftware, kDirect3D, kOpenGL, kBackends };
constexpr const char* kBackendNames[kBackends] = {"software", "Direct3D", "OpenGL"};

struct Frames {
  std::vector<double> frames, own_floor, swr_floor;
  // Processor time of the whole process over the painted frames.
  double cpu_ms = 0;
};

double ProcessCpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One scene of |backend|: kFrames painted frames, then each floor as often.
bool MeasureScene(Backend backend, Frames* out) {
  const bool direct3d = backend == kDirect3D;
  ovtest::GlWallScene::OnApp([&] {
    ReleaseCachedDirect3D();
    GetDirect3DProbe().stereo_available = false;
    SetPowerOfTwoTextures(backend == kSoftware ? 1 : 0);
  });
  ovtest::GlWallScene::Options options;
  options.width = kWidth;
  options.height = kHeight;
  options.items = 200;
  options.image = ovtest::WallItemImage;
  if (backend != kOpenGL) {
    options.make_window = [direct3d](WindowController* c) -> WindowWin* {
      if (direct3d)
        return new WindowWinD3D(c);
      return new WindowPixo(c);
    };
  }
  bool ok = false;
  {
    ovtest::GlWallScene scene(options);
    if (scene.ok() && scene.Settle()) {
      ok = true;
      WindowWin* window = scene.window();
      std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
      swr::Rasterizer bare;
      bare.SetTarget(swr::Surface{pixels.data(), kWidth, kHeight, kWidth});
      const double cpu = ProcessCpuMilliseconds();
      for (int i = 0; i < kFrames; ++i)
        out->frames.push_back(Timed([&] { window->Paint(); }));
      out->cpu_ms += ProcessCpuMilliseconds() - cpu;
      for (int i = 0; i < kFrames; ++i) {
        out->own_floor.push_back(Timed([&] {
          if (window->BeginFrame()) {
            window->Clear(0, 0, 0, 1);
            window->Present();
          }
        }));
      }
      for (int i = 0; i < kFrames; ++i) {
        out->swr_floor.push_back(Timed([&] {
          bare.Clear(0xFF000000, swr::RenderState{});
          HDC dc = GetDC(window->native_window);
          ovp::DrawPixelsToDC(dc, 0, 0, kWidth, kHeight, pixels.data());
          ReleaseDC(window->native_window, dc);
        }));
      }
    }
  }
  ovtest::GlWallScene::OnApp([] { SetPowerOfTwoTextures(0); });
  return ok;
}

void BM_SoftwareWall(benchmark::State& state) {
  Frames measured[kBackends];
  for (auto _ : state) {
    // The back ends take turns, so that a busy spell of the machine falls
    // on all of them alike.
    for (int round = 0; round < kRounds; ++round) {
      for (int b = 0; b < kBackends; ++b) {
        if (!MeasureScene(static_cast<Backend>(b), &measured[b])) {
          state.SkipWithError("no window or no thumbnails");
          return;
        }
      }
    }
  }
  const double gl = Of(measured[kOpenGL].frames).p50;
  auto cpu_per_frame = [&](int b) {
    return measured[b].cpu_ms / static_cast<double>(std::max<size_t>(measured[b].frames.size(), 1));
  };
  for (int b = 0; b < kBackends; ++b) {
    const Percentiles f = Of(measured[b].frames), o = Of(measured[b].own_floor), s = Of(measured[b].swr_floor);
    const std::string name = kBackendNames[b];
    state.counters[name + "_p50_ms"] = f.p50;
    state.counters[name + "_p95_ms"] = f.p95;
    state.counters[name + "_cpu_ms"] = cpu_per_frame(b);
    std::printf("%-9s wall 200 items %dx%d, %d threads: p50 %7.2f  p95 %7.2f ms | own clear+present p50 %6.2f ms | "
                "bare swr clear+present p50 %6.2f ms",
                kBackendNames[b], kWidth, kHeight, kThreads, f.p50, f.p95, o.p50, s.p50);
    std::printf(" | processor %6.2f ms a frame", cpu_per_frame(b));
    if (b != kOpenGL)
      std::printf(" (%.2fx) | %.2fx the OpenGL p50 (goal <= 2)", cpu_per_frame(b) / cpu_per_frame(kOpenGL), f.p50 / gl);
    std::printf("\n");
  }
  std::fflush(stdout);
}
BENCHMARK(BM_SoftwareWall)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
