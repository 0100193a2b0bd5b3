// The frame loop over a tree of 10,000 drawn layers on the recording window:
// the tick (update pass, layout pass, hover hit test), the paint (draw pass),
// and both as one frame. Each iteration is one frame; times are per frame.
//
// Each pass is printed next to its floor, measured in the same run: the
// same layer updates and the same window calls (colours, matrices, quads)
// made from a flat list with every layer's opacity and matrix worked out
// beforehand. The floor is what any tree pays on this window; the pass
// minus its floor is what walking the tree costs.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "src/core/render/window.h"
#include "src/core/toolkit/layer_2d.h"
#include "tests/support/manual_clock.h"
#include "tests/support/recording_window.h"

namespace {

using Op = ovtest::RecordingWindow::Op;

constexpr int kRows = 100;
constexpr int kPerRow = 100;  // kRows * kPerRow = 10,000 leaves
constexpr int kLayers = 1 + kRows + kRows * kPerRow;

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
    // The pointer rests on the middle cell; the hover test, last child
    // first, visits every cell of the rows below it before it gets there.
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

// One drawn layer of the floor: its accumulated opacity and matrix, and the
// quad it draws (cells only).
struct FlatLayer {
  lumetra::Matrix4 model;
  float opacity = 1;
  lumetra::Layer* layer = nullptr;
  lumetra::Quad quad;
};

// The scene's layers in draw order, with what the draw pass works out for
// each, taken from the tree itself.
std::vector<FlatLayer> Flatten(Scene& scene) {
  std::vector<FlatLayer> flat;
  flat.reserve(kLayers);
  auto add = [&](lumetra::Layer* layer, float opacity, CellLayer* cell) {
    FlatLayer& f = flat.emplace_back();
    f.model = layer->GetAccumulatedTransform(lumetra::kIdentityMatrix);
    f.opacity = opacity;
    f.layer = layer;
    if (cell)
      f.quad = lumetra::Quad::FromRect(cell->bounds);
  };
  add(&scene.root, scene.root.opacity, nullptr);
  for (int r = 0; r < kRows; ++r) {
    const float row_opacity = scene.root.opacity * scene.rows[r].opacity;
    add(&scene.rows[r], row_opacity, nullptr);
    for (int c = 0; c < kPerRow; ++c) {
      CellLayer& cell = scene.cells[r * kPerRow + c];
      add(&cell, row_opacity * cell.opacity, &cell);
    }
  }
  return flat;
}

// The tick's floor: every layer's update once, from the flat list. Finding
// the hovered layer is the tree's own work and has no part in it.
void UpdateFloor(Scene& scene, const std::vector<FlatLayer>& flat) {
  scene.clock.AdvanceMillis(1);
  for (const FlatLayer& f : flat)
    f.layer->update(&scene.window);
}

// The draw pass's floor: the same window calls in the same order, the
// matrices pushed and popped as the tree nests them.
void DrawFloor(Scene& scene, const std::vector<FlatLayer>& flat) {
  ovtest::RecordingWindow& w = scene.window;
  auto enter = [&w](const FlatLayer& f) {
    w.opacity = f.opacity;
    w.SetAlpha(1);
    w.PushMatrix(f.model);
  };
  w.ClearCalls();
  w.BeginFrame();
  auto it = flat.begin();
  enter(*it++);  // the root
  for (int r = 0; r < kRows; ++r) {
    enter(*it++);
    for (int c = 0; c < kPerRow; ++c) {
      const FlatLayer& f = *it++;
      enter(f);
      w.SetColor(0.2f, 0.4f, 0.6f, 1);
      w.DrawSolidQuad(f.quad);
      w.PopMatrix();
    }
    w.PopMatrix();
  }
  w.PopMatrix();
  w.opacity = 1;
  w.Present();
}

void BM_UpdatePass(benchmark::State& state) {
  Scene scene;
  for (auto _ : state)
    scene.Tick();
  state.counters["layers"] = kLayers;
}
BENCHMARK(BM_UpdatePass)->Unit(benchmark::kMicrosecond);

void BM_UpdateFloor(benchmark::State& state) {
  Scene scene;
  const std::vector<FlatLayer> flat = Flatten(scene);
  for (auto _ : state)
    UpdateFloor(scene, flat);
  state.counters["layers"] = static_cast<double>(flat.size());
}
BENCHMARK(BM_UpdateFloor)->Unit(benchmark::kMicrosecond);

void BM_DrawPass(benchmark::State& state) {
  Scene scene;
  scene.Tick();
  for (auto _ : state)
    scene.Paint();
  state.counters["calls"] = static_cast<double>(scene.window.calls.size());
  state.counters["primitives"] = static_cast<double>(scene.window.Draws().size());
}
BENCHMARK(BM_DrawPass)->Unit(benchmark::kMicrosecond);

// True when the floor records what the draw pass records: the same calls
// with the same colours and matrices.
bool FloorMatchesPass(Scene& scene, const std::vector<FlatLayer>& flat) {
  // The second paint starts from the state a frame leaves, as the floor does.
  scene.Paint();
  scene.Paint();
  const std::vector<ovtest::RecordingWindow::Call> pass = scene.window.calls;
  DrawFloor(scene, flat);
  const std::vector<ovtest::RecordingWindow::Call>& floor = scene.window.calls;
  if (pass.size() != floor.size())
    return false;
  for (size_t i = 0; i < pass.size(); ++i) {
    if (pass[i].op != floor[i].op || !(pass[i].color == floor[i].color) ||
        !(pass[i].model == floor[i].model) || !(pass[i].world == floor[i].world))
      return false;
  }
  return true;
}

void BM_DrawFloor(benchmark::State& state) {
  Scene scene;
  scene.Tick();
  const std::vector<FlatLayer> flat = Flatten(scene);
  if (!FloorMatchesPass(scene, flat)) {
    state.SkipWithError("the floor's calls differ from the draw pass's");
    return;
  }
  for (auto _ : state)
    DrawFloor(scene, flat);
  state.counters["calls"] = static_cast<double>(scene.window.calls.size());
  state.counters["primitives"] = static_cast<double>(scene.window.Draws().size());
}
BENCHMARK(BM_DrawFloor)->Unit(benchmark::kMicrosecond);

// With moving:1 the whole tree slides sideways on every tick, as the wall
// does while it scrolls, so every layer's matrix is new on every tick.
void BM_Frame(benchmark::State& state) {
  Scene scene;
  const bool moving = state.range(0) != 0;
  int frame = 0;
  for (auto _ : state) {
    if (moving)
      scene.root.position_x = (++frame & 1) ? -1.6f : -1.599f;
    scene.Tick();
    scene.Paint();
  }
  state.counters["layers"] = kLayers;
}
BENCHMARK(BM_Frame)->ArgName("moving")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FrameFloor(benchmark::State& state) {
  Scene scene;
  const std::vector<FlatLayer> flat = Flatten(scene);
  for (auto _ : state) {
    UpdateFloor(scene, flat);
    DrawFloor(scene, flat);
  }
  state.counters["layers"] = static_cast<double>(flat.size());
}
BENCHMARK(BM_FrameFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
