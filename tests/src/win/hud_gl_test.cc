// The wall with its heads-up parts as the OpenGL back end draws them under
// llvmpipe: the performance overlay of the upper bar (figures, histogram
// with its bars, the frame-time plot, the system line) and the wall
// scroller on the lower bar, compared with a golden; then a send panel
// over the wall with two of the wall's items attached, whose thumbnails the
// wall had loaded before the panel's grid placed their cells.

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "src/core/feeds/content_feed.h"
#include "src/core/render/window.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/sidebar/send_panel.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"
#include "src/core/views/wall_scroller.h"
#include "src/win/window_win_gl.h"
#include "tests/support/gl_wall_scene.h"
#include "tests/support/golden_image.h"
#include "tests/support/image_files.h"

namespace lumetra {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 500;

// Item i: a grey whose shade steps with i, with a light top band.
std::string ItemImage(int i) {
  const uint8_t v = static_cast<uint8_t>(60 + (i * 37) % 150);
  const ovtest::Rgba c{v, static_cast<uint8_t>(v / 2 + 40), static_cast<uint8_t>(200 - v / 2), 255};
  return ovtest::EncodePng(128, 96, [&](int, int y) { return y < 24 ? ovtest::Rgba{230, 230, 230, 255} : c; });
}

TEST(HudOnGL, TheOverlayAndTheScrollerMatchTheirGolden) {
  ovtest::GlWallScene::Options options;
  options.width = kWidth;
  options.height = kHeight;
  options.items = 60;
  options.images = 60;
  options.image = ItemImage;
  ovtest::GlWallScene scene(options);
  ASSERT_TRUE(scene.ok()) << "no OpenGL window";
  ASSERT_TRUE(scene.Settle()) << "thumbnails did not arrive";

  WallScroller* scroller = nullptr;
  ovtest::GlWallScene::OnApp([&] {
    Window* w = scene.gl();
    scroller = &static_cast<MainLayer*>(w->root_layer)->hud.lowerNav.wallScroller;
    w->performance_overlay = true;
  });
  // Lays the scroller out, then pulls its nub 30 pixels right.
  scene.Tick(1.0 / 60);
  ovtest::GlWallScene::OnApp([&] {
    Window* w = scene.gl();
    scroller->MoveNub(30, false);
    UpperNavLayer& bar = static_cast<MainLayer*>(w->root_layer)->hud.upperNav;
    bar.systemText.SetText(u"OS: Test System; RAM: ~4096 MB; \nGraphics: OpenGL");
    // Frame times of our own, so the figures do not follow the machine:
    // a slow ramp with a few long frames.
    w->frame_stats = FrameTimeStats();
    for (int i = 0; i < 600; ++i)
      w->frame_stats.AddSample(i % 97 == 0 ? 70.0f : 12.0f + (i % 40));
    bar.lastStatsTime = 0;
    // The wall stays where it is.
    scene.wall().targetScrollX = scene.wall().scrollX;
  });
  const ovtest::RgbaImage frame = scene.Frame();
  ASSERT_EQ(frame.width, kWidth);
  EXPECT_TRUE(ovtest::MatchesGolden("hud_gl_overlay", frame));
}

TEST(HudOnGL, ASendPanelOverTheWallShowsItsAttachments) {
  ovtest::GlWallScene::Options options;
  options.width = kWidth;
  options.height = kHeight;
  options.items = 12;
  options.images = 12;
  options.image = ItemImage;
  ovtest::GlWallScene scene(options);
  ASSERT_TRUE(scene.ok()) << "no OpenGL window";
  ASSERT_TRUE(scene.Settle()) << "thumbnails did not arrive";
  SendPanel* panel = nullptr;
  ovtest::GlWallScene::OnApp([&] {
    Window* w = scene.gl();
    HudLayer& hud = static_cast<MainLayer*>(w->root_layer)->hud;
    panel = hud.panelContainer.OpenSendPanel({200, 80});
    ASSERT_TRUE(panel);
    panel->recipients.AddAddress(u"ann@example.com");
    const ContentItemList& items =
        scene.wall().controller->GetFeedController()->GetCurrentFeed()->GetItems();
    ASSERT_GE(items.size(), 2u);
    panel->AddItem(items[1]);
    panel->AddItem(items[4]);
    scene.wall().targetScrollX = scene.wall().scrollX;
  });
  for (int i = 0; i < 40; ++i)
    scene.Tick(1.0 / 30);
  ASSERT_TRUE(scene.Settle());
  const ovtest::RgbaImage frame = scene.Frame();
  EXPECT_TRUE(ovtest::MatchesGolden("hud_gl_send_panel", frame));
}

}  // namespace
}  // namespace lumetra
