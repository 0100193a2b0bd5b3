/*
 * Exercises the about panel from both ways in, the badge tile and the bar's logo, and follows it
 * through opening, its link buttons, and closing by click, by Escape or with the whole view. The
 * fixture adds a tile of its own to the overlay, and input goes in as window clicks and keys with
 * short runs in between for the fades. The panel's open flag changes at once while hidden follows
 * when the fade ends, so the tests check them at different moments. A separate test covers the
 * mirroring of image quads.
 */
#include "src/core/views/sidebar/about_panel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/hud_layer.h"
#include "tests/support/panel_view.h"
#include "tests/support/stats_events.h"

namespace lumetra {
namespace {

// A layer that can hold the keyboard focus, as a text field does.
class FocusableLayer : public Layer2D {
 public:
  FocusBehavior* focusBehavior() override { return &control; }
  ControlFocusBehavior control{this};
};

class AboutPanelTest : public ovtest::PanelView {
 protected:
  void SetUp() override {
    PanelView::SetUp();
    Open();
    OnApp([this] {
      tile = std::make_unique<AdThumbLayer>();
      // Covers x 600 to 690 and y 640 to 690, so the clicks at 620, 660 land on the tile.
      tile->SetFrame(600, 640, 90, 50);
      hud().AddChild(tile.get());
    });
  }
  void TearDown() override {
    // The tile belongs to the fixture, so it goes before the base class takes down the view it was
    // added to.
    OnApp([this] { tile.reset(); });
    PanelView::TearDown();
  }
  AdPanel& about() { return hud().aboutPanel; }
  int Clicks(int32_t id) {
    int n = 0;
    // Enters OnApp itself, so the tests call it between their own OnApp blocks.
    OnApp([&] { n = ovtest::CountEvents(*ui->GetStatsLog(), StatsLog::kButtonClick, id); });
    return n;
  }
  // The centre of a button in window pixels.
  PlanePoint Centre(const Button& b) {
    return {b.position_x + b.bounds.width / 2, b.position_y + b.bounds.height / 2};
  }

  std::unique_ptr<AdThumbLayer> tile;
};

TEST_F(AboutPanelTest, TheTileOpensThePanelAndLogsEveryClick) {
  Click(620, 660);
  // Lets the fade reach full opacity.
  Run(0.3);
  OnApp([&] {
    EXPECT_TRUE(about().open);
    EXPECT_FALSE(about().hidden);
    EXPECT_FLOAT_EQ(about().opacity, 1);
    EXPECT_EQ(about().parent->children.back(), &about()) << "brought to the front";
  });
  EXPECT_EQ(Clicks(kButtonLowerNavFullScreenOrvellaLogo), 1);
  // The panel is already open here, so the call changes nothing on show but still adds to the
  // count.
  OnApp([&] { tile->OpenAboutPanel(); });
  EXPECT_EQ(Clicks(kButtonLowerNavFullScreenOrvellaLogo), 2) << "logged again";
  OnApp([&] { EXPECT_TRUE(about().open); });
}

TEST_F(AboutPanelTest, ClosingTheViewClosesThePanelSoTheLogoOpensItAgain) {
  OnApp([&] {
    ui->GetHudLayer()->lowerNav.logoClicked();
    ASSERT_TRUE(about().open);
    ASSERT_FALSE(about().hidden);
    // Closing the view has to clear the open flag as well as hide the panel, and drop the
    // remembered focus, before the view is opened again.
    ui->close();
    EXPECT_TRUE(about().hidden);
    EXPECT_FALSE(about().open);
    EXPECT_FALSE(about().saved_focus) << "that focus was the closed window's";
  });
  Open();
  OnApp([&] {
    ui->GetHudLayer()->lowerNav.logoClicked();
    EXPECT_TRUE(about().open);
    EXPECT_FALSE(about().hidden);
    EXPECT_EQ(window()->focused_layer, &about());
  });
}

TEST_F(AboutPanelTest, LinkButtonsOpenPagesAndAClickBesideThemCloses) {
  OnApp([&] { about().Open(); });
  Run(0.3);
  std::vector<float> lefts;
  PlanePoint share;
  OnApp([&] {
    // Positions are valid only after a layout, so it is forced before they are read.
    about().LayoutIfNeeded();
    for (const Button* b : {&about().website_button, &about().feedback_button,
                            &about().enable_button, &about().share_button})
      lefts.push_back(b->position_x);
    share = Centre(about().share_button);
  });
  ASSERT_EQ(lefts.size(), 4u);
  EXPECT_LT(lefts[0], lefts[1]);
  EXPECT_LT(lefts[1], lefts[2]) << "website, feedback, enable, share";
  EXPECT_LT(lefts[2], lefts[3]);

  Click(share.x, share.y);
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened[0], u"http://client.orvella.com/share/");
  EXPECT_EQ(Clicks(kButtonAdScreenShareOrvella), 1);
  OnApp([&] {
    EXPECT_TRUE(about().open) << "the panel stays open";
    EXPECT_EQ(ui->GetStatsLog()->pending_close_mode,
              UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseShareOrvella);
  });

