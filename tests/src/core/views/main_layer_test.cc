/*
 * Checks which keys and mouse presses the main layer handles itself and what it does with them:
 * toolbars, full screen, focus by Tab, feed history and pointer capture. Some tests call keyDown
 * directly to see whether a key counts as used, and others send it through the window to see that
 * it gets past the wall. The fixture opens a wall view and adds one focusable control to the
 * overlay, so that stepping forward and backward through the focus chain ends on different layers.
 * While the content layer switches displays, keys are expected to be refused.
 */
#include "src/core/views/main_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/core/feeds/content_feed.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/ui_controller.h"
#include "tests/support/trace_layer.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using ovtest::KeyDown;
using ovtest::WallView;

// A window with the wall shown and two focusable controls in the overlay:
// the search field's text, first, and one control of the test's, last.
class MainLayerKeys : public WallView {
 protected:
  // The view must be open before the control is added. Being added after the search field makes
  // the control the last in the focus chain, which Shift+Tab relies on.
  void SetUp() override {
    WallView::SetUp();
    Open();
    OnApp([this] {
      control = std::make_unique<ovtest::TraceLayer>("control", &trace);
      control->MakeControl();
      main()->hud.AddChild(control.get());
    });
  }
  // The test owns the control, so it is destroyed while the overlay it was added to still exists,
  // and before the view closes.
  void TearDown() override {
    OnApp([this] {
      control.reset();
      ui->close();
    });
    WallView::TearDown();
  }
  MainLayer* main() { return ui->GetMainLayer(); }
  Layer* search() { return &main()->hud.upperNav.searchLayer.text; }

  // Declared before the control, which keeps its address, so that it is destroyed after it.
  std::vector<std::string> trace;
  std::unique_ptr<ovtest::TraceLayer> control;
};

