/*
 * Gives each test a Direct3D window drawn in software and puts the process-wide Direct3D state
 * back before and after it. Open must come before Draw, OnApp and Counts, which use the scene or
 * the window it makes.
 */
#include "tests/support/d3d_window_test.h"

#include "platform/nvapi/nvapi.h"
#include "src/core/app/url.h"
#include "src/win/direct3d9_runtime.h"
#include "src/win/direct3d_probe.h"
#include "tests/support/app_thread.h"

namespace ovtest {

void D3DWindowTest::SetUp() {
  ovd3d9::ResetAdapter();
  // Probe state of earlier tests (stereo found) would choose exclusive full
  // screen.
  RunOnAppThread([] {
    lumetra::ReleaseCachedDirect3D();
    lumetra::GetDirect3DProbe().stereo_available = false;
  });
}

void D3DWindowTest::TearDown() {
  // Bitmaps go first, on the application thread and while their window still exists; the cached
  // Direct3D objects are released only after the scene is gone.
  RunOnAppThread([&] { bitmaps.clear(); });
  scene.reset();
  RunOnAppThread([] {
    lumetra::SetResourcePathResolver(nullptr);
    ovp::SetStereoDriverForTesting(false);
    lumetra::ReleaseCachedDirect3D();
    lumetra::SetDirect3DRuntimeMaker(nullptr);
    lumetra::GetDirect3DProbe().stereo_available = false;
  });
  ovd3d9::ResetAdapter();
}

void D3DWindowTest::Open(int width, int height) {
  scene = std::make_unique<SoftwareWindowScene>(
      [](lumetra::WindowController* c) -> lumetra::WindowWin* { return new lumetra::WindowWinD3D(c); },
      ReadDirect3DFrameInto, width, height);
  // The cast holds because the factory above makes nothing but WindowWinD3D.
  OnApp([&] { d3d = static_cast<lumetra::WindowWinD3D*>(scene->window()); });
}

RgbaImage D3DWindowTest::Draw(const std::function<void(lumetra::WindowWinD3D&)>& draw) {
  return scene->Frame([&](lumetra::WindowWin& w) { draw(static_cast<lumetra::WindowWinD3D&>(w)); });
}

lumetra::BitmapPtr D3DWindowTest::Keep(lumetra::BitmapPtr bitmap) {
  // The extra reference keeps the bitmap alive until TearDown, even if the test drops its own.
  bitmaps.push_back(bitmap);
  return bitmap;
}

ovd3d9::DeviceCounts D3DWindowTest::Counts() {
  ovd3d9::DeviceCounts counts;
  OnApp([&] { counts = ovd3d9::GetDeviceCounts(d3d->device); });
  return counts;
}

}  // namespace ovtest
