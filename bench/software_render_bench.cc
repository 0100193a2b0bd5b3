// The wall drawn on the processor at 1280 x 720 under Xvfb, by the
// software rasteriser (WindowPixo, libpixomatic.so) and by the Direct3D
// back end over the same rasteriser: 60 painted frames with 200 items at
// rest, as 50th/95th percentiles of the frame time, next to two floors
// measured in the same run: the back end's own clear and present, and a
// bare swr clear of a window-sized surface copied into the window.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/swr/rasterizer.h"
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

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 60;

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

void BM_SoftwareWall(benchmark::State& state) {
  const bool direct3d = state.range(0) != 0;
  ovtest::GlWallScene::OnApp([&] {
    ReleaseCachedDirect3D();
    GetDirect3DProbe().stereo_available = false;
    SetPowerOfTwoTextures(direct3d ? 0 : 1);
  });
  ovtest::GlWallScene::Options options;
  options.width = kWidth;
  options.height = kHeight;
  options.items = 200;
  options.image = ovtest::WallItemImage;
  options.make_window = [direct3d](WindowController* c) -> WindowWin* {
    if (direct3d)
      return new WindowWinD3D(c);
    return new WindowPixo(c);
  };
  ovtest::GlWallScene scene(options);
  if (!scene.ok() || !scene.Settle()) {
    state.SkipWithError("no software window or no thumbnails");
    return;
  }
  WindowWin* window = scene.window();
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  swr::Rasterizer bare;
  bare.SetTarget(swr::Surface{pixels.data(), kWidth, kHeight, kWidth});
  std::vector<double> frames, own_floor, swr_floor;
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i)
      frames.push_back(Timed([&] { window->Paint(); }));
    for (int i = 0; i < kFrames; ++i) {
      own_floor.push_back(Timed([&] {
        if (window->BeginFrame()) {
          window->Clear(0, 0, 0, 1);
          window->Present();
        }
      }));
    }
    for (int i = 0; i < kFrames; ++i) {
      swr_floor.push_back(Timed([&] {
        bare.Clear(0xFF000000, swr::RenderState{});
        HDC dc = GetDC(window->native_window);
        ovp::DrawPixelsToDC(dc, 0, 0, kWidth, kHeight, pixels.data());
        ReleaseDC(window->native_window, dc);
      }));
    }
  }
  ovtest::GlWallScene::OnApp([] { SetPowerOfTwoTextures(0); });
  const Percentiles f = Of(frames), o = Of(own_floor), s = Of(swr_floor);
  state.counters["p50_ms"] = f.p50;
  state.counters["p95_ms"] = f.p95;
  state.counters["floor_p50_ms"] = o.p50;
  state.counters["swr_floor_p50_ms"] = s.p50;
  std::printf("%-9s wall 200 items %dx%d: p50 %7.2f  p95 %7.2f ms | own clear+present p50 %6.2f ms | "
              "bare swr clear+present p50 %6.2f  p95 %6.2f ms\n",
              direct3d ? "Direct3D" : "software", kWidth, kHeight, f.p50, f.p95, o.p50, s.p50, s.p95);
  std::fflush(stdout);
}
BENCHMARK(BM_SoftwareWall)->ArgNames({"direct3d"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
