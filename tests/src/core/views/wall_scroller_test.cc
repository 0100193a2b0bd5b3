/*
 * Drives the scroller by sending presses, moves and releases at points given in its own pixels,
 * which are turned into window coordinates first. Pulling the nub or pressing an arrow changes the
 * wall's scroll target, which the tests read back between frames, along with where the nub is and
 * which background events were logged. Setup opens the wall, fills it and places the target at
 * 2000 before a frame lays things out; later presses rely on that layout.
 */
#include "src/core/views/wall_scroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

// The lower bar's scroller over a wall of 200 items, with the wall's scroll
// target well inside its range.
class WallScrollerTest : public ovtest::WallView {
 protected:
  static constexpr float kMidScroll = 2000;

  void SetUp() override {
    UseInstalledAtlas();
    WallView::SetUp();
    Open();
    std::shared_ptr<ContentFeed> feed;
    OnApp([&] { feed = std::make_shared<ContentFeed>(0, u"http://photos.example/feed.xml"); });
    ShowItems(feed, 200, [](ContentItem&, int) {});
    OnApp([&] {
      scroller = &ui->GetMainLayer()->hud.lowerNav.wallScroller;
      // The clamp must return these values unchanged, so that paging by 200 or two frames of 123
      // cannot run into an end of the wall and spoil the sums.
      ASSERT_EQ(wall().ClampScroll(kMidScroll - 400, false), kMidScroll - 400);
      ASSERT_EQ(wall().ClampScroll(kMidScroll + 400, false), kMidScroll + 400);
      wall().targetScrollX = kMidScroll;
    });
    Tick(0.016);
  }
  void TearDown() override {
    OnApp([this] { ui->close(); });
    WallView::TearDown();
  }
  // The scroller's point (x, y) in window pixels.
  PlanePoint Window(float x, float y) {
    const LowerNavLayer& bar = ui->GetMainLayer()->hud.lowerNav;
    lumetra::Window* w = window();
    // Adds up the offsets of bar and scroller in pixels, then divides by the scale: with 400
    // pixels to a unit, 100 pixels along lie 0.25 units right of the view's left edge.
    const float px = bar.position_x + scroller->position_x + x;
    const float py = bar.position_y + scroller->position_y + y;
    return {w->view_rect.x + px / w->pixels_per_unit, w->view_rect.y + py / w->pixels_per_unit};
  }
  void Press(float x, float y) {
    OnApp([&] {
      const PlanePoint p = Window(x, y);
      window()->HandleMouseButton(NativeEvent{}, true, 0, 1, 0, p.x, p.y);
    });
  }
  void MoveTo(float x, float y) {
    OnApp([&] {
      const PlanePoint p = Window(x, y);
      window()->HandleMouseMove(NativeEvent{}, 0, p.x, p.y);
    });
  }
  void Release(float x, float y) {
    OnApp([&] {
      const PlanePoint p = Window(x, y);
      window()->HandleMouseButton(NativeEvent{}, false, 0, 1, 0, p.x, p.y);
    });
  }
  float Target() {
    float t = 0;
    OnApp([&] { t = wall().targetScrollX; });
    return t;
  }
  float NubOffset() {
    float d = 0;
    OnApp([&] { d = scroller->nub.position_x - scroller->nubRest.x; });
    return d;
  }
  std::vector<int32_t> BackgroundEvents() {
    std::vector<int32_t> types;
    OnApp([&] {
      for (const StatsLog::Event& e : ui->GetStatsLog()->events())
        if (e.kind == StatsLog::kBackground)
          types.push_back(e.id);
    });
    return types;
  }
  float SeamX() { return scroller->rightButton.position_x; }
  // The atlas's arrows are 36 pixels wide: too narrow to press 56 pixels
  // from the nub. Wider ones, as a larger atlas has.
  void WidenArrows() {
    OnApp([&] {
      // An arrow of 100 pixels has room for a press 80 from the seam, and the scroller takes the
      // width of both. The frame that follows applies the layout; until then SeamX() would give
      // the old place.
      for (WallScroller::ScrollButton* b : {&scroller->leftButton, &scroller->rightButton})
        b->SetBounds(LmRect{0, 0, 100, b->bounds.height});
      scroller->SetBounds(LmRect{0, 0, 200, scroller->bounds.height});
      scroller->SetNeedsLayout();
    });
    Tick(0.016);
  }
  float NubCentreX() { return scroller->nubRest.x + scroller->nubRest.width / 2; }
  float NubCentreY() { return scroller->nubRest.y + scroller->nubRest.height / 2; }