  // A point away from the link buttons closes the panel: open is cleared at once, and hidden is
  // set after the fade.
  Click(30, 300);
  OnApp([&] { EXPECT_FALSE(about().open); });
  Run(0.3);
  OnApp([&] { EXPECT_TRUE(about().hidden); });
}

TEST_F(AboutPanelTest, EscapeClosesOnReleaseAndTheFocusGoesBack) {
  // Created and destroyed inside OnApp blocks rather than by the test's scope, with a reference
  // for use in between.
  std::unique_ptr<FocusableLayer> held;
  OnApp([&] { held = std::make_unique<FocusableLayer>(); });
  FocusableLayer& field = *held;
  OnApp([&] {
    field.SetFrame(10, 10, 50, 20);
    hud().AddChild(&field);
    // The field must hold the focus before the panel opens, since that is the focus to be given
    // back.
    ASSERT_TRUE(ui->GetFocusChain()->SetFocus(&field));
    about().Open();
    EXPECT_EQ(window()->focused_layer, &about());
  });
  Key(kKeyEscape, true);
  // Another key while Escape is down shows that the window is still receiving keys and that the
  // press of Escape did not close the panel.
  Key('A', true);
  OnApp([&] {
    EXPECT_TRUE(about().open) << "closed on the release only";
    EXPECT_EQ(window()->last_event.key, 'A');
  });
  Key(kKeyEscape, false);
  OnApp([&] {
    EXPECT_FALSE(about().open);
    EXPECT_EQ(window()->focused_layer, &field);
    held.reset();
  });
}

TEST_F(AboutPanelTest, ALayoutBadgeReplacesImageAndActionUntilReset) {
  int custom = 0;
  const BitmapImage image(Bitmap::CreateFilled(40, 20, 1, 0, 0, 1));
  // The custom action takes the place of the built-in one, so a click raises the counter and logs
  // nothing. After the reset it is the other way round.
  OnApp([&] { tile->SetBadge(image, [&] { ++custom; }); });
  Click(620, 660);
  EXPECT_EQ(custom, 1);
  EXPECT_EQ(Clicks(kButtonLowerNavFullScreenOrvellaLogo), 0);
  OnApp([&] {
    EXPECT_EQ(tile->badge, image);
    tile->ResetBadge();
    EXPECT_EQ(tile->badge, UIParts::Instance().GetPart("sa.orvella"));
  });
  Click(620, 660);
  EXPECT_EQ(custom, 1);
  EXPECT_EQ(Clicks(kButtonLowerNavFullScreenOrvellaLogo), 1);
}

TEST(MirrorImage, TurnsTheQuadsCorners) {
  BitmapImage image;
  // Lower left, lower right, upper right, upper left.
  image.quad = TextureQuad{{0, 16, 16, 16, 16, 0, 0, 0}};
  // Mirroring left to right swaps the two lower corners and the two upper ones, so the lower left
  // goes from 0, 16 to 16, 16. Top to bottom swaps lower with upper, giving 0, 0 there, and both
  // together give 16, 0.
  struct Case {
    bool left_right, top_bottom;
    TextureQuad expected;
  } cases[] = {
      {true, false, {{16, 16, 0, 16, 0, 0, 16, 0}}},
      {false, true, {{0, 0, 16, 0, 16, 16, 0, 16}}},
      {true, true, {{16, 0, 0, 0, 0, 16, 16, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left_right << c.top_bottom);
    EXPECT_EQ(MirrorImage(image, c.left_right, c.top_bottom).quad, c.expected);
  }
}

}  // namespace
}  // namespace lumetra
