// The wall as a person sees it: 200 items whose thumbnails come from the
// loopback server, drawn in 3D by the OpenGL back end on an Xvfb window
// under llvmpipe, compared with a golden; and with effects "all" the lit
// floor behind the cells and the motion blur that runs only while the
// wall is dragged fast.

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/x11_backend.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/effect_definition.h"
#include "src/core/render/shader_effect.h"
#include "src/core/ui/content_layer.h"
#include "src/core/ui/feed_controller.h"
#include "src/core/ui/main_layer.h"
#include "src/core/ui/ui_controller.h"
#include "src/core/ui/wall_layer.h"
#include "src/ie/thread_queue_ie.h"
#include "src/win/window_win_gl.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/gl_window_scene.h"
#include "tests/support/golden_image.h"
#include "tests/support/image_files.h"
#include "tests/support/manual_clock.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/x_server.h"

namespace lumetra {
namespace {

using ovtest::RgbaImage;

constexpr int kWidth = 800;
constexpr int kHeight = 500;
constexpr int kItems = 200;
constexpr double kFrame = 1.0 / 60;

// The last child of the main layer: reads the frame back once everything
// else is drawn, before it is presented.
class ReadBackLayer : public Layer {
 public:
  void draw(Window* window) override {
    if (capture)
      *capture = ovtest::GlWindowScene::ReadFramebuffer(static_cast<int>(window->bounds.width),
                                                        static_cast<int>(window->bounds.height));
  }
  RgbaImage* capture = nullptr;
};

// Item i's colour: hues around the wheel, lighter every other item, so
// neighbours differ.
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

class WallOnGL : public ::testing::Test {
 protected:
  void Open(const std::u16string& effects) {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(ovp::InstallX11Backend(x.display()));
    installed = true;
    for (int i = 0; i < kItems; ++i) {
      const int w = 128, h = 96;
      const ovtest::Rgba c = ItemColour(i);
      // A lighter band across the top third, so each thumbnail shows its
      // orientation.
      server.Route("/t/" + std::to_string(i) + ".png",
                   ovtest::TestHttpServer::Response::Text(
                       ovtest::EncodePng(w, h,
                                         [c](int, int y) {
                                           if (y >= 32)
                                             return c;
                                           return ovtest::Rgba{static_cast<uint8_t>(c.r / 2 + 127),
                                                               static_cast<uint8_t>(c.g / 2 + 127),
                                                               static_cast<uint8_t>(c.b / 2 + 127), 255};
                                         }),
                       "image/png"));
    }
    OnApp([&] {
      profile.OpenSettings();
      // What start-up does before any wall opens.
      EffectDefinition::RegisterBuiltins();
      SharedServiceMgr::Instance().localConfig->Set(kPrefGfxEffects, effects, PropertyGroup::kChangeUser);
      UIController::ResetFirstOpenForTesting();
      UIController::SetWindowMakerForTesting([this](const LmRect&, WindowController* controller,
                                                    std::shared_ptr<Screen>, int, HWND) -> Window* {
        auto* made = new WindowWinGL(controller);
        made->SetPlacement(nullptr, kPlacementPopup, nullptr, LmRect{0, 0, kWidth, kHeight});
        gl = made;
        return made;
      });
      ui.reset(UIController::Create());
      ASSERT_TRUE(ui->SetupUI(nullptr, LmRect()));
      readBack = std::make_unique<ReadBackLayer>();
      ui->GetMainLayer()->AddChild(readBack.get());
      feed = std::make_shared<ContentFeed>(0, u"http://127.0.0.1/feed.xml");
      feed->Initialize();
      for (int i = 0; i < kItems; ++i) {
        auto item = std::make_shared<ContentItem>(feed);
        item->guid = IntToWString(i);
        item->thumbnails.push_back(
            MediaContent{Utf8ToWideString(server.Url("/t/" + std::to_string(i) + ".png"))});
        feed->AddItem(feed->GetUrl(), item, true);
      }
      feed->loadedRange = feed->bounds = IndexRange{0, kItems};
      ui->GetFeedController()->SetFeed(feed);
    });
    ASSERT_TRUE(gl && gl->context) << "no OpenGL context";
    Tick(kFrame);
    ASSERT_TRUE(SettleThumbnails());
    Settle();
  }
  void TearDown() override {
    OnApp([&] {
      readBack.reset();
      if (ui)
        ui->close();
      feed.reset();
    });
    OnApp([&] {
      ui.reset();
      UIController::SetWindowMakerForTesting(nullptr);
    });
    ovtest::FlushQueue(ThreadQueueIE::Instance());
    if (installed) {
      ovtest::PinGlDrivers();
      ovp::UninstallX11Backend();
    }
  }

  static void OnApp(const std::function<void()>& fn) { ovtest::RunOnAppThreadAndFlush(fn); }
  WallLayer& wall() { return ui->GetMainLayer()->content.wall; }
  // One frame: the tick and the paint it asks for.
  void Tick(double seconds) {
    clock.AdvanceSeconds(seconds);
    OnApp([&] {
      gl->Tick();
      gl->Paint();
    });
  }
  void Settle() {
    for (int i = 0; i < 3; ++i)
      Tick(1);
  }
  // Frames until every cell in view has its thumbnail and no load runs.
  bool SettleThumbnails() {
    const auto until = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
    for (;;) {
      bool done = false;
      Tick(kFrame);
      OnApp([&] {
        done = wall().busy_loaders() == 0;
        for (size_t i = 0; done && i < wall().cell_count(); ++i) {
          WallCell* cell = wall().cell(i);
          done = cell->hidden || (cell->thumbnail && cell->thumbnail->state() == Bitmap::kLoaded);
        }
      });
      if (done)
        return true;
      if (std::chrono::steady_clock::now() > until)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  RgbaImage Frame() {
    RgbaImage image;
    OnApp([&] {
      readBack->capture = &image;
      gl->Paint();
      readBack->capture = nullptr;
    });
    return image;
  }

  ovtest::ManualClock clock;
  ovtest::XServer x{kWidth + 64, kHeight + 64};
  ovtest::FreshProfile profile;
  ovtest::TestHttpServer server;
  std::unique_ptr<UIController> ui;
  std::shared_ptr<ContentFeed> feed;
  std::unique_ptr<ReadBackLayer> readBack;
  WindowWinGL* gl = nullptr;
  bool installed = false;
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
  OnApp([&] { floor = std::move(wall().backgroundEffect); });
  const RgbaImage plain = Frame();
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
  RgbaImage blurred, sharp;
  OnApp([&] {
    EXPECT_GT(wall().wallSpeed, 0.05f) << "dragged fast enough to blur";
    // The blend has risen over however many frames the window painted;
    // held fully on, the picture depends on the camera alone.
    const float held = wall().dragBlend;
    wall().dragBlend = 1;
    readBack->capture = &blurred;
    gl->Paint();
    // The same camera drawn without the blur.
    gl->buttons_down[0] = false;
    wall().dragBlend = 0;
    readBack->capture = &sharp;
    gl->Paint();
    readBack->capture = nullptr;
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
