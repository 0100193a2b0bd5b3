/*
 * Runs the toolbar overlay in a test window and checks when its bars hide, how they slide and
 * where content may go. Input and state are touched inside OnApp, while Tick moves time on between
 * those steps, so a change usually needs a Tick before its effect can be read. Automatic hiding
 * happens in the detail view after a spell without input, and activity undoes it unless the hide
 * was sticky. Other tests set sizes on the overlay directly and check the resulting rectangles and
 * coordinate conversions.
 */
#include "src/core/views/hud_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "src/core/app/settings_override.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/ui_controller.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

// Opens the wall for each test and runs one short frame before the test body starts. Helpers that
// touch the window or feeds do so through OnApp; Plane does not, so it has to be called from
// inside such a block.
class HudTest : public ovtest::WallView {
 protected:
  void SetUp() override {
    WallView::SetUp();
    Open();
    Tick(0.016);
  }
  void TearDown() override {
    OnApp([this] { ui->close(); });
    // Without this, an override set by one test, such as the one that hides the overlay, could
    // carry over into the next.
    ClearSettingOverrides();
    WallView::TearDown();
  }
  HudLayer& hud() { return ui->GetMainLayer()->hud; }
  // Window pixels as the pointer's plane units.
  PlanePoint Plane(float px, float py) {
    Window* w = window();
    // Scales pixels to plane units and shifts by the view's corner. At 100 pixels per unit with
    // the view starting at x = -5, pixel 500 becomes -5 + 5 = 0.
    return {w->view_rect.x + px / w->pixels_per_unit, w->view_rect.y + py / w->pixels_per_unit};
  }
  void MovePointerTo(float px, float py) {
    OnApp([&] {
      const PlanePoint p = Plane(px, py);
      window()->HandleMouseMove(NativeEvent{}, 0, p.x, p.y);
    });
  }
  void ShowDetailOfOneItem() {
    OnApp([&] {
      ContentFeedPtr feed = ContentFeed::CreateEmpty();
      auto item = std::make_shared<ContentItem>(feed);
      item->guid = u"one";
      feed->AddItem(u"http://photos.example/feed.xml", item, true);
      // The feed already holds its item when it is set, and the item is selected before the detail
      // view is requested, so that view has something to show.
      feeds()->SetFeed(feed);
      feeds()->SelectItem(item);
      ui->ShowDetail();
    });
    // Through the fly-over to the detail view.
    Tick(5);
    OnApp([&] { ASSERT_TRUE(ui->IsDetailMode()); });
  }
  std::u16string ToolbarsVisibleProperty() {
    std::u16string value;
    OnApp([&] {
      SharedServiceMgr::Instance().systemProperties->Get(u"sys.toolbars-visible", value);
    });
    return value;
  }
};

TEST_F(HudTest, InTheDetailViewTheBarsHideAfterStillnessAndComeBackOnMotion) {
  ShowDetailOfOneItem();
  MovePointerTo(500, 350);
  Tick(0.016);
  OnApp([&] { EXPECT_FALSE(hud().toolbarsHidden); });
  Tick(2.4);
  OnApp([&] { EXPECT_FALSE(hud().toolbarsHidden) << "2.4 s is not yet still enough"; });
  // Brings the stillness to about 2.6 s. Together with the check at 2.4 s this places the limit
  // between the two.
  Tick(0.2);
  OnApp([&] {
    EXPECT_TRUE(hud().toolbarsHidden);
    // ShowCursor(true) hides the pointer with the bars.
    EXPECT_TRUE(window()->cursor_visible);
  });
  EXPECT_EQ(ToolbarsVisibleProperty(), u"false");
  // Half way through the slide the bars are half out of the window.
  Tick(0.25);
  OnApp([&] {
    EXPECT_NEAR(hud().visibility, 0.5, 0.01);
    // The slide lasts half a second, so after 0.25 s visibility is 0.5 and the 36-pixel upper bar
    // has moved up by 18.
    EXPECT_NEAR(hud().upperNav.position_y, -18, 0.4);
    EXPECT_NEAR(hud().upperNav.opacity, 0.5, 0.01);
    EXPECT_NEAR(hud().sidebarMenu.position_x, -12.5, 0.3);
  });
  // Passes the end of the slide (0.25 + 0.3 = 0.55 s), so the values have settled and can be
  // compared exactly. The lower bar then starts right at the window's bottom edge.
  Tick(0.3);
  OnApp([&] {
    EXPECT_EQ(hud().visibility, 0);
    EXPECT_EQ(hud().upperNav.position_y, -UpperNavLayer::kHeight);
    EXPECT_EQ(hud().lowerNav.position_y, window()->bounds.height);
  });
  MovePointerTo(520, 350);
  Tick(0.016);
  OnApp([&] {
    EXPECT_FALSE(hud().toolbarsHidden);
    EXPECT_FALSE(window()->cursor_visible);
  });
  EXPECT_EQ(ToolbarsVisibleProperty(), u"true");
}

