// The detail view as a person sees it: an item opened from a wall of
// loopback-served pictures, shown large in the middle, with the lower bar's
// detail face below it (the previous, play and next buttons and the
// thumbstrip with the selected thumbnail glowing), drawn by the OpenGL back
// end on an Xvfb window under llvmpipe and compared with a golden; and a
// double click and Enter on that window, sent through the X server, opening
// the view.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "src/core/feeds/content_feed.h"
#include "src/core/render/frame_clock.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/detail_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/gl_wall_scene.h"
#include "tests/support/golden_image.h"
#include "tests/support/image_files.h"
#include "tests/support/x_server.h"

namespace lumetra {
namespace {

using ovtest::RgbaImage;

constexpr int kWidth = 800;
constexpr int kHeight = 500;
constexpr int kItems = 12;
constexpr int kOpened = 2;

// Item i: a hue of its own with a light band across the top third and a
// dark square in the lower right, so a picture shows which way up it is and
// that it is whole.
std::string ItemImage(int i) {
  const float h = static_cast<float>((i * 67) % 360) / 60;
  auto channel = [&](float offset, float light) {
    const float k = std::fmod(offset + h, 6.0f);
    const float v = std::clamp(std::min(k, 4 - k), 0.0f, 1.0f);
    return static_cast<uint8_t>(std::lround((0.3f + 0.7f * v) * light * 255));
  };
  const ovtest::Rgba base{channel(5, 0.8f), channel(3, 0.8f), channel(1, 0.8f), 255};
  const ovtest::Rgba band{channel(5, 1), channel(3, 1), channel(1, 1), 255};
  return ovtest::EncodePng(160, 120, [&](int x, int y) {
    if (x >= 100 && x < 140 && y >= 70 && y < 110)
      return ovtest::Rgba{20, 20, 20, 255};
    return y < 40 ? band : base;
  });
}

class DetailOnGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ovtest::GlWallScene::Options options;
    options.width = kWidth;
    options.height = kHeight;
    options.items = kItems;
    options.images = kItems;
    options.image = ItemImage;
    scene = std::make_unique<ovtest::GlWallScene>(options);
    ASSERT_TRUE(scene->ok()) << "no OpenGL window";
    ASSERT_TRUE(scene->Settle()) << "thumbnails did not arrive";
  }
  void TearDown() override { scene.reset(); }
  static void OnApp(const std::function<void()>& fn) { ovtest::GlWallScene::OnApp(fn); }
  UIController* ui() { return scene->wall().controller; }
  DetailLayer& detail() { return ui()->GetMainLayer()->content.detail; }
  ThumbstripLayer& strip() { return ui()->GetHudLayer()->lowerNav.thumbstrip; }
  // The shown layout is applied with every medium it shows loaded.
  bool LayoutComplete() {
    OvLayoutLayer* shown = detail().currentLayout.get();
    if (!shown || shown->layout_state != OvLayoutLayer::kLayoutDone || shown->media_by_node.empty())
      return false;
    for (const auto& [node, entry] : shown->media_by_node) {
      if (!entry->loaded)
        return false;
    }
    return true;
  }
  // Frames until the opened item's layout with its picture and every
  // thumbnail in view have arrived, then the fades; false when they miss
  // the deadline.
  bool SettleDetail() {
    const bool arrived = scene->TickUntil([&] {
      bool done = LayoutComplete() && !strip().cells.empty();
      for (const auto& cell : strip().cells) {
        if (cell->slot_number >= strip().first_visible && cell->slot_number < strip().end_visible)
          done = done && cell->loader.state() == ImageLoaderBase::kLoaded;
      }
      return done;
    });
    for (int i = 0; arrived && i < 3; ++i)
      scene->Tick(1);
    ShowToolbarsNow();
    return arrived;
  }
  // The bars as a person who just moved the mouse sees them: the settling
  // above outlasts the stillness after which the detail view hides them.
  void ShowToolbarsNow() {
    OnApp([&] {
      HudLayer* hud = ui()->GetHudLayer();
      hud->SetToolbarsHidden(false, false);
      hud->visibilityAnimation.SetTarget(1, false, 0);
      hud->visibility = 1;
      hud->lastActivityTime = GetFrameClock();
      hud->PositionToolbars();
    });
  }
  // Opens item kOpened in the detail view and lets its pictures arrive.
  bool OpenDetail() {
    OnApp([&] {
      FeedController* feeds = ui()->GetFeedController();
      feeds->SelectItem(feeds->GetCurrentFeed()->GetItems()[kOpened]);
      ui()->ShowDetail();
    });
    for (int i = 0; i < 3; ++i)
      scene->Tick(0.5);
    bool shown = false;
    OnApp([&] { shown = ui()->IsDetailMode(); });
    return shown && SettleDetail();
  }
  bool DetailShownOrComing() {
    ContentLayer& content = ui()->GetMainLayer()->content;
    return content.current() == &content.detail || content.transition_to() == &content.detail;
  }

  std::unique_ptr<ovtest::GlWallScene> scene;
};

