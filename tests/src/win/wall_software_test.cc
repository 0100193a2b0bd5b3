// The wall of the OpenGL wall test drawn by the back ends that draw on the
// processor, Direct3D over swr and the software rasteriser: 200 items at
// 800 x 500 against a golden of each, and within a small share of pixels
// of the OpenGL picture of the same wall.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9_testing.h"
#include "src/core/render/texture_limits.h"
#include "src/win/direct3d_probe.h"
#include "src/win/window_pixo.h"
#include "src/win/window_win_d3d.h"
#include "tests/support/gl_wall_scene.h"
#include "tests/support/golden_image.h"
#include "tests/support/software_window_scene.h"

namespace lumetra {
namespace {

TEST(WallOnSoftwareBackEnds, TwoHundredItemsMatchTheirGoldensAndTheOpenGLWall) {
  struct Case {
    const char* golden;
    std::function<WindowWin*(WindowController*)> make;
    // The software rasteriser reads power-of-two level buffers.
    bool power_of_two;
  } cases[] = {
      {"wall_d3d_200_items", [](WindowController* c) -> WindowWin* { return new WindowWinD3D(c); }, false},
      {"wall_pixo_200_items", [](WindowController* c) -> WindowWin* { return new WindowPixo(c); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    ovd3d9::ResetAdapter();
    ovtest::GlWallScene::OnApp([&] {
      // Probe state of earlier tests (stereo found) would choose exclusive
      // full screen for Direct3D.
      ReleaseCachedDirect3D();
      GetDirect3DProbe().stereo_available = false;
      SetPowerOfTwoTextures(c.power_of_two ? 1 : 0);
    });
    ovtest::GlWallScene::Options options;
    options.width = 800;
    options.height = 500;
    options.items = 200;
    options.image = ovtest::WallItemImage;
    options.make_window = c.make;
    auto scene = std::make_unique<ovtest::GlWallScene>(options);
    ASSERT_TRUE(scene->ok());
    ASSERT_TRUE(scene->Settle()) << "thumbnails did not arrive";
    const ovtest::RgbaImage frame = scene->Frame();
    ASSERT_EQ(frame.width, 800);
    ASSERT_EQ(frame.height, 500);
    EXPECT_TRUE(ovtest::MatchesGolden(c.golden, frame, 1));
    const std::optional<ovtest::RgbaImage> gl = ovtest::ReadPng(ovtest::GoldenPath("wall_gl_200_items"));
    ASSERT_TRUE(gl);
    const int differing = ovtest::CountDifferingPixels(frame, *gl, 24);
    EXPECT_LE(differing, 800 * 500 / 50) << differing << " pixels differ from the OpenGL wall";
    scene.reset();
    ovtest::GlWallScene::OnApp([] { SetPowerOfTwoTextures(0); });
  }
}

}  // namespace
}  // namespace lumetra