  WallScroller* scroller = nullptr;
};

TEST_F(WallScrollerTest, TheNubRestsOverTheSeamOfTheTwoArrows) {
  OnApp([&] {
    const float w = scroller->leftButton.bounds.width;
    EXPECT_GT(w, 0);
    EXPECT_EQ(scroller->bounds.width, 2 * w);
    EXPECT_EQ(scroller->rightButton.position_x, w);
    const LmRect nub = scroller->nub.bounds;
    // With arrows 36 wide and a nub 24 wide this is (72 - 24) / 2 = 24.
    EXPECT_EQ(scroller->nubRest.x, std::round((2 * w - nub.width) / 2));
    EXPECT_EQ(scroller->nubRest.y,
              std::round((scroller->bounds.height - nub.height) / 2) - 1);
    EXPECT_EQ(scroller->nub.position_x, scroller->nubRest.x);
    // The right arrow is the left one mirrored.
    const TextureQuad& l = scroller->leftButton.normalImage.quad;
    const TextureQuad& r = scroller->rightButton.normalImage.quad;
    // Swapping the horizontal coordinates within each pair of corners mirrors the image, while the
    // vertical one checked last stays as it was.
    EXPECT_EQ(r.uv[0], l.uv[2]);
    EXPECT_EQ(r.uv[2], l.uv[0]);
    EXPECT_EQ(r.uv[4], l.uv[6]);
    EXPECT_EQ(r.uv[7], l.uv[5]);
  });
}

TEST_F(WallScrollerTest, ThePulledNubScrollsTheWallInProportionEveryFrame) {
  struct Case {
    const char* name;
    float pull;
    float offset;
    // The amounts fit 2.2 units a pixel, rounded: 4 pixels give 8.8, so 9, and the limit of 56
    // gives 123.2, so 123. Three pixels move the nub but not the wall.
    float per_frame;
  } cases[] = {
      {"100 pixels right holds at 56", 100, 56, 123},
      {"3 pixels is inside the dead zone", 3, 3, 0},
      {"4 pixels scrolls", 4, 4, 9},
      {"60 pixels left holds at -56", -60, -56, -123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The spring back of the last case may have scrolled on, so the target is put back.
    OnApp([&] { wall().targetScrollX = kMidScroll; });
    Press(NubCentreX(), NubCentreY());
    MoveTo(NubCentreX() + c.pull, NubCentreY());
    EXPECT_EQ(NubOffset(), c.offset);
    const float before = Target();
    Tick(0.016);
    const float one = Target();
    Tick(0.016);
    EXPECT_EQ(one - before, c.per_frame);
    EXPECT_EQ(Target() - one, c.per_frame);
    Release(NubCentreX() + c.pull, NubCentreY());
    Tick(0.5);
    EXPECT_EQ(NubOffset(), 0) << "springs back";
  }
  // Each release is a drag of the dots.
  const std::vector<int32_t> events = BackgroundEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(),
            UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundDragDotsScrollbar);
}

