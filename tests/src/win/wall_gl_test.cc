// The wall as a person sees it: 200 items whose thumbnails come from the
// loopback server, drawn in 3D by the OpenGL back end on an Xvfb window
// under llvmpipe, compared with a golden; and with effects "all" the lit
// floor behind the cells and the motion blur that runs only while the
// wall is dragged fast.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "src/core/render/shader_effect.h"
#include "src/core/views/wall_layer.h"
#include "src/win/window_win_gl.h"
#include "tests/support/gl_wall_scene.h"
#include "tests/support/golden_image.h"
#include "tests/support/image_files.h"

namespace lumetra {
namespace {

using ovtest::RgbaImage;

constexpr int kWidth = 800;
constexpr int kHeight = 500;
constexpr int kItems = 200;

class WallOnGL : public ::testing::Test {
 protected:
  void Open(const std::u16string& effects) {
    ovtest::GlWallScene::Options options;
    options.width = kWidth;
    options.height = kHeight;
    options.items = kItems;
    options.effects = effects;
    options.image = ovtest::WallItemImage;
    scene = std::make_unique<ovtest::GlWallScene>(options);
    ASSERT_TRUE(scene->ok()) << "no OpenGL window";
    gl = scene->gl();
    ASSERT_TRUE(scene->Settle()) << "thumbnails did not arrive";
  }
  void TearDown() override { scene.reset(); }

  static void OnApp(const std::function<void()>& fn) { ovtest::GlWallScene::OnApp(fn); }
  WallLayer& wall() { return scene->wall(); }
  void Tick(double seconds) { scene->Tick(seconds); }
  RgbaImage Frame() { return scene->Frame(); }
  // The frame as |prepare| leaves the wall, drawn on the application thread.
  RgbaImage FrameAfter(const std::function<void()>& prepare) {
    OnApp(prepare);
    return Frame();
  }

  std::unique_ptr<ovtest::GlWallScene> scene;
  WindowWinGL* gl = nullptr;
};

// The mean brightness of a window row band, 0 to 255.
float Brightness(const RgbaImage& image, int y0, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y) {
    for (int xx = 0; xx < image.width; ++xx) {
      const uint8_t* p = image.At(xx, y);
      sum += (p[0] + p[1] + p[2]) / 3.0;
    }
  }
  return static_cast<float>(sum / ((y1 - y0) * image.width));
}

int DifferingPixels(const RgbaImage& a, const RgbaImage& b) {
  int n = 0;
  for (size_t i = 0; i < a.pixels.size(); i += 4) {
    n += std::abs(a.pixels[i] - b.pixels[i]) + std::abs(a.pixels[i + 1] - b.pixels[i + 1]) +
             std::abs(a.pixels[i + 2] - b.pixels[i + 2]) >
         24;
  }
  return n;
}

TEST_F(WallOnGL, TwoHundredItemsMatchTheirGolden) {
  Open(u"auto");
  const RgbaImage frame = Frame();
  ASSERT_EQ(frame.width, kWidth);
  OnApp([&] {
    EXPECT_EQ(wall().backgroundEffect, nullptr) << "no lit floor below effects \"all\"";
    EXPECT_EQ(wall().motionBuffer, nullptr);
  });
  EXPECT_TRUE(ovtest::MatchesGolden("wall_gl_200_items", frame));
}

TEST_F(WallOnGL, WithAllEffectsTheFloorIsLitAndFastDragsBlur) {
  Open(u"all");
  const RgbaImage lit = Frame();
  OnApp([&] {
    ASSERT_TRUE(wall().backgroundEffect);
    ASSERT_TRUE(wall().motionBuffer) << "llvmpipe has framebuffer objects";
    ASSERT_TRUE(wall().motionBlurEffect);
  });
  EXPECT_TRUE(ovtest::MatchesGolden("wall_gl_200_items_lit", lit));
  // The floor is drawn behind the cells: the frame is lighter than the same
  // frame without it.
  std::unique_ptr<ShaderEffect> floor;
  const RgbaImage plain = FrameAfter([&] { floor = std::move(wall().backgroundEffect); });
  OnApp([&] { wall().backgroundEffect = std::move(floor); });
  EXPECT_GT(Brightness(lit, 0, kHeight) - Brightness(plain, 0, kHeight), 1.0f);
  EXPECT_GT(DifferingPixels(lit, plain), kWidth * kHeight / 20);

  // At rest nothing blurs.
  OnApp([&] { EXPECT_LE(wall().wallSpeed, 0.05f); });

  // A fast drag: press on the background, pull 200 pixels left and hold.
  float y = 0, x0 = 0;
  OnApp([&] {
    const float pitch = wall().cellWidth + WallLayer::kCellGap;
    const float gap = std::round(wall().scrollX / pitch) * pitch - WallLayer::kCellGap / 2;
    const PlanePoint p = wall().ConvertToWindow(gap, wall().cellHeight + WallLayer::kCellGap / 2);
    x0 = p.x;
    y = p.y;
    gl->HandleMouseButton(NativeEvent{}, true, 0, 1, 0, x0, y);
    ASSERT_EQ(gl->captured_layer, &wall());
    gl->HandleMouseMove(NativeEvent{}, 0, x0 - 200 / gl->pixels_per_unit, y);
  });
  for (int i = 0; i < 4; ++i)
    Tick(0.1);
  float held = 0;
  OnApp([&] {
    EXPECT_GT(wall().wallSpeed, 0.05f) << "dragged fast enough to blur";
    // The blend has risen over the frames drawn; held fully on, the picture
    // depends on the camera alone.
    held = wall().dragBlend;
  });
  const RgbaImage blurred = FrameAfter([&] { wall().dragBlend = 1; });
  // The same camera drawn without the blur.
  const RgbaImage sharp = FrameAfter([&] {
    gl->buttons_down[0] = false;
    wall().dragBlend = 0;
  });
  OnApp([&] {
    EXPECT_LE(wall().wallSpeed, 0.05f);
    wall().dragBlend = held;
    gl->buttons_down[0] = true;
  });
  EXPECT_GT(DifferingPixels(blurred, sharp), 500) << "the blur smears the cells";
  EXPECT_TRUE(ovtest::MatchesGolden("wall_gl_200_items_blurred", blurred));

  // Let go and come to rest: sharp again.
  OnApp([&] { gl->HandleMouseButton(NativeEvent{}, false, 0, 1, 0, x0 - 200 / gl->pixels_per_unit, y); });
  for (int i = 0; i < 10; ++i)
    Tick(1);
  OnApp([&] { EXPECT_LE(wall().wallSpeed, 0.05f); });
}

}  // namespace
}  // namespace lumetra
