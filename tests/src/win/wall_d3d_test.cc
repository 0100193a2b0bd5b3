// The wall of the OpenGL wall test drawn by the Direct3D back end over the
// software rasteriser: 200 items at 800 x 500 against a golden of its own,
// and within a small share of pixels of the OpenGL picture of the same
// wall.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9_testing.h"
#include "src/win/direct3d_probe.h"
#include "src/win/window_win_d3d.h"
#include "tests/support/gl_wall_scene.h"
#include "tests/support/golden_image.h"
#include "tests/support/image_files.h"
#include "tests/support/software_window_scene.h"

namespace lumetra {
namespace {

// The items of the OpenGL wall test: hues around the wheel, lighter every
// other item, a lighter band across the top third.
ovtest::Rgba ItemColour(int i) {
  const float h = static_cast<float>((i * 47) % 360) / 60;
  const float light = i % 2 ? 1.0f : 0.7f;
  auto channel = [&](float offset) {
    const float k = std::fmod(offset + h, 6.0f);
    const float v = std::clamp(std::min(k, 4 - k), 0.0f, 1.0f);
    return static_cast<uint8_t>(std::lround((0.25f + 0.75f * v) * light * 255));
  };
  return {channel(5), channel(3), channel(1), 255};
}

std::string ItemImage(int i) {
  const ovtest::Rgba c = ItemColour(i);
  const ovtest::Rgba light{static_cast<uint8_t>(c.r / 2 + 127), static_cast<uint8_t>(c.g / 2 + 127),
                           static_cast<uint8_t>(c.b / 2 + 127), 255};
  return ovtest::EncodePng(128, 96, [&](int, int y) { return y < 32 ? light : c; });
}

TEST(WallOnD3D, TwoHundredItemsMatchTheirGoldenAndTheOpenGLWall) {
  ovd3d9::ResetAdapter();
  ovtest::GlWallScene::OnApp([] {
    ReleaseCachedDirect3D();
    GetDirect3DProbe().stereo_available = false;
  });
  ovtest::GlWallScene::Options options;
  options.width = 800;
  options.height = 500;
  options.items = 200;
  options.image = ItemImage;
  options.make_window = [](WindowController* controller) -> WindowWin* { return new WindowWinD3D(controller); };
  auto scene = std::make_unique<ovtest::GlWallScene>(options);
  ASSERT_TRUE(scene->ok());
  ovtest::GlWallScene::OnApp([&] {
    auto* d3d = dynamic_cast<WindowWinD3D*>(scene->window());
    ASSERT_TRUE(d3d && d3d->device);
  });
  ASSERT_TRUE(scene->Settle()) << "thumbnails did not arrive";
  const ovtest::RgbaImage frame = scene->Frame();
  ASSERT_EQ(frame.width, 800);
  ASSERT_EQ(frame.height, 500);
  EXPECT_TRUE(ovtest::MatchesGolden("wall_d3d_200_items", frame, 1));
  const std::optional<ovtest::RgbaImage> gl = ovtest::ReadPng(ovtest::GoldenPath("wall_gl_200_items"));
  ASSERT_TRUE(gl);
  const int differing = ovtest::CountDifferingPixels(frame, *gl, 24);
  EXPECT_LE(differing, 800 * 500 / 50) << differing << " pixels differ from the OpenGL wall";
  scene.reset();
}

}  // namespace
}  // namespace lumetra