TEST_F(WallScrollerTest, TheWallCoastsWhileTheNubSpringsBack) {
  Press(NubCentreX(), NubCentreY());
  MoveTo(NubCentreX() + 56, NubCentreY());
  Release(NubCentreX() + 56, NubCentreY());
  const float released = Target();
  // A tenth of a second leaves the nub between its two ends and still beyond the 3-pixel dead
  // zone, so the wall is still being scrolled. After 0.35 seconds in total the nub is home and the
  // target stands still.
  Tick(0.1);
  const float mid_offset = NubOffset();
  EXPECT_GT(mid_offset, 3);
  EXPECT_LT(mid_offset, 56);
  EXPECT_GT(Target(), released) << "still scrolling on the way back";
  Tick(0.25);
  EXPECT_EQ(NubOffset(), 0);
  const float rested = Target();
  Tick(0.016);
  EXPECT_EQ(Target(), rested);
}

TEST_F(WallScrollerTest, APressFarFromTheNubPagesAndANearOnePushesTheNub) {
  struct Case {
    const char* name;
    bool right;
    float from_seam;
    float page;
    float nub_target;
  } cases[] = {
      // A 24-pixel nub: c = floor(80 - 12 + 10.5) = 78 > 56.
      {"right, 80 from the seam", true, 80, 200, 12},
      {"left, 80 from the seam", false, 80, -200, -12},
      // c = floor(30 - 12 + 10.5) = 28: the nub goes there.
      {"right, 30 from the seam", true, 30, 0, 28},
      {"left, 30 from the seam", false, 30, 0, -28},
  };
  // The sums in the table take half of this width, so another atlas would make them wrong.
  OnApp([&] { ASSERT_EQ(scroller->nubRest.width, 24); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WidenArrows();
    OnApp([&] { wall().targetScrollX = kMidScroll; });
    // Below the nub, so the press reaches the arrow.
    const float x = SeamX() + (c.right ? c.from_seam : -c.from_seam);
    const float y = scroller->bounds.height - 2;
    Press(x, y);
    // At 78 the press is past the nub's limit of 56 and the wall pages by 200 at once; at 28 the
    // nub is sent there and the target stays for now.
    EXPECT_EQ(Target(), kMidScroll + c.page);
    OnApp([&] {
      WallScroller::ScrollButton& button = c.right ? scroller->rightButton : scroller->leftButton;
      EXPECT_EQ(button.pressed, c.page != 0);
      EXPECT_EQ(button.image() == button.pressedImage, c.page != 0);
      // Looks at where the nub's motion is heading, since no frame has run to move it.
      EXPECT_EQ(scroller->nub.motion.to.x, scroller->nubRest.x + c.nub_target);
    });
    Release(x, y);
    OnApp([&] {
      EXPECT_FALSE(scroller->rightButton.pressed);
      EXPECT_TRUE(scroller->rightButton.image() == scroller->rightButton.normalImage);
      EXPECT_EQ(scroller->nub.motion.to.x, scroller->nubRest.x);
    });
    Tick(0.5);
    EXPECT_EQ(BackgroundEvents().back(),
              UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundClickDotsScrollbar);
  }
}

TEST_F(WallScrollerTest, ScrollingDropsTheSelection) {
  OnApp([&] {
    feeds()->SelectItemById(u"3");
    // Without a selection to begin with, the last check would pass for nothing.
    ASSERT_TRUE(feeds()->GetSelectedItem());
    // 20 pixels lie outside the dead zone, so the next frame scrolls.
    scroller->MoveNub(20, false);
  });
  Tick(0.016);
  OnApp([&] { EXPECT_FALSE(feeds()->GetSelectedItem()); });
}

TEST_F(WallScrollerTest, AStillViscosityHoldsTheWall) {
  OnApp([&] {
    wall().viscosity = 0;
    // The full pull, which moves the wall 123 units a frame when the viscosity is left alone.
    scroller->MoveNub(56, false);
  });
  const float before = Target();
  Tick(0.016);
  EXPECT_EQ(Target(), before);
}

}  // namespace
}  // namespace lumetra
