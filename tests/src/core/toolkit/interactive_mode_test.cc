/*
 * Opens a wall and checks how its interactive mode is switched on by a timeout or a key, switched
 * off by Escape or a click, and shown by a fade layer in front of the wall. The tests do their
 * work inside OnApp blocks and move time on with Tick between those blocks. They then compare the
 * mode's flag, the fade's opacity and the list of signalled states. The fixture fills that list
 * from a slot that it connects once the wall is open and takes off again before closing it.
 */
#include "src/core/toolkit/interactive_mode_mgr.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <vector>

#include "src/core/render/frame_clock.h"
#include "src/core/views/fade_layer.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;
using ovtest::KeyDown;
using ovtest::WallView;

// The wall shown, with every state the interactive-mode signal carries.
class InteractiveMode : public WallView, public has_slots {
 protected:
  void SetUp() override {
    WallView::SetUp();
    Open();
    OnApp([this] { mode()->connect(this, &InteractiveMode::changed); });
  }
  void TearDown() override {
    OnApp([this] {
      // Taken off before the close, so that a signal sent while closing cannot reach a fixture
      // that is being torn down.
      mode()->disconnect(this);
      ui->close();
    });
    WallView::TearDown();
  }
  void changed(bool on) { states.push_back(on); }
  InteractiveModeMgr* mode() { return ui->GetInteractiveModeMgr(); }
  FadeLayer& fade() { return ui->GetWallLayer()->fadeLayer; }

  // One entry per signal, in order, so a missing or repeated signal shows up as well as a wrong
  // state.
  std::vector<bool> states;
};

TEST_F(InteractiveMode, TurnsOnOnceFifteenSecondsAfterTheSelection) {
  // Keeps the clock from being 0 when it is read as the selection time, since 0 stands for no
  // selection.
  Tick(1);
  OnApp([&] { mode()->set_selection_time(GetFrameClock()); });
  Tick(14.9);
  OnApp([&] {
    mode()->CheckTimeout();
    EXPECT_FALSE(mode()->active);
  });
  // The selection was 14.9 seconds old above and is now 15, so reaching the limit exactly is
  // enough.
  Tick(0.1);
  OnApp([&] {
    mode()->CheckTimeout();
    // The second check must not signal again: states holds a single true, and the selection time
    // is back at 0.
    mode()->CheckTimeout();
    EXPECT_TRUE(mode()->active);
    EXPECT_EQ(mode()->selection_time, 0);
    EXPECT_EQ(states, std::vector<bool>{true});
  });
}

TEST_F(InteractiveMode, ASelectionTimeOfZeroNeverTurnsItOn) {
  Tick(1000);
  OnApp([&] {
    mode()->CheckTimeout();
    EXPECT_FALSE(mode()->active);
    EXPECT_TRUE(states.empty());
  });
}