TEST_F(MainLayerKeys, TheRootKeyTable) {
  // Escape leaves full screen, and in an embedded window it is used up without effect. With Alt it
  // toggles the toolbars in either placement. The last column is an index into the expected layers
  // below, where false counts as 0, no focus.
  struct Case {
    const char* name;
    uint16_t key;
    int modifiers;
    int32_t placement;
    bool used;
    bool toggles_toolbars;
    bool leaves_full_screen;
    // 0 nothing, 1 the search field's text, 2 the test's control.
    int focuses;
  } cases[] = {
      {"F8", kKeyF8, 0, UIController::kFullScreenPlacement, true, true, false, false},
      {"Escape full screen", kKeyEscape, 0, UIController::kFullScreenPlacement, true, false, true, false},
      {"Escape embedded", kKeyEscape, 0, UIController::kEmbeddedPlacement, true, false, false, false},
      {"Alt+Escape full screen", kKeyEscape, kModifierAlt, UIController::kFullScreenPlacement, true, true, false, false},
      {"Alt+Escape embedded", kKeyEscape, kModifierAlt, UIController::kEmbeddedPlacement, true, true, false, false},
      {"Tab", kKeyTab, 0, UIController::kFullScreenPlacement, true, false, false, 1},
      {"Shift+Tab", kKeyTab, kModifierShift, UIController::kFullScreenPlacement, true, false, false, 2},
      {"Control+Tab", kKeyTab, kModifierControl, UIController::kFullScreenPlacement, true, false, false, 0},
      {"Alt+Tab", kKeyTab, kModifierAlt, UIController::kFullScreenPlacement, true, false, false, false},
      {"a letter", 'a', 0, UIController::kFullScreenPlacement, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnApp([&] {
      Window* shown = ui->GetWindow();
      // Tab moves on from the present focus, so each row starts with none: forward then finds the
      // first layer and backward the last. Without this the Shift+Tab row would start from the
      // search field.
      ui->GetFocusChain()->DropFocus();
      // Set directly, so that a row does not depend on the Escape row before it having left full
      // screen.
      shown->placement_mode = c.placement;
      const bool hidden_before = main()->hud.toolbarsHidden;
      const bool full_screen_before = ui->is_full_screen();
      EXPECT_EQ(main()->keyDown(KeyDown(c.key, c.modifiers)), c.used);
      // Compared with the value before the key, because the toggles carry over: the F8 row flips
      // it and the first Alt+Escape row flips it again.
      EXPECT_EQ(main()->hud.toolbarsHidden != hidden_before, c.toggles_toolbars);
      EXPECT_EQ(ui->is_full_screen() != full_screen_before, c.leaves_full_screen);
      if (c.leaves_full_screen) {
        EXPECT_EQ(shown->placement_mode, UIController::kEmbeddedPlacement);
      }
      Layer* const expected[] = {nullptr, search(), control.get()};
      // With focuses at 2, for example, the test's control must hold the focus; with 0 the entry
      // is null.
      EXPECT_EQ(shown->focused_layer, expected[c.focuses]);
    });
  }
}

TEST_F(MainLayerKeys, KeysTheWallLeavesReachTheRoot) {
  OnApp([&] {
    Window* shown = ui->GetWindow();
    // The wall has to be the layer that gets the keys first, or the test would not show that it
    // passes F8 on.
    ASSERT_EQ(shown->key_layer, &main()->content.wall);
    const bool hidden_before = main()->hud.toolbarsHidden;
    shown->HandleKey(NativeEvent{}, kKeyF8, true, 0);
    EXPECT_NE(main()->hud.toolbarsHidden, hidden_before);
  });
}

TEST_F(MainLayerKeys, BackspaceAndAltArrowsStepThroughTheHistory) {
  constexpr char16_t kA[] = u"http://127.0.0.1:9/a.xml";
  constexpr char16_t kB[] = u"http://127.0.0.1:9/b.xml";
  // In one go: the feeds' loads (which fail) are not let in between.
  OnApp([&] {
    FeedController* feeds = ui->GetFeedController();
    // Opening both in this order leaves the second on show with the first one step behind it.
    for (const char16_t* url : {kA, kB})
      feeds->OpenLocation({url, u"", u""});
    // A text field with the focus would claim Backspace, as the end of this test shows.
    ui->GetFocusChain()->DropFocus();
    Window* shown = ui->GetWindow();
    // The rows are one walk through the history, each starting where the last ended. From b.xml it
    // goes to a.xml, stays, goes to b.xml, stays, and returns to a.xml, where the plain arrow
    // changes nothing.
    struct Step {
      const char* name;
      uint16_t key;
      int modifiers;
      const char16_t* feed;  // on show afterwards
    } steps[] = {
        {"Backspace", kKeyBackspace, 0, kA},
        {"Backspace with nothing before", kKeyBackspace, 0, kA},
        {"Alt+Right", kKeyRightArrow, kModifierAlt, kB},
        {"Alt+Right with nothing after", kKeyRightArrow, kModifierAlt, kB},
        {"Alt+Left", kKeyLeftArrow, kModifierAlt, kA},
        {"Right alone moves on the wall", kKeyRightArrow, 0, kA},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      // Through the window, as a person's key comes: the wall passes them on.
      shown->HandleKey(NativeEvent{}, step.key, true, step.modifiers);
      EXPECT_EQ(feeds->GetCurrentFeed()->GetUrl(), step.feed);
    }
    // With no step to take the keys are still used up; without Alt the
    // arrows are not the root's.
    EXPECT_TRUE(main()->keyDown(KeyDown(kKeyBackspace)));
    EXPECT_TRUE(main()->keyDown(KeyDown(kKeyLeftArrow, kModifierAlt)));
    EXPECT_FALSE(main()->keyDown(KeyDown(kKeyLeftArrow)));
    EXPECT_EQ(feeds->GetCurrentFeed()->GetUrl(), kA);
    // No step taken went home: the side menu was never asked for Channels.
    EXPECT_TRUE(ui->GetSidebarMenuController()->requests.empty());
    // Backspace belongs to a text field that has the focus, even an empty one.
    shown->SetFocusedLayer(search());
    EXPECT_FALSE(main()->keyDown(KeyDown(kKeyBackspace)));
    EXPECT_EQ(feeds->GetCurrentFeed()->GetUrl(), kA);
  });
}

TEST_F(MainLayerKeys, TabWithNothingFocusableLeavesFocusCleared) {
  OnApp([&] {
    // Takes the control out of the overlay while the test still owns it. Hiding the search layer
    // is enough to take the text inside it out of the chain.
    control->RemoveFromParent();
    main()->hud.upperNav.searchLayer.hidden = true;
    Window* shown = ui->GetWindow();
    // Tab counts as used even when it finds nowhere to go.
    EXPECT_TRUE(main()->keyDown(KeyDown(kKeyTab)));
    EXPECT_EQ(shown->focused_layer, nullptr);
  });
}

TEST_F(MainLayerKeys, NoKeyIsHandledWhileTheDisplaysSwitch) {
  OnApp([&] {
    ContentFeedPtr feed = ContentFeed::CreateEmpty();
    auto item = std::make_shared<ContentItem>(feed);
    item->guid = u"one";
    // One item built by hand is enough to select and show, without loading a feed.
    feed->AddItem(u"http://photos.example/feed.xml", item, true);
    ui->GetFeedController()->SetFeed(feed);
    ui->GetFeedController()->SelectItem(item);
    ui->ShowDetail();
    // The transition has to be under way at this point, otherwise the refusal below would have
    // another cause.
    ASSERT_EQ(main()->content.transition_state(), ContentLayer::kTransitionRunning);
    const bool hidden_before = main()->hud.toolbarsHidden;
    EXPECT_FALSE(main()->keyDown(KeyDown(kKeyF8)));
    EXPECT_EQ(main()->hud.toolbarsHidden, hidden_before);
  });
  // Gives the transition ample time to finish; the assertion that follows confirms that it has.
  // The same key is then accepted.
  Tick(5);
  OnApp([&] {
    ASSERT_EQ(main()->content.transition_state(), ContentLayer::kTransitionNone);
    EXPECT_TRUE(main()->keyDown(KeyDown(kKeyF8)));
  });
}

TEST_F(MainLayerKeys, APressOnTheBackgroundDropsFocusAndCapturesThePointer) {
  OnApp([&] {
    Window* shown = ui->GetWindow();
    // Shift+Tab puts the focus on the test's control, so that the press has a focus to take away.
    ASSERT_TRUE(main()->keyDown(KeyDown(kKeyTab, kModifierShift)));
    ASSERT_EQ(shown->focused_layer, control.get());
    // The wall takes the presses on its own background; without it the
    // press reaches the main layer.
    main()->content.wall.hidden = true;
    shown->HandleMouseButton(NativeEvent{}, true, 0, 1, 0, shown->bounds.width / 2,
                             shown->bounds.height / 2);
    EXPECT_EQ(shown->focused_layer, nullptr);
    // The chain keeps its own place besides the window's focused layer, and both must be cleared.
    EXPECT_EQ(ui->GetFocusChain()->current_group, -1);
    EXPECT_EQ(shown->captured_layer, main());
    // The matching release, so that the test does not end with a button held down.
    shown->HandleMouseButton(NativeEvent{}, false, 0, 1, 0, shown->bounds.width / 2,
                             shown->bounds.height / 2);
  });
}

}  // namespace
}  // namespace lumetra