TEST_F(HudTest, AHeldButtonOrAWheelTurnCountsAsActivity) {
  ShowDetailOfOneItem();
  for (const char* how : {"button", "wheel"}) {
    SCOPED_TRACE(how);
    // A hide that is not sticky, so activity is allowed to undo it.
    OnApp([&] { hud().SetToolbarsHidden(true, false); });
    Tick(0.016);
    OnApp([&] {
      Window* w = window();
      if (std::string(how) == "button")
        w->buttons_down[2] = true;
      else
        w->wheel_motion_y = 5;
    });
    Tick(0.016);
    OnApp([&] {
      EXPECT_FALSE(hud().toolbarsHidden);
      // Released before the next round; a button still held would bring the bars back by itself
      // and the wheel would go untested.
      window()->buttons_down[2] = false;
    });
  }
}

TEST_F(HudTest, OnTheWallOrUnderThePointerTheBarsStay) {
  MovePointerTo(500, 350);
  Tick(10);
  OnApp([&] { EXPECT_FALSE(hud().toolbarsHidden) << "the wall never hides them"; });

  ShowDetailOfOneItem();
  struct Case {
    const char* name;
    // A negative value counts up from the bottom edge: -10 is 10 pixels above it, within the lower
    // bar.
    float y;
    bool hides;
  } cases[] = {
      {"over the upper bar", 10, false},
      {"over the lower bar", -10, false},
      {"over the picture", 350, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts with the bars requested shown, whatever the row before left behind.
    OnApp([&] { hud().SetToolbarsHidden(false, false); });
    MovePointerTo(300, c.y < 0 ? window()->bounds.height + c.y : c.y);
    // Lets a slide back into view finish, so the bars are in place under the pointer before the 3
    // s of stillness begin.
    Tick(0.6);
    Tick(3);
    OnApp([&] { EXPECT_EQ(hud().toolbarsHidden, c.hides); });
  }
}

TEST_F(HudTest, AReversedRequestSlidesBackFromWhereTheBarsAre) {
  OnApp([&] { hud().SetToolbarsHidden(true, false); });
  Tick(0.25);
  float half = 0;
  OnApp([&] {
    half = hud().visibilityAnimation.Value();
    ASSERT_GT(half, 0.3f);
    ASSERT_LT(half, 0.7f);
    hud().SetToolbarsHidden(false, false);
    // The reversed slide starts from the value reached so far, about 0.5, and not from an end of
    // the range, which would make the bars jump.
    EXPECT_FLOAT_EQ(hud().visibilityAnimation.from, half);
    EXPECT_EQ(hud().visibilityAnimation.to, 1);
    EXPECT_FLOAT_EQ(hud().visibilityAnimation.Value(), half) << "no jump back to 0";
  });
  Tick(0.5);
  OnApp([&] { EXPECT_EQ(hud().visibility, 1); });
}

TEST_F(HudTest, AStickyHideHoldsAgainstActivityUntilAStickyShow) {
  OnApp([&] { hud().SetToolbarsHidden(true, true); });
  Tick(0.6);
  MovePointerTo(100, 100);
  Tick(0.016);
  OnApp([&] {
    EXPECT_TRUE(hud().toolbarsHidden);
    EXPECT_FALSE(window()->cursor_visible) << "a sticky hide keeps the pointer";
    // The second argument is the sticky flag. A request without it cannot undo a sticky hide; a
    // sticky show does, and also clears the flag so automatic hiding can work again.
    hud().SetToolbarsHidden(false, false);
    EXPECT_TRUE(hud().toolbarsHidden) << "automatic requests are ignored";
    hud().SetToolbarsHidden(false, true);
    EXPECT_FALSE(hud().toolbarsHidden);
    EXPECT_FALSE(hud().sticky);
  });
}

// The margin is 2.5% of the height left between the bars, kept within 4 to 45. With bars of 36 and
// 43, a height of 1000 leaves 921 and a margin of about 23; 100 leaves 21, whose 0.5 is raised to
// 4; 4000 gives about 98, cut to 45. Hidden bars take no room, so 1000 gives 25.
TEST_F(HudTest, TheContentAreaLeavesTheBarsAndAMargin) {
  struct Case {
    const char* name;
    float height;
    bool hidden;
    float margin;
  } cases[] = {
      {"1000 high, shown", 1000, false, (1000 - 43 - 36) * 0.025f},
      {"1000 high, hidden", 1000, true, 25},
      {"100 high: the least margin", 100, false, 4},
      {"4000 high: the most margin", 4000, false, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnApp([&] {
      HudLayer& h = hud();
      h.width = 1200;
      h.height = c.height;
      h.toolbarsHidden = c.hidden;
      // Puts the menu at the left edge, 150 wide, so content starts at 150 plus the margin while
      // the bars are shown.
      h.sidebarMenu.position_x = 0;
      h.sidebarMenu.SetBounds(LmRect{0, 0, 150, 300});
      h.visibleArea = LmRect();
      const LmRect r = h.GetContentArea(false);
      const float left = c.hidden ? 0 : 150, top = c.hidden ? 0 : 36;
      const float bottom = c.hidden ? c.height : c.height - 43;
      EXPECT_FLOAT_EQ(r.x, c.margin + left);
      EXPECT_FLOAT_EQ(r.y, c.margin + top);
      EXPECT_FLOAT_EQ(r.width, 1200 - c.margin - (c.margin + left));
      EXPECT_FLOAT_EQ(r.height, bottom - c.margin - (c.margin + top));
    });
  }
  OnApp([&] { hud().toolbarsHidden = false; });
}

TEST_F(HudTest, TheNarrowAreaKeepsInsideTheVisibleAreaOnlyWhenItLeavesRoom) {
  OnApp([&] {
    HudLayer& h = hud();
    h.width = 1200;
    h.height = 1000;
    h.toolbarsHidden = true;
    // With the bars hidden the margin is 25 on all sides, so this is 1150 by 950 at (25, 25).
    const LmRect wide = h.GetContentArea(false);
    h.SetVisibleArea(LmRect{100, 100, 500, 500});
    EXPECT_EQ(h.GetContentArea(true), (LmRect{100, 100, 500, 500}));
    // Too narrow to be used, so even the narrow request falls back to the wide area.
    h.SetVisibleArea(LmRect{100, 100, 300, 500});
    EXPECT_EQ(h.GetContentArea(true), wide) << "300 wide leaves too little";
    EXPECT_EQ(h.GetContentArea(false), wide);
    h.toolbarsHidden = false;
  });
}

TEST_F(HudTest, TheLayoutButtonSitsOnTheLowerBarAndFadesWithTheSideMenu) {
  OnApp([&] {
    HudLayer& h = hud();
    EXPECT_TRUE(h.layoutButton.hidden);
    h.layoutButton.SetBounds(LmRect{0, 0, 80, 20});
    h.PositionToolbars();
    EXPECT_EQ(h.layoutButton.position_x, h.lowerNav.position_x);
    // The button is 20 high, so its top lies 20 above the lower bar's top and it rests on the bar.
    EXPECT_EQ(h.layoutButton.position_y, h.lowerNav.position_y - 20);
    h.sidebarMenu.opacity = 0.25f;
    // The update copies the side menu's opacity to the button.
    h.update(window());
    EXPECT_EQ(h.layoutButton.opacity, 0.25f);
  });
}

TEST_F(HudTest, TheOverlayAndTheDragPaneWorkInWindowPixels) {
  EXPECT_EQ(ToolbarsVisibleProperty(), u"true");
  OnApp([&] {
    Window* w = window();
    const float width = w->bounds.width, height = w->bounds.height;
    // The casts give both layers the common type the list needs, so one set of checks serves the
    // overlay and the drag pane.
    for (Layer* flat : {static_cast<Layer*>(&hud()), static_cast<Layer*>(&ui->GetMainLayer()->dragPane)}) {
      const PlanePoint top_left = flat->ConvertToWindow(0, 0);
      const PlanePoint bottom_right = flat->ConvertToWindow(width, height);
      // Within a tenth of a pixel.
      const float tenth = 0.1f / w->pixels_per_unit;
      EXPECT_NEAR(top_left.x, w->view_rect.x, tenth);
      EXPECT_NEAR(top_left.y, w->view_rect.y, tenth);
      EXPECT_NEAR(bottom_right.x, w->view_rect.x + w->view_rect.width, tenth);
      EXPECT_NEAR(bottom_right.y, w->view_rect.y + w->view_rect.height, tenth);
      // The pointer's way back goes through the inverse of the perspective
      // matrix: within half a pixel.
      const PlanePoint back = flat->ConvertFromWindow(Plane(250, 120).x, Plane(250, 120).y);
      EXPECT_NEAR(back.x, 250, 0.5);
      EXPECT_NEAR(back.y, 120, 0.5);
    }
  });
}

TEST_F(HudTest, TheHideSettingHidesTheWholeOverlay) {
  OnApp([&] {
    EXPECT_FALSE(hud().hidden);
    SetSettingOverride(u"Hud", u"Hide", u"true");
    // The setting is picked up by a layout pass, so one is requested here and the following Tick
    // carries it out.
    hud().SetNeedsLayout();
  });
  Tick(0.016);
  OnApp([&] { EXPECT_TRUE(hud().hidden); });
}

}  // namespace
}  // namespace lumetra
