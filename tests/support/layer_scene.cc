/*
 * Sets up a window over a root layer that tests fill through Add, with one trace shared by the
 * layers. The scene owns them all while the tree holds bare pointers, so teardown order matters.
 */
#include "tests/support/layer_scene.h"

#include "src/core/render/frame_clock.h"

namespace ovtest {

LayerScene::LayerScene() {
  profile.OpenSettings();
  lumetra::SetFrameClock(0);
  window = std::make_unique<RecordingWindow>(&controller);
  controller.focus_chain.window = window.get();
  window->bounds = lumetra::LmRect{0, 0, 200, 100};
  window->Resize(200, 100);
  // Root-local coordinates are plane coordinates.
  root.bounds = lumetra::LmRect{-2, -1, 0, 0};
  root.SetFrame(-2, -1, 4, 2);
  root.position_z = -1;
  window->SetRootLayer(&root);
  // Set-up events are dropped, so a test starts with an empty trace.
  trace.clear();
}

LayerScene::~LayerScene() {
  window->SetRootLayer(nullptr);
  // Children first, so none outlives the tree it hangs in.
  while (!layers.empty())
    layers.pop_back();
  window.reset();
}

TraceLayer* LayerScene::Add(const std::string& name, float x, float y, float size,
                            lumetra::Layer* parent) {
  // Only the unique_ptr moves when the vector grows, so returned pointers stay valid.
  layers.push_back(std::make_unique<TraceLayer>(name, &trace, x, y, size));
  (parent ? parent : &root)->AddChild(layers.back().get());
  return layers.back().get();
}

}  // namespace ovtest
