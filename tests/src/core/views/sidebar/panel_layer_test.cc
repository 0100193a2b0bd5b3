/*
 * Runs a panel through its life in an opened view: fading in and out, Escape, mouse drags, title
 * buttons, background and spinner. The panel belongs to the application thread, so the tests
 * change and read it inside OnApp, and between those blocks Tick and Run let time pass so that
 * fades progress. A subclass writes down the notices it receives, which lets a test check both
 * what was sent and when. Anything that needs a fully shown or hidden panel first runs longer than
 * the quarter-second fade.
 */
#include "src/core/views/sidebar/panel_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/core/render/window.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/hud_layer.h"
#include "tests/support/panel_view.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;
using Op = RecordingWindow::Op;

// Records the subclass notices in order.
class TracePanel : public PanelLayer {
 public:
  void panelCancelled() override { trace.push_back("cancelled"); }
  void willShow() override { trace.push_back("willShow"); }
  void didShow() override { trace.push_back("didShow"); }
  void willHide() override { trace.push_back("willHide"); }
  void didHide() override { trace.push_back("didHide"); }
  // Counts exact matches, so a notice that came twice shows up as 2 rather than just as present.
  int Count(const std::string& what) const {
    return static_cast<int>(std::count(trace.begin(), trace.end(), what));
  }
  // Kept in order of arrival and not cleared between steps, so the counts in a test add up from
  // its start.
  std::vector<std::string> trace;
};

class PanelLayerTest : public ovtest::PanelView {
 protected:
  void SetUp() override {
    PanelView::SetUp();
    Open();
    OnApp([this] {
      panel = std::make_unique<TracePanel>();
      panel->SetFrame(100, 100, 300, 200);
      // The layer tree gets a plain pointer while the fixture keeps the ownership, so the panel
      // has to be destroyed by the fixture.
      hud().AddChild(panel.get());
    });
  }
  void TearDown() override {
    // The panel goes first, on the application thread and while the view it was added to still
    // exists; only then is the view taken down.
    OnApp([this] { panel.reset(); });
    PanelView::TearDown();
  }
  // The value is copied out through a local, which works because OnApp finishes the block before
  // it returns.
  float Opacity() {
    float value = 0;
    OnApp([&] { value = panel->opacity; });
    return value;
  }
  bool Hidden() {
    bool value = false;
    OnApp([&] { value = panel->hidden; });
    return value;
  }

  std::unique_ptr<TracePanel> panel;
};

// Opacity is checked before the fade, half way and just past its end, with didShow due at the end
// and not at the start.
TEST_F(PanelLayerTest, ShowFadesInOverAQuarterSecondAndTellsTheSubclass) {
  EXPECT_TRUE(Hidden());
  EXPECT_EQ(Opacity(), 0);
  OnApp([&] { panel->Show(); });
  EXPECT_FALSE(Hidden()) << "shown from the start of the fade";
  EXPECT_EQ(panel->trace, (std::vector<std::string>{"willShow"}));
  // Half of the 0.25 s fade; the eased curve passes through 0.5 there, as a straight one would.
  Tick(0.125);
  EXPECT_NEAR(Opacity(), 0.5f, 0.02f) << "half way on the eased curve";
  EXPECT_EQ(panel->Count("didShow"), 0);
  // 0.125 + 0.13 = 0.255 s, just past the end of the fade, so the opacity is exactly 1 and needs
  // no tolerance.
  Tick(0.13);
  EXPECT_FLOAT_EQ(Opacity(), 1);
  EXPECT_EQ(panel->Count("didShow"), 1);
  // Shown again: no new fade, didShow at once.
  OnApp([&] { panel->Show(); });
  // One didShow came from the end of the fade and the second from this call, with no tick in
  // between.
  EXPECT_EQ(panel->Count("didShow"), 2);
  EXPECT_FLOAT_EQ(Opacity(), 1);
}

// Hidden is set at the end of the fade, since setting it at the start would make the panel vanish
// at once.
TEST_F(PanelLayerTest, HideFadesOutAndOnlyThenSetsHidden) {
  OnApp([&] { panel->Hide(); });
  EXPECT_TRUE(panel->trace.empty()) << "hiding a hidden panel does nothing";
  OnApp([&] { panel->Show(); });
  Run(0.3);
  OnApp([&] { panel->Hide(); });
  EXPECT_EQ(panel->Count("willHide"), 1);
  // 0.1 s is less than half of the fade, so the opacity is still above 0.5; the 0.2 s run below
  // brings the total to 0.3 s, past the end.
  Tick(0.1);
  EXPECT_FALSE(Hidden()) << "a fading panel still draws";
  EXPECT_GT(Opacity(), 0.5f);
  Run(0.2);
  EXPECT_TRUE(Hidden());
  EXPECT_EQ(Opacity(), 0);
  EXPECT_EQ(panel->trace.back(), "didHide");
}

