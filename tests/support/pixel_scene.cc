/*
 * Runs layers in a recording window fed with pixel input. The constructor links controller, window
 * and root and runs a first tick; the helpers convert pixels to plane points and call the window
 * directly, on the caller's thread. PixelSceneTest makes and destroys its scene on the application
 * thread, so its tests have to make their calls there too.
 */
#include "tests/support/pixel_scene.h"

#include "src/core/toolkit/uiparts/ui_parts.h"
#include "tests/support/app_thread.h"

namespace ovtest {

PixelScene::PixelScene(int width, int height) {
  profile.OpenSettings();
  window = std::make_unique<RecordingWindow>(&controller);
  controller.window = window.get();
  controller.focus_chain.window = window.get();
  window->bounds = lumetra::LmRect{0, 0, static_cast<float>(width), static_cast<float>(height)};
  window->Resize(static_cast<float>(width), static_cast<float>(height));
  root = std::make_unique<PixelRoot>(&controller);
  root->SetBounds(lumetra::LmRect{0, 0, static_cast<float>(width), static_cast<float>(height)});
  window->SetRootLayer(root.get());
  Tick();
}

PixelScene::~PixelScene() {
  // Links are cut before their targets go: the window drops the root, then the focus chain drops
  // the window.
  window->SetRootLayer(nullptr);
  root.reset();
  controller.focus_chain.window = nullptr;
  window.reset();
}

namespace {

// Plane units of a window pixel.
void ToPlane(const lumetra::Window& w, float x, float y, float* px, float* py) {
  *px = x / w.pixels_per_unit - w.aspect;
  *py = y / w.pixels_per_unit - 1;
}

}  // namespace

void PixelScene::Press(float x, float y, int click_count, int modifiers) {
  float px, py;
  ToPlane(*window, x, y, &px, &py);
  window->HandleMouseButton({}, true, 0, click_count, modifiers, px, py);
}

void PixelScene::Move(float x, float y) {
  float px, py;
  ToPlane(*window, x, y, &px, &py);
  window->HandleMouseMove({}, 0, px, py);
}

void PixelScene::Release(float x, float y) {
  float px, py;
  ToPlane(*window, x, y, &px, &py);
  window->HandleMouseButton({}, false, 0, 1, 0, px, py);
}

void PixelScene::Click(float x, float y, int click_count, int modifiers) {
  Press(x, y, click_count, modifiers);
  Release(x, y);
}

void PixelScene::Wheel(float x, float y, float dy) {
  // The wheel call carries no position, so the pointer is moved there first.
  Move(x, y);
  window->HandleScrollWheel({}, 0, 0, dy);
}

void PixelScene::Key(uint16_t key, int modifiers) {
  window->HandleKey({}, key, true, modifiers);
  window->HandleKey({}, key, false, modifiers);
}

// Sends one UTF-16 unit per call, so a surrogate pair arrives as two.
void PixelScene::Type(const std::u16string& text) {
  for (char16_t c : text)
    window->HandleChar({}, c);
}

void PixelScene::Tick(double seconds) {
  clock.AdvanceSeconds(seconds);
  window->Tick();
}

void PixelScene::Settle(int max_ticks) {
  for (int i = 0; i < max_ticks; ++i) {
    // Cleared before each tick, so a set flag afterwards means this tick asked for another frame.
    // The default limit covers 2000 x 16 ms, or 32 seconds of manual time; reaching it is not
    // reported.
    window->redraw_needed = false;
    Tick();
    if (!window->redraw_needed)
      return;
  }
}

void PixelScene::Paint() {
  window->ClearCalls();
  window->Paint();
}

void PixelSceneTest::SetUp() {
  RunOnAppThread([&] {
    lumetra::UIParts::Instance().ResetPath();
    EXPECT_TRUE(lumetra::UIParts::Instance().Load());
    s.emplace();
  });
}

void PixelSceneTest::TearDown() {
  // The flush runs tasks left by the scene's destruction before TearDown returns.
  RunOnAppThreadAndFlush([&] { s.reset(); });
}

}  // namespace ovtest
