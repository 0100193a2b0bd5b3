/*
 * Drives the detail view through item changes, input, slideshow control and hand-overs to and from
 * the wall, and checks its layers, animations and logged modes after each step. Each test starts
 * in detail mode on item 3. Selecting another item puts a layout in incomingLayout; once complete
 * it becomes currentLayout, and the one it replaces fades out as previousLayout. Hold() keeps a
 * load unfinished, Complete() lets it finish and Tick() moves time on, so a test decides when each
 * stage happens. State is read and changed inside OnApp blocks, with the ticks between them.
 */
#include "src/core/views/detail_layer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "src/core/render/frame_clock.h"
#include "src/core/toolkit/drag_pane.h"
#include "src/core/toolkit/interactive_mode_mgr.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/lower_nav_layer.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/slideshow_controller.h"
#include "src/core/views/ui_controller.h"
#include "tests/support/detail_view.h"

namespace lumetra {
namespace {

using ovtest::DetailView;
using ovtest::KeyDown;
using ovtest::RecordingWindow;

class DetailLayerTest : public DetailView {
 protected:
  void SetUp() override {
    DetailView::SetUp();
    EnterDetail(3);
  }
  ContentLayer& content() { return ui->GetMainLayer()->content; }
  // Selects |index| with its layout still loading.
  void SelectLoading(int index) {
    // Hold() follows the selection within the same block, so no tick can finish the new layout
    // before it is held. Tests end the wait with Complete(), or leave the item loading to see how
    // the view copes.
    OnApp([&] {
      feeds()->SelectItem(Item(index));
      Hold();
    });
  }
};

// Follows one change from item 3 to item 4 through its three stages: loading with item 3 still
// shown, both layouts fading, and item 4 alone.
TEST_F(DetailLayerTest, TheNextItemLoadsOffScreenAndCrossfadesIn) {
  OvLayoutLayer* first = nullptr;
  OnApp([&] {
    ASSERT_TRUE(ui->IsDetailMode());
    // This raw pointer outlives the block. The layer belongs to currentLayout first and to
    // previousLayout during the fade, so it is last read before the tick that ends the fade and
    // releases it.
    first = detail().currentLayout.get();
    ASSERT_EQ(ItemOf(first), 3);
    EXPECT_EQ(first->display_state, OvLayoutLayer::kDisplayFullScreen);
  });
  SelectLoading(4);
  Tick(0.1);
  OnApp([&] {
    EXPECT_EQ(detail().currentLayout.get(), first) << "the shown item stays while the next loads";
    ASSERT_TRUE(detail().incomingLayout);
    EXPECT_EQ(ItemOf(detail().incomingLayout.get()), 4);
    EXPECT_EQ(detail().incomingLayout->parent, nullptr) << "loaded off screen";
    EXPECT_EQ(detail().incomingLayout->requested_width, detail().bounds.width);
    EXPECT_EQ(detail().bounds.width, window()->bounds.width) << "the view covers the window";
    EXPECT_EQ(detail().bounds.height, window()->bounds.height);
    // Proves the load is still under way, so the checks above describe a waiting layout and not
    // one that has finished but has yet to be swapped in.
    EXPECT_LT(detail().incomingLayout->layout_state, OvLayoutLayer::kLayoutDone);
  });
  Complete();
  OnApp([&] {
    EXPECT_EQ(ItemOf(detail().currentLayout.get()), 4);
    EXPECT_EQ(detail().previousLayout.get(), first);
    EXPECT_EQ(detail().incomingLayout, nullptr);
    EXPECT_EQ(detail().currentLayout->parent, &detail());
    EXPECT_EQ(detail().children.back(), detail().currentLayout.get()) << "drawn above the old one";
    // The outgoing layout is cut off from the view as soon as it is replaced, so its later notices
    // cannot be taken for those of the shown item.
    EXPECT_EQ(first->listener, nullptr);
    EXPECT_TRUE(detail().crossfade.IsRunning());
    const LmRect centred = detail().CenteredLayoutRect(detail().currentLayout.get());
    EXPECT_EQ(detail().currentLayout->position_x, centred.x);
  });
  // Opacities of about 0.5 on both layers put 0.35 s at the middle of the crossfade. The further
  // 0.4 s below brings the total to 0.75 s, by which time the old layer must be gone from the
  // children as well.
  Tick(0.35);
  OnApp([&] {
    EXPECT_NEAR(detail().currentLayout->opacity, 0.5f, 0.01f);
    EXPECT_NEAR(detail().previousLayout->opacity, 0.5f, 0.01f);
  });
  Tick(0.4);
  OnApp([&] {
    EXPECT_EQ(detail().previousLayout, nullptr) << "gone once the crossfade ended";
    EXPECT_EQ(detail().currentLayout->opacity, 1);
    EXPECT_EQ(detail().children.size(), 1u);
  });
}

// Each new selection replaces the layout still loading, so after 4, 5 and 6 only 6 is left to
// complete, and the view goes from item 3 straight to item 6.
TEST_F(DetailLayerTest, QuickSelectionsLoadOnlyTheLastAndKeepALoadingOne) {
  OvLayoutLayer* loading = nullptr;
  OnApp([&] {
    for (int i : {4, 5, 6}) {
      feeds()->SelectItem(Item(i));
      Hold();
    }
    EXPECT_EQ(ItemOf(detail().incomingLayout.get()), 6);
    loading = detail().incomingLayout.get();
    // The item already loading is not started again.
    detail().SelectItem(Item(6));
    // Comparing the layer's address, not its item, shows that the load in progress was kept: a
    // restarted load for item 6 would pass a check of the item alone.
    EXPECT_EQ(detail().incomingLayout.get(), loading);
  });
  Tick(0.1);
  OnApp([&] { EXPECT_EQ(ItemOf(detail().currentLayout.get()), 3); });
  Complete();
  OnApp([&] { EXPECT_EQ(ItemOf(detail().currentLayout.get()), 6); });
}

TEST_F(DetailLayerTest, TheOverlayShowsOnlyForLoadsOverAQuarterSecond) {
  // Under 0.25 s: never.
  SelectLoading(4);
  // 0.2 s stays below the 0.25 s threshold, so the overlay's target is still 0 when the load
  // completes. The one-second tick afterwards lets the crossfade end before the next load begins.
  Tick(0.2);
  OnApp([&] { EXPECT_EQ(detail().overlayAlpha.to, 0); });
  Complete();
  Tick(1);
  // 0.3 s: it fades in, then out over 1 s from where it had got to.
  SelectLoading(5);
  // The two ticks add up to 0.3 s, and the second one crosses the threshold. The fade in has
  // started by then, and another 0.1 s leaves it part of the way, which the check for a value
  // between 0 and 1 needs.
  Tick(0.2);
  Tick(0.1);
  float reached = 0;
  OnApp([&] {
    EXPECT_EQ(detail().overlayAlpha.to, 1);
    EXPECT_TRUE(detail().overlayAlpha.IsRunning());
  });
  Tick(0.1);
  OnApp([&] {
    reached = detail().overlayAlpha.Value();
    EXPECT_GT(reached, 0);
    EXPECT_LT(reached, 1);
  });
  // Completing in the middle of the fade in must turn the overlay round at the value it had
  // reached. Starting the fade out from 1 would make it flash up first.
  Complete();
  OnApp([&] {
    EXPECT_EQ(detail().overlayAlpha.to, 0);
    EXPECT_FLOAT_EQ(detail().overlayAlpha.from, reached);
    EXPECT_FLOAT_EQ(detail().overlayAlpha.duration, 1.0f);
  });
  Tick(1.1);
  OnApp([&] { EXPECT_EQ(detail().overlayAlpha.Value(), 0); });
}

// Covers both forms of the progress display: a media_progress of -1 gives the indeterminate bar,
// which asks for a redraw on each frame, and a fraction gives the mini bar.
TEST_F(DetailLayerTest, TheOverlayDrawsTheBarForTheProgress) {
  SelectLoading(4);
  OnApp([&] { detail().incomingLayout->media_progress = -1; });
  // The first tick passes the 0.25 s threshold and the second gives the fade in time to end, so
  // the alphas of 0.4 and 0.75 below are those of a fully shown overlay.
  Tick(0.3);
  Tick(1.1);
  OnApp([&] {
    EXPECT_EQ(detail().lastProgress, -1);
    // Cleared by hand so that the flag can be seen to come from the next frame and not from the
    // ones before it.
    window()->redraw_needed = false;
  });
  Tick(0.016);
  OnApp([&] {
    EXPECT_TRUE(window()->redraw_needed) << "the indeterminate bar moves every frame";
    // Drops the calls recorded by earlier frames. The indexes below rely on this draw alone and on
    // its order: the veil first, the box over it.
    window()->ClearCalls();
    detail().postDraw(window());
    const auto solids = window()->CallsOf(RecordingWindow::Op::kDrawSolidQuad);
    ASSERT_GE(solids.size(), 2u);
    EXPECT_NEAR(solids[0].color.alpha, 0.4f, 1e-4f) << "the veil over the view";
    EXPECT_EQ(solids[0].quad, Quad::FromRect(detail().bounds));
    EXPECT_NEAR(solids[1].color.alpha, 0.75f, 1e-4f) << "the box";
    EXPECT_EQ(solids[1].quad.v[9], 12);
    EXPECT_FALSE(window()->CallsOf(RecordingWindow::Op::kDrawImageQuad).empty());
    // A known progress: the mini bar at that fraction.
    detail().incomingLayout->media_progress = 0.25f;
  });
  // The frame copies the layout's progress into lastProgress, and postDraw then hands it to the
  // bar. Both steps are needed before the bar's fraction is 0.25.
  Tick(0.016);
  OnApp([&] {
    EXPECT_EQ(detail().lastProgress, 0.25f);
    detail().postDraw(window());
    EXPECT_EQ(detail().miniProgressBar.fraction, 0.25f);
  });
}

TEST_F(DetailLayerTest, AStalledItemIsSkippedOnlyByARunningSlideshow) {
  SelectLoading(4);
  Tick(0.1);
  // With the 0.1 s before it, the item has made no progress for 10.6 s, past the 10 s limit.
  // Nothing is skipped yet because no slideshow is running.
  Tick(10.5);
  OnApp([&] {
    EXPECT_EQ(Selected(), 4) << "without a slideshow the view keeps waiting";
    EXPECT_TRUE(detail().incomingLayout);
    // Starting the slideshow does not skip the item at once. The stall is judged on a frame, so
    // the selection moves to 5 only at the next tick, and the change is filed as an automatic
    // advance.
    slideshow()->Toggle();
    EXPECT_TRUE(slideshow()->running);
    EXPECT_FALSE(slideshow()->timer_running()) << "held while the item loads";
  });
  // The progress has stood for over 10 s: the next frame skips the item.
  Tick(0.016);
  OnApp([&] {
    EXPECT_EQ(Selected(), 5);
    EXPECT_EQ(log()->pending_slide_mode,
              UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeAutoAdvance);
  });
}

TEST_F(DetailLayerTest, AFailedLayoutKeepsTheShownItemOrMovesTheSlideshowOn) {
  // The passes share one view. Item 4 fails without a slideshow and stays selected while the shown
  // item remains; item 6 then fails with one running, and the selection moves on to 7.
  for (bool running : {false, true}) {
    SCOPED_TRACE(running);
    const int at = running ? 6 : 4;
    SelectLoading(at);
    OnApp([&] {
      if (running != slideshow()->running)
        slideshow()->Toggle();
      // A null document stands for a layout that could not be loaded, and the view reacts within
      // this call, before any tick.
      detail().incomingLayout->SetLayoutDocument(nullptr);
      EXPECT_EQ(Selected(), running ? at + 1 : at);
      EXPECT_NE(ItemOf(detail().currentLayout.get()), at) << "the failed item is never shown";
    });
    Tick(0.1);
  }
}

TEST_F(DetailLayerTest, NoticesOfAReplacedSelectionAreIgnored) {
  SelectLoading(4);
  OnApp([&] {
    // The selection moved on without the view being told yet.
    feeds()->SelectItem(Item(5));
    EXPECT_EQ(ItemOf(detail().incomingLayout.get()), 5);
    Hold();
    // Puts the view's own record at odds with the controller: incomingLayout holds item 5, which
    // is selected, while incomingItem says 4. Completing the layout must then not bring it on
    // show, so item 3 stays and the layout is left in place.
    detail().incomingItem = Item(4);
  });
  Complete();
  OnApp([&] {
    EXPECT_EQ(ItemOf(detail().currentLayout.get()), 3);
    EXPECT_TRUE(detail().incomingLayout) << "left waiting";
  });
}

TEST_F(DetailLayerTest, KeysMoveTheSelectionToggleTheSlideshowAndLeave) {
  OnApp([&] {
    EXPECT_TRUE(detail().keyDown(KeyDown(kKeyRightArrow)));
    EXPECT_EQ(Selected(), 4);
    EXPECT_TRUE(lowerNav().detailControls.nextButton.releasing());
    EXPECT_EQ(Count(StatsLog::kItemEvent, kItemDeselectFullScreen), 1);
    // Up and left both step back, so the two presses take the selection from 4 through 3 to 2.
    // Each arrow also puts the matching on-screen button into its releasing state.
    EXPECT_TRUE(detail().keyDown(KeyDown(kKeyUpArrow)));
    EXPECT_TRUE(detail().keyDown(KeyDown(kKeyLeftArrow)));
    EXPECT_EQ(Selected(), 2);
    EXPECT_TRUE(lowerNav().detailControls.previousButton.releasing());
    EXPECT_EQ(log()->pending_slide_mode,
              UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeArrowKey);

    EXPECT_TRUE(detail().keyDown(KeyDown(' ')));
    EXPECT_TRUE(slideshow()->running);
    EXPECT_TRUE(lowerNav().detailControls.playButton.releasing());
    EXPECT_TRUE(detail().keyDown(KeyDown(' ')));
    EXPECT_FALSE(slideshow()->running);

    // A key the view has no use for returns false, which tells the caller that it was not handled.
    EXPECT_FALSE(detail().keyDown(KeyDown('Q')));

    HudLayer* hud = ui->GetHudLayer();
    // With Alt held, Escape stays in detail mode and switches the toolbars instead. The sticky
    // flag goes on and off together with their hidden state.
    EXPECT_TRUE(detail().keyDown(KeyDown(kKeyEscape, kModifierAlt)));
    EXPECT_TRUE(hud->toolbarsHidden);
    EXPECT_TRUE(hud->sticky);
    EXPECT_TRUE(ui->IsDetailMode());
    EXPECT_TRUE(detail().keyDown(KeyDown(kKeyEscape, kModifierAlt)));
    EXPECT_FALSE(hud->toolbarsHidden);
    EXPECT_FALSE(hud->sticky);
  });
  struct Case {
    uint16_t key;
    int32_t mode;
  } cases[] = {
      {kKeyEscape, UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeEscapeKey},
      {kKeyEnter, UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeEnterKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The pass before ended on the wall, so detail mode is entered afresh for each key. Escape and
    // Enter both lead to the wall but are filed under different change modes.
    EnterDetail(3);
    OnApp([&] {
      ASSERT_TRUE(ui->IsDetailMode());
      EXPECT_TRUE(detail().keyDown(KeyDown(c.key)));
      EXPECT_EQ(content().transition_to(), &content().wall);
      EXPECT_EQ(log()->pending_change_mode, c.mode);
    });
    Tick(0.6);
    Tick(0.6);
    OnApp([&] { EXPECT_TRUE(ui->IsWallMode()); });
  }
}

TEST_F(DetailLayerTest, ADoubleClickReturnsToTheWallAndADragTakesTheItemOut) {
  OnApp([&] {
    EXPECT_TRUE(detail().mouseDown(ovtest::MouseDown(1))) << "a single click only captures the mouse";
    EXPECT_TRUE(ui->IsDetailMode());
    InputEvent drag;
    drag.type = kEventMouseMove;
    // The drag limit is in screen pixels while the event carries view units, so dividing by
    // pixels_per_unit keeps the test independent of the scale.
    drag.drag_dx = 9 / window()->pixels_per_unit;
    detail().mouseDragged(drag);
    EXPECT_FALSE(ui->GetDragPane()->IsDragging()) << "9 pixels start nothing";
    // The offset counts by its size in either direction and is not added to the last one: 9
    // followed by -10 would sum to -1, yet the drag starts.
    drag.drag_dx = -10 / window()->pixels_per_unit;
    detail().mouseDragged(drag);
    EXPECT_TRUE(ui->GetDragPane()->IsDragging());
    ui->GetDragPane()->CancelDrag();
  });
  OnApp([&] {
    EXPECT_TRUE(detail().mouseDown(ovtest::MouseDown(2)));
    EXPECT_EQ(content().transition_to(), &content().wall);
    EXPECT_EQ(log()->pending_change_mode,
              UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeDoubleClick);
  });
}

TEST_F(DetailLayerTest, TheWheelStepsTheSelectionThroughTheThumbstrip) {
  OnApp([&] {
    // A turn of -10 moves two items forward, from 3 to 5.
    EXPECT_TRUE(detail().scrollWheel(ovtest::WheelTurn(-10)));
    EXPECT_EQ(Selected(), 5);
  });
}

TEST_F(DetailLayerTest, OnlyTheSelectedItemsLayoutIsHandedOver) {
  OnApp([&] {
    std::unique_ptr<OvLayoutLayer> slot;
    LmRect rect;
    // Another item selected than the one on show.
    detail().currentLayout->item_group = Item(7);
    detail().TakeTransitionLayout(slot, rect);
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(detail().currentLayout);
    detail().currentLayout->item_group = Item(3);
    detail().TakeTransitionLayout(slot, rect);
    ASSERT_TRUE(slot);
    // Ownership moves into the slot: the view keeps no layout, and the layer loses its parent and
    // listener, so the receiver can place it elsewhere without the view acting on it.
    EXPECT_EQ(detail().currentLayout, nullptr);
    EXPECT_EQ(slot->parent, nullptr);
    EXPECT_EQ(slot->listener, nullptr);
    EXPECT_EQ(rect.width, slot->bounds.width);
  });
}

TEST_F(DetailLayerTest, ALayoutThatChangedDuringTheFlightIsCentredWhenItLands) {
  OnApp([&] {
    std::unique_ptr<OvLayoutLayer> slot;
    LmRect rect;
    detail().TakeTransitionLayout(slot, rect);
    ASSERT_TRUE(slot);
    // Its picture's size arrived in flight and the pass ran unheard.
    slot->scaled_width = rect.width / 2;
    slot->scaled_height = rect.height / 2;
    slot->transition_duration = 0.5;
    detail().AdoptTransitionLayout(slot);
    OvLayoutLayer* shown = detail().currentLayout.get();
    ASSERT_TRUE(shown);
    const LmRect centred = detail().CenteredLayoutRect(shown);
    EXPECT_TRUE(detail().frameAnimation.IsRunning());
    EXPECT_EQ(detail().frameAnimation.to[0], centred.x);
    EXPECT_EQ(detail().frameAnimation.to[1], centred.y);
    EXPECT_EQ(detail().frameAnimation.to[2], centred.width);
    EXPECT_NEAR(centred.width, rect.width / 2, 0.5f);
  });
  // The frame animation takes the layout's 0.5 s, so 0.6 s runs past its end and the position must
  // be exactly the centred one.
  Tick(0.6);
  OnApp([&] {
    OvLayoutLayer* shown = detail().currentLayout.get();
    EXPECT_EQ(shown->position_x, detail().CenteredLayoutRect(shown).x);
  });
}

TEST_F(DetailLayerTest, AMeasuredLayoutMovesItsFrameOrLetsAWaitingSwitchGo) {
  OnApp([&] {
    OvLayoutLayer* shown = detail().currentLayout.get();
    shown->scaled_width = 500;
    shown->scaled_height = 400;
    shown->transition_duration = 0.5;
    // Reaching the applying state means that the measured size is known. The notice is sent by
    // hand here, and the view answers by animating the frame to 500 by 400 around the centre.
    shown->layout_state = OvLayoutLayer::kLayoutApplying;
    detail().layoutStateChanged(shown);
    EXPECT_TRUE(detail().frameAnimation.IsRunning());
    const LmRect centred = detail().CenteredLayoutRect(shown);
    EXPECT_EQ(detail().frameAnimation.to[0], centred.x);
    EXPECT_EQ(detail().frameAnimation.to[3], 400);
  });
  Tick(0.6);
  OnApp([&] {
    OvLayoutLayer* shown = detail().currentLayout.get();
    EXPECT_EQ(shown->bounds.width, 500);
    EXPECT_EQ(shown->position_x, detail().CenteredLayoutRect(shown).x);
    // A layout still being measured holds the switch to the wall.
    shown->layout_state = OvLayoutLayer::kLayoutMeasuring;
    ui->ShowWall();
    EXPECT_TRUE(detail().pendingTransitionOut);
    EXPECT_EQ(content().transition_state(), ContentLayer::kTransitionPreparing);
    shown->layout_state = OvLayoutLayer::kLayoutApplying;
    detail().layoutStateChanged(shown);
    EXPECT_FALSE(detail().pendingTransitionOut);
    EXPECT_EQ(content().transition_state(), ContentLayer::kTransitionRunning);
  });
}

TEST_F(DetailLayerTest, ACrossfadingOrFinishedItemDecidesTheSlideshow) {
  OnApp([&] {
    slideshow()->Toggle();
    ASSERT_TRUE(slideshow()->timer_running());
    OvLayoutLayer* shown = detail().currentLayout.get();
    // Jumps to 1 without animation, then fades to 0 over 0.5 s, so the layout's own cross-fade is
    // surely running when readiness is worked out.
    shown->cross_fade.SetTarget(1, false, 0);
    shown->cross_fade.SetTarget(0, true, 0.5f);
    detail().UpdateSlideshowReadiness();
    EXPECT_FALSE(slideshow()->may_advance);
    EXPECT_FALSE(slideshow()->timer_running()) << "an item still cross-fading holds it";
  });
  // The layout's own cross-fade ends on its frames and lets it go.
  Tick(0.6);
  OnApp([&] {
    EXPECT_FALSE(detail().currentLayout->cross_fade.IsRunning());
    EXPECT_TRUE(slideshow()->may_advance);
    EXPECT_TRUE(slideshow()->timer_running());
  });
  // A medium that finished playing moves the slideshow on; only the shown
  // item's.
  SelectLoading(4);
  OnApp([&] {
    // Item 4 is still loading, so its finished medium must not move the slideshow. The same notice
    // from the layout on show moves it to 5.
    detail().mediaFinished(detail().incomingLayout.get());
    EXPECT_EQ(Selected(), 4);
  });
  Complete();
  OnApp([&] {
    detail().mediaFinished(detail().currentLayout.get());
    EXPECT_EQ(Selected(), 5);
  });
}

TEST_F(DetailLayerTest, InInteractiveModeTheViewHearsTheWindowsKeys) {
  OnApp([&] {
    // Looks for an entry in the window's list that names the view both as listener and as layer,
    // since a match on the listener alone would not show which layer it was registered for.
    auto listening = [&] {
      for (const auto& entry : window()->event_listeners) {
        if (entry.listener == &detail())
          return entry.layer == &detail();
      }
      return false;
    };
    InteractiveModeMgr* mode = ui->GetInteractiveModeMgr();
    // A value other than 0 is set first, so the check below can tell that entering interactive
    // mode resets the selection time.
    mode->set_selection_time(5);
    mode->SetInteractive(true);
    EXPECT_TRUE(listening());
    EXPECT_EQ(mode->selection_time, 0);
    // Key presses only; a release passes by.
    InputEvent up = KeyDown(kKeyRightArrow);
    up.down = false;
    detail().handleEvent(up);
    EXPECT_EQ(Selected(), 3);
    detail().handleEvent(KeyDown(kKeyRightArrow));
    EXPECT_EQ(Selected(), 4);
    // Leaving the mode must take the view off the list again, or it would go on hearing the
    // window's keys.
    mode->SetInteractive(false);
    EXPECT_FALSE(listening());
  });
}

TEST_F(DetailLayerTest, ANewFeedClearsTheView) {
  // Starts with one layout shown and another loading, so that the new feed has both to drop, along
  // with the awaited item and the thumbstrip's cells.
  SelectLoading(4);
  OnApp([&] {
    auto other = ContentFeed::CreateEmpty();
    detail().SetFeed(other);
    EXPECT_EQ(detail().currentLayout, nullptr);
    EXPECT_EQ(detail().incomingLayout, nullptr);
    EXPECT_EQ(detail().incomingItem, nullptr);
    EXPECT_EQ(detail().feed, other);
    EXPECT_EQ(strip().cells.size(), 0u);
  });
}

}  // namespace
}  // namespace lumetra