// A fade-out that began at full opacity would flash here, so the reading right after Hide, before
// any tick, must equal the one before it. The fade-in never reaches its end, hence no didShow.
TEST_F(PanelLayerTest, HideDuringTheFadeInTurnsBackFromTheCurrentOpacity) {
  OnApp([&] { panel->Show(); });
  Tick(0.125);
  const float reached = Opacity();
  OnApp([&] { panel->Hide(); });
  EXPECT_NEAR(Opacity(), reached, 0.01f) << "no jump";
  Tick(0.05);
  EXPECT_LT(Opacity(), reached);
  Run(0.3);
  EXPECT_TRUE(Hidden());
  EXPECT_EQ(panel->Count("didShow"), 0);
}

// Both keys arrive in one turn of the application thread, so the second meets a panel that is
// fading but not yet hidden. It is swallowed without a second cancel or a second willHide.
TEST_F(PanelLayerTest, EscapeCancelsOnceWhileThePanelFadesOut) {
  OnApp([&] { panel->Show(); });
  Run(0.3);
  bool taken[2] = {};
  OnApp([&] {
    taken[0] = panel->keyDown(ovtest::KeyDownEvent(kKeyEscape));
    taken[1] = panel->keyDown(ovtest::KeyDownEvent(kKeyEscape));
  });
  EXPECT_TRUE(taken[0]);
  EXPECT_TRUE(taken[1]) << "the second Escape is taken too";
  EXPECT_EQ(panel->Count("cancelled"), 1);
  EXPECT_EQ(panel->Count("willHide"), 1);
  // Starts as true so that the false checked below must come from keyDown.
  bool other = true;
  OnApp([&] { other = panel->keyDown(ovtest::KeyDownEvent('A')); });
  EXPECT_FALSE(other) << "other keys go on to the parents";
}

// The frame follows the distance from press to release. The move goes by (40, -30), so (100, 100)
// becomes (140, 70); the resize goes by (60, 10), so 300 x 200 becomes 360 x 210. Below the floor,
// 300 - 242 and 200 - 142 both give 58, which is raised to 200 x 120. Pressing the grip of a
// fixed-size panel neither resizes nor moves it.
TEST_F(PanelLayerTest, DraggingMovesAndResizingStopsAtTheSmallestSize) {
  struct Case {
    const char* what;
    bool resizable;
    float press_x, press_y;  // window pixels, the panel at (100, 100) 300 x 200
    float to_x, to_y;
    LmRect frame;  // x, y, width, height afterwards
  } cases[] = {
      {"move", false, 150, 150, 190, 120, {140, 70, 300, 200}},
      {"resize", true, 392, 292, 452, 302, {100, 100, 360, 210}},
      {"resize below the floor", true, 392, 292, 150, 150, {100, 100, 200, 120}},
      {"grip of a fixed-size panel", false, 392, 292, 452, 302, {100, 100, 300, 200}},
  };
  // One panel serves all the cases, so each one sets the frame again to undo the previous drag.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnApp([&] {
      panel->resizable = c.resizable;
      panel->SetFrame(100, 100, 300, 200);
      panel->Show();
      // Places the grip for the new frame before the press: it starts at 288, 188 in the panel,
      // window pixel (388, 288), so a press at (392, 292) lands on it.
      panel->layout();
    });
    Run(0.3);
    Press(c.press_x, c.press_y);
    Move(c.to_x, c.to_y);
    Release(c.to_x, c.to_y);
    OnApp([&] {
      EXPECT_EQ(panel->position_x, c.frame.x);
      EXPECT_EQ(panel->position_y, c.frame.y);
      EXPECT_EQ(panel->bounds.width, c.frame.width);
      EXPECT_EQ(panel->bounds.height, c.frame.height);
      EXPECT_EQ(panel->drag_mode, kPanelDragNone);
    });
  }
}

// The size floor applies to a plain move too: dragging by (10, 5) shifts the corner to (110, 105)
// and also enlarges the 150 x 80 panel. This is checked before the release, so it happens during
// the drag.
TEST_F(PanelLayerTest, MovingASmallPanelGrowsItToTheSmallestSize) {
  OnApp([&] {
    panel->SetFrame(100, 100, 150, 80);
    panel->Show();
  });
  Run(0.3);
  Press(110, 110);
  Move(120, 115);
  OnApp([&] {
    EXPECT_EQ(panel->position_x, 110);
    EXPECT_EQ(panel->position_y, 105);
    EXPECT_EQ(panel->bounds.width, PanelLayer::kMinWidth);
    EXPECT_EQ(panel->bounds.height, PanelLayer::kMinHeight);
  });
  Release(120, 115);
}

