#pragma once

// The fixture of the Direct3D back end's tests: a WindowWinD3D over the
// software rasteriser on the headless window back end, with the stand-in's
// adapter and the probe's stereo state reset around each test.

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9_testing.h"
#include "src/core/render/bitmap.h"
#include "src/win/window_win_d3d.h"
#include "tests/support/golden_image.h"
#include "tests/support/software_window_scene.h"

namespace ovtest {

class D3DWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Open(int width = 160, int height = 96);
  RgbaImage Draw(const std::function<void(lumetra::WindowWinD3D&)>& draw);
  void OnApp(const std::function<void()>& fn) { scene->OnApp(fn); }
  lumetra::BitmapPtr Keep(lumetra::BitmapPtr bitmap);
  ovd3d9::DeviceCounts Counts();

  std::unique_ptr<SoftwareWindowScene> scene;
  lumetra::WindowWinD3D* d3d = nullptr;
  std::vector<lumetra::BitmapPtr> bitmaps;
};

}  // namespace ovtest