TEST_F(InteractiveMode, KeysTurnItOnAndAreUsedUpOnceOn) {
  struct Case {
    const char* name;
    // The key that turns the mode on is not used up: 'p' while off gives active but returns false.
    // Once the mode is on, the tested keys are used, and Escape is the one that ends it.
    uint16_t key;
    bool active_before;
    bool used;
    bool active_after;
  } cases[] = {
      {"Tab while off", kKeyTab, false, false, false},
      {"Escape while off", kKeyEscape, false, false, false},
      {"up while off", kKeyUpArrow, false, false, false},
      {"down while off", kKeyDownArrow, false, false, false},
      {"left while off", kKeyLeftArrow, false, false, false},
      {"right while off", kKeyRightArrow, false, false, false},
      {"a letter while off", 'p', false, false, true},
      {"Enter while off", kKeyEnter, false, false, true},
      {"a letter while on", 'p', true, true, true},
      {"an arrow while on", kKeyLeftArrow, true, true, true},
      {"Escape while on", kKeyEscape, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnApp([&] {
      mode()->SetInteractive(c.active_before);
      // The rows share one wall, so setting up a row may itself send a signal, which is dropped
      // here.
      states.clear();
      EXPECT_EQ(mode()->HandleKeyDown(KeyDown(c.key)), c.used);
      EXPECT_EQ(mode()->active, c.active_after);
      if (c.active_after != c.active_before)
        EXPECT_EQ(states, std::vector<bool>{c.active_after});
      else
        EXPECT_TRUE(states.empty());
    });
  }
}

// The fade pass.

TEST_F(InteractiveMode, TheFadeFollowsTheModeFromWhereverItIs) {
  OnApp([&] {
    EXPECT_TRUE(fade().hidden);
    mode()->SetInteractive(true);
    EXPECT_FALSE(fade().hidden);
    EXPECT_EQ(fade().opacity, 0);
  });
  Tick(FadeLayer::kFadeInSeconds / 2);
  OnApp([&] {
    EXPECT_NEAR(fade().opacity, 0.35f, 1e-3f);
    // Turned off at 0.35, the fade starts from there rather than from its full opacity, and half
    // the fade-out time leaves 0.175.
    mode()->SetInteractive(false);
  });
  Tick(FadeLayer::kFadeOutSeconds / 2);
  OnApp([&] {
    EXPECT_NEAR(fade().opacity, 0.175f, 1e-3f) << "half way from 0.35 to 0";
    EXPECT_FALSE(fade().hidden);
  });
  // The extra hundredth of a second carries the clock past the end of the fade, where the layer
  // must also become hidden.
  Tick(FadeLayer::kFadeOutSeconds / 2 + 0.01);
  OnApp([&] {
    EXPECT_EQ(fade().opacity, 0);
    EXPECT_TRUE(fade().hidden);
    // Off again while off: nothing starts.
    mode()->SetInteractive(false);
    EXPECT_FALSE(fade().fade.IsRunning());
  });
  Tick(1);
  OnApp([&] { EXPECT_TRUE(fade().hidden); });
}

TEST_F(InteractiveMode, TheShownFadeDarkensTheWindowInFrontOfTheWall) {
  OnApp([&] { mode()->SetInteractive(true); });
  Tick(FadeLayer::kFadeInSeconds + 0.5);
  OnApp([&] {
    ASSERT_FALSE(fade().hidden);
    EXPECT_FLOAT_EQ(fade().opacity, FadeLayer::kShownOpacity);
    RecordingWindow* shown = window();
    // Forgets what earlier frames drew, so the quads searched below come from this one paint.
    shown->ClearCalls();
    shown->Paint();
    const auto solids = shown->CallsOf(RecordingWindow::Op::kDrawSolidQuad);
    // The fade's quad covers the view; the side menu draws its own thin
    // lines after it.
    auto covering = std::find_if(solids.rbegin(), solids.rend(), [&](const auto& call) {
      return call.quad == Quad::FromRect(shown->view_rect);
    });
    ASSERT_NE(covering, solids.rend());
    const RecordingWindow::Call& dark = *covering;
    EXPECT_FLOAT_EQ(dark.color.red, 0);
    EXPECT_FLOAT_EQ(dark.color.green, 0);
    EXPECT_FLOAT_EQ(dark.color.blue, 0);
    EXPECT_NEAR(dark.color.alpha, FadeLayer::kShownOpacity, 1e-4f);
    // The quad covers the view: the whole plane one unit in front of the eye.
    EXPECT_EQ(dark.quad, Quad::FromRect(shown->view_rect));
  });
}

TEST_F(InteractiveMode, AClickOnTheFadeEndsTheModeAndOnlyThenIsTaken) {
  OnApp([&] {
    InputEvent press;
    press.type = kEventMouseButton;
    press.down = true;
    // With the mode off the fade leaves the press alone, and states later shows that it sent no
    // signal either.
    EXPECT_FALSE(fade().mouseDown(press));
    mode()->SetInteractive(true);
    EXPECT_TRUE(fade().mouseDown(press));
    EXPECT_FALSE(mode()->active);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
  });
}

}  // namespace
}  // namespace lumetra