TEST_F(DetailOnGL, AnOpenedItemWithItsThumbstripMatchesItsGolden) {
  ASSERT_TRUE(OpenDetail()) << "the pictures did not arrive";
  OnApp([&] {
    EXPECT_EQ(ui()->GetHudLayer()->lowerNav.bounds.height, LowerNavLayer::kFullScreenHeight);
    ASSERT_TRUE(strip().selectedCell);
    EXPECT_EQ(strip().selectedCell->slot_number, kOpened);
    EXPECT_EQ(detail().overlayAlpha.Value(), 0) << "nothing is loading";
  });
  const RgbaImage frame = scene->Frame();
  ASSERT_EQ(frame.width, kWidth);
  // The middle of the view shows the opened picture's body colour, not the
  // black around it.
  const uint8_t* middle = frame.At(kWidth / 2, kHeight / 2);
  EXPECT_GT(middle[0] + middle[1] + middle[2], 150);
  EXPECT_TRUE(ovtest::MatchesGolden("detail_gl_opened_item", frame));
}

// The next item taking long to load: the shown one stays, dimmed, under the
// loading box with its bar at the share loaded so far.
TEST_F(DetailOnGL, ASlowNextItemShowsTheLoadingBoxOverTheShownOne) {
  ASSERT_TRUE(OpenDetail()) << "the pictures did not arrive";
  OnApp([&] {
    FeedController* feeds = ui()->GetFeedController();
    feeds->SelectNextItem(false);
    ASSERT_TRUE(detail().incomingLayout);
    // Held before it is applied.
    detail().incomingLayout->SetPaused(true);
  });
  ASSERT_TRUE(scene->TickUntil([&] {
    return detail().incomingLayout &&
           detail().incomingLayout->layout_state == OvLayoutLayer::kLayoutMeasured;
  })) << "the next item's layout was never measured";
  // As if 40 % of its media were in.
  OnApp([&] { detail().incomingLayout->media_progress = 0.4f; });
  for (int i = 0; i < 4; ++i)
    scene->Tick(0.5);
  ASSERT_TRUE(SettleDetail()) << "the thumbstrip's pictures did not arrive";
  OnApp([&] {
    EXPECT_EQ(detail().overlayAlpha.Value(), 1);
    EXPECT_EQ(detail().miniProgressBar.fraction, 0.4f);
  });
  EXPECT_TRUE(ovtest::MatchesGolden("detail_gl_loading_next_item", scene->Frame()));
}

// A person at the wall's window: a double click on a cell opens that cell,
// Escape goes back, and Enter opens the selected cell again.
TEST_F(DetailOnGL, ADoubleClickAndEnterOnTheServerOpenTheDetailView) {
  ovtest::XClient client(scene->display());
  ContentItemPtr clicked;
  int x = 0, y = 0;
  OnApp([&] {
    for (size_t i = 0; i < scene->wall().cell_count() && !clicked; ++i) {
      WallCell* cell = scene->wall().cell(i);
      const LmRect r = cell->GetWindowRect();
      if (cell->hidden || r.x < 0 || r.x + r.width > kWidth || r.y < 0 ||
          r.y + r.height > kHeight - LowerNavLayer::kFullScreenHeight)
        continue;
      clicked = cell->item;
      x = static_cast<int>(r.x + r.width / 2);
      y = static_cast<int>(r.y + r.height / 2);
    }
  });
  ASSERT_TRUE(clicked) << "no cell wholly in view";
  client.Click(x, y);
  client.Click(x, y);
  ASSERT_TRUE(scene->TickUntil([&] { return DetailShownOrComing(); })) << "the double click opened nothing";
  OnApp([&] { EXPECT_EQ(ui()->GetFeedController()->GetSelectedItem(), clicked); });
  // The switch waits for the item's layout, which the workers measure in
  // their own time; the Escape below is meant for the settled detail view.
  ASSERT_TRUE(scene->TickUntil([&] {
    return ui()->IsDetailMode() &&
           ui()->GetMainLayer()->content.transition_state() == ContentLayer::kTransitionNone;
  })) << "the detail view never settled";

  client.Key(XK_Escape, true);
  client.Key(XK_Escape, false);
  ASSERT_TRUE(scene->TickUntil([&] {
    ContentLayer& content = ui()->GetMainLayer()->content;
    return content.transition_to() == &content.wall || ui()->IsWallMode();
  })) << "Escape did not return to the wall";
  ASSERT_TRUE(scene->TickUntil([&] {
    return ui()->IsWallMode() &&
           ui()->GetMainLayer()->content.transition_state() == ContentLayer::kTransitionNone;
  })) << "the wall never settled";

  client.Key(XK_Return, true);
  client.Key(XK_Return, false);
  ASSERT_TRUE(scene->TickUntil([&] { return DetailShownOrComing(); })) << "Enter opened nothing";
  OnApp([&] { EXPECT_EQ(ui()->GetFeedController()->GetSelectedItem(), clicked); });
}

}  // namespace
}  // namespace lumetra
