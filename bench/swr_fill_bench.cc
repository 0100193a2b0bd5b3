// The software rasteriser alone on a frame shaped like the wall's: a
// 1280 x 720 target cleared, then eight thumbnails of 310 x 233, each drawn
// as its frame (nine blended quads, one draw) and its picture (one blended
// bilinear quad), as the median frame on the shared pool and on one thread,
// next to the bare floor of writing and reading the same pixels once.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/swr/rasterizer.h"
#include "platform/swr/worker_pool.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kTextureWidth = 128;
constexpr int kTextureHeight = 96;

// Holds pointers into itself: the target points at the pixels, the texture at the texels and both
// states at the texture. A copied or moved Scene would keep the old object's addresses, so it has
// to stay where it was built.
struct Scene {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight);
  std::vector<uint32_t> texels = std::vector<uint32_t>(static_cast<size_t>(kTextureWidth) * kTextureHeight);
  swr::Rasterizer rasterizer;
  swr::RenderState frame, picture;

  Scene() {
    for (int y = 0; y < kTextureHeight; ++y) {
      for (int x = 0; x < kTextureWidth; ++x) {
        // Every fifth diagonal is half transparent, and the colours are premultiplied by alpha. At
        // x = 10, y = 0 alpha is 0x80 and red 20 * 128 / 255 = 10, giving the texel 0x800A0040.
        const uint32_t a = (x + y) % 5 == 0 ? 0x80 : 0xFF;
        const uint32_t r = static_cast<uint32_t>(x * 2) * a / 255, g = static_cast<uint32_t>(y * 2) * a / 255;
        texels[static_cast<size_t>(y) * kTextureWidth + x] = a << 24 | r << 16 | g << 8 | (a / 2);
      }
    }
    rasterizer.SetTarget(swr::Surface{pixels.data(), kWidth, kHeight, kWidth});
    for (swr::RenderState* s : {&frame, &picture}) {
      s->blend = true;
      // Blending for premultiplied colour: the source is added as it is, the target scaled by one
      // minus the source alpha.
      s->source = swr::Blend::kOne;
      s->destination = swr::Blend::kInvSrcAlpha;
      swr::Stage& stage = s->stages[0];
      stage.filter = swr::Filter::kLinear;
      stage.address = swr::Address::kClamp;
      stage.color_op = stage.alpha_op = swr::StageOp::kModulate;
      stage.color_args[1] = stage.alpha_args[1] = swr::StageArg::kTexture;
      stage.color_args[2] = stage.alpha_args[2] = swr::StageArg::kDiffuse;
    }
    picture.stages[0].texture = &texture;
    frame.stages[0].texture = &texture;
  }

  // Must stay declared after the texels, whose address its initialiser takes. It is ready when the
  // constructor body points the states at it.
  swr::Texture texture{texels.data(), kTextureWidth, kTextureHeight, kTextureWidth};

  // Turns target pixels into clip space, with y flipped: x = 356.5 becomes about -0.443 and y =
  // 77.5 about 0.785. All colour channels get alpha, so modulating scales a premultiplied texel
  // evenly.
  static swr::ClipVertex At(double x, double y, float u, float v, float alpha) {
    swr::ClipVertex c;
    c.position[0] = static_cast<float>(x / kWidth * 2 - 1);
    c.position[1] = static_cast<float>(1 - y / kHeight * 2);
    c.position[2] = 0.5f;
    for (float& k : c.color)
      k = alpha;
    c.uv[0][0] = u;
    c.uv[0][1] = v;
    return c;
  }

  // Two triangles with the same winding share the diagonal from a to c. They are only queued; the
  // caller flushes.
  void Quad(double x0, double y0, double x1, double y1, float alpha, const swr::RenderState& state) {
    const swr::ClipVertex a = At(x0, y0, 0, 0, alpha), b = At(x1, y0, 1, 0, alpha);
    const swr::ClipVertex c = At(x1, y1, 1, 1, alpha), d = At(x0, y1, 0, 1, alpha);
    rasterizer.QueueTriangle(a, b, c, state);
    rasterizer.QueueTriangle(a, c, d, state);
  }

  void Draw() {
    rasterizer.Clear(0xFF000000, swr::RenderState{});
    for (int item = 0; item < 8; ++item) {
      // Three items to a row. Some reach past the target: item 7 starts at 710.7, 632.1 and would
      // end at y = 865.1, below the 720 lines.
      const double x = 356.5 + (item % 3) * 354.2, y = 77.5 + (item / 3) * 277.3;
      constexpr double kEdge = 17, kWide = 310, kTall = 233;
      const double xs[4] = {x, x + kEdge, x + kWide - kEdge, x + kWide};
      const double ys[4] = {y, y + kEdge, y + kTall - kEdge, y + kTall};
      for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
          Quad(xs[col], ys[row], xs[col + 1], ys[row + 1], 0.4f, frame);
      }
      // Flushed apart from the picture, so that the nine quads form one draw and the picture
      // blends over them.
      rasterizer.Flush();
      Quad(x + 7, y + 6, x + kWide + 10, y + kTall + 6, 1.0f, picture);
      rasterizer.Flush();
    }
  }
};

double Milliseconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median of |frames| runs of |f|, in milliseconds.
template <typename F>
double Median(int frames, F f) {
  std::vector<double> ms;
  for (int i = 0; i < frames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    ms.push_back(Milliseconds(start));
  }
  std::sort(ms.begin(), ms.end());
  // With 60 runs this is index 30, the upper of the two middle values. At least one run is needed.
  return ms[ms.size() / 2];
}

constexpr int kFrames = 60;

// The order of the three measurements matters: stopping the shared pool affects the whole process,
// so the pooled frames and the thread count are taken before it.
void BM_WallFrame(benchmark::State& state) {
  Scene scene;
  std::vector<uint32_t> copy(scene.pixels.size());
  double pooled = 0, floor = 0, one = 0;
  const int threads = swr::WorkerPool::Shared().size();
  for (auto _ : state) {
    pooled = Median(kFrames, [&] { scene.Draw(); });
    floor = Median(kFrames, [&] {
      std::fill(scene.pixels.begin(), scene.pixels.end(), 0xFF000000u);
      std::memcpy(copy.data(), scene.pixels.data(), copy.size() * 4);
      benchmark::DoNotOptimize(copy.data());
    });
    // Last: a stopped pool runs every draw on the caller.
    swr::WorkerPool::Shared().Stop();
    one = Median(kFrames, [&] { scene.Draw(); });
  }
  state.counters["pooled_ms"] = pooled;
  state.counters["one_thread_ms"] = one;
  state.counters["floor_ms"] = floor;
  std::printf("swr wall frame 1280x720: %d threads p50 %6.2f ms | one thread %6.2f ms (%.1fx) | "
              "bare write+read of the target %5.2f ms\n",
              threads, pooled, one, one / pooled, floor);
  std::fflush(stdout);
}
// One iteration only, as a second would find the pool stopped and time the pooled case on one
// thread.
BENCHMARK(BM_WallFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