TEST_F(PanelLayerTest, TitleButtonsGrowLeftwardsFromTheRightEdge) {
  OnApp([&] {
    UIParts& parts = UIParts::Instance();
    for (int i = 0; i < 3; ++i)
      panel->AddTitleButton(parts.GetPart("icon.close"), parts.GetPart("icon.close.dn"), u"close",
                            nullptr);
    panel->layout();
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const Button& b = *panel->title_buttons[static_cast<size_t>(i)];
      // Gives 274, 248 and 222: each button is 24 wide with a gap of 2, and the first ends 2 short
      // of the right edge at 298.
      EXPECT_EQ(b.position_x, 300 - 26 * (i + 1));
      EXPECT_EQ(b.position_y, 0);
      EXPECT_EQ(b.bounds.width, 24);
      EXPECT_EQ(b.tooltip, u"close");
    }
    EXPECT_EQ(panel->children.back(), &panel->grip_hit_layer) << "the grip is hit first";
    EXPECT_EQ(panel->grip_hit_layer.position_x, 288);
  });
}

// The popup background reaches past the bounds; the grip is drawn faintly.
TEST_F(PanelLayerTest, PopupStyleDrawsItsShadowOutsideAndTheGrip) {
  OnApp([&] {
    panel->SetStyle(kPanelStylePopup);
    panel->resizable = true;
    RecordingWindow& w = *window();
    // Drops the calls recorded so far, so that the counts below belong to this one draw.
    w.ClearCalls();
    panel->draw(&w);
    const auto quads = w.CallsOf(Op::kDrawImageQuad);
    ASSERT_EQ(quads.size(), 10u) << "nine parts and the grip";
    // The first of the nine (left edge) starts 27 left of the bounds; the
    // grip last, at (288, 188).
    EXPECT_FLOAT_EQ(quads[0].quad.v[9], -27);
    // The grip is 12 in from the right and bottom edges of the 300 x 200 panel.
    EXPECT_FLOAT_EQ(quads.back().quad.v[9], 288);
    EXPECT_FLOAT_EQ(quads.back().quad.v[10], 188);
    const auto alphas = w.CallsOf(Op::kSetAlpha);
    ASSERT_GE(alphas.size(), 2u);
    // One more alpha call follows the grip's, which is why the grip's is the last but one.
    EXPECT_FLOAT_EQ(alphas[alphas.size() - 2].value, PanelLayer::kGripAlpha);
  });
}

// Expects each frame in two draws running, except for the very first: 0, 1, 1, 2, 2 and so on.
// Draw 22 gives 23 / 2 = 11 and draw 23 gives 24 / 2 = 12, which wraps to 0, so 26 draws cover the
// full cycle and its restart.
TEST_F(PanelLayerTest, TheSpinnerCyclesThroughItsTwelveFrames) {
  std::vector<int> frames;
  OnApp([&] {
    panel->SetStyle(kPanelStylePopup);
    panel->startWorking({45, 155});
  });
  for (int i = 0; i < 26; ++i) {
    OnApp([&] {
      RecordingWindow& w = *window();
      w.ClearCalls();
      panel->draw(&w);
      const WorkingIndicator& spinner = *panel->working_indicator;
      for (const auto& call : w.CallsOf(Op::kDrawImageQuad)) {
        // The spinner's quad is told from the background parts by its left edge, the x given to
        // startWorking.
        if (call.quad.v[9] != 45)
          continue;
        // The frame number is found by comparing the drawn texture with those of the spinner's
        // images.
        for (int f = 0; f < WorkingIndicator::kFrameCount; ++f) {
          if (call.tex == spinner.images[f].quad)
            frames.push_back(f);
        }
      }
    });
    Tick(0.08);
  }
  // Drawn every 0.08 s: a draw ends the step (and advances), the next one
  // starts the following step.
  ASSERT_EQ(frames.size(), 26u);
  EXPECT_EQ(frames[0], 0) << "the first draw starts a step without advancing";
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(frames[i], static_cast<int>((i + 1) / 2 % 12)) << i;
  EXPECT_EQ(frames[22], 11);
  EXPECT_EQ(frames[23], 0) << "after frame 11 comes frame 0";

  // Without a background style nothing is drawn, the spinner neither.
  OnApp([&] {
    // The spinner is still working at this point, so the empty draw list comes from the style
    // alone.
    panel->SetStyle(kPanelStyleNone);
    RecordingWindow& w = *window();
    w.ClearCalls();
    panel->draw(&w);
    EXPECT_TRUE(w.Draws().empty());
    panel->stopWorking();
    EXPECT_FALSE(panel->working);
  });
}

}  // namespace
}  // namespace lumetra
