// The frame loop over a tree of 10,000 drawn layers on the recording window:
// the tick (update pass, layout pass, hover hit test), the paint (draw pass),
// and both as one frame. Each iteration is one frame; times are per frame.

#include <benchmark/benchmark.h>

#include <memory>

#include "src/core/render/window.h"
#include "src/core/ui/layer_2d.h"
#include "tests/support/manual_clock.h"
#include "tests/support/recording_window.h"

namespace {

constexpr int kRows = 100;
constexpr int kPerRow = 100;  // kRows * kPerRow = 10,000 leaves

class CellLayer : public lumetra::Layer2D {
 public:
  void update(lumetra::Window* window) override {
    if (++frames % 97 == 0)
      window->redraw_needed = true;
  }
  void draw(lumetra::Window* window) override {
    window->SetColor(0.2f, 0.4f, 0.6f, 1);
    window->DrawSolidQuad(lumetra::Quad::FromRect(bounds));
  }
  int frames = 0;
};

struct Scene {
  Scene() {
    window.Resize(1600, 1000);
    root.bounds = lumetra::LmRect{-1.6f, -1, 0, 0};
    root.SetFrame(-1.6f, -1, 3.2f, 2);
    root.position_z = -1;
    const float w = 3.2f / kPerRow, h = 2.0f / kRows;
    for (int r = 0; r < kRows; ++r) {
      rows[r].SetFrame(0, r * h, 3.2f, h);
      root.AddChild(&rows[r]);
      for (int c = 0; c < kPerRow; ++c) {
        CellLayer& cell = cells[r * kPerRow + c];
        cell.SetFrame(c * w, 0, w * 0.9f, h * 0.9f);
        cell.opacity = (c % 10 == 0) ? 0.5f : 1.0f;
        rows[r].AddChild(&cell);
      }
    }
    window.SetRootLayer(&root);
    // The pointer rests between two cells, so the hover test visits them all.
    window.HandleMouseMove({}, 0, 1.59f, 0.99f);
  }
  ~Scene() { window.SetRootLayer(nullptr); }

  void Tick() {
    clock.AdvanceMillis(1);
    window.Tick();
  }
  void Paint() {
    window.ClearCalls();
    window.Paint();
  }

  ovtest::ManualClock clock;
  ovtest::RecordingWindow window;
  lumetra::Layer2D root;
  // Layers cannot be moved, so the tree lives in fixed arrays.
  std::unique_ptr<lumetra::Layer2D[]> rows{new lumetra::Layer2D[kRows]};
  std::unique_ptr<CellLayer[]> cells{new CellLayer[kRows * kPerRow]};
};

void BM_UpdatePass(benchmark::State& state) {
  Scene scene;
  for (auto _ : state)
    scene.Tick();
  state.counters["layers"] = static_cast<double>(kRows * kPerRow);
}
BENCHMARK(BM_UpdatePass)->Unit(benchmark::kMicrosecond);

void BM_DrawPass(benchmark::State& state) {
  Scene scene;
  scene.Tick();
  for (auto _ : state)
    scene.Paint();
  state.counters["primitives"] = static_cast<double>(scene.window.Draws().size());
}
BENCHMARK(BM_DrawPass)->Unit(benchmark::kMicrosecond);

void BM_Frame(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.Tick();
    scene.Paint();
  }
  state.counters["layers"] = static_cast<double>(kRows * kPerRow);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace
