/*
 * Checks how a scroll layer, its content and its bar stay in step. An offset lives in three
 * places: the target offset, the content's bounds origin, and the bar's position as a fraction of
 * the overflow. Wheel, track press, thumb drag and direct calls set the target and the bar, while
 * the content may follow over later ticks. The fixture builds one scene on the app thread, and the
 * tests work on it there, sending input in window pixels through the scene.
 */
#include "src/core/toolkit/scroll_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "src/core/render/window.h"
#include "tests/support/app_thread.h"
#include "tests/support/float_expect.h"
#include "tests/support/pixel_scene.h"
#include "tests/support/trace_layer.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;

// Content that fills its bounds with one solid quad, so its drawing shows
// in the call list with the scissor it was drawn under.
class SolidLayer : public Layer2D {
 public:
  // The quad is the layer's own bounds, so a scrolled content shows its offset as the quad's y.
  void draw(Window* window) override { window->DrawSolidQuad(Quad::FromRect(bounds)); }
};

// A scroll layer 200 x 400 at (10, 10) of the window, its content 1000
// high: the overflow is 600.
class ScrollLayerTest : public ovtest::PixelSceneTest {
 protected:
  void SetUp() override {
    PixelSceneTest::SetUp();
    ovtest::RunOnAppThread([&] {
      s.emplace(400, 600);
      scroll.emplace();
      content.emplace();
      s->root->AddChild(&*scroll);
      scroll->SetFrame(10, 10, 200, 400);
      // The width of 50 is a starting value that layout replaces; the height of 1000 stays and
      // gives the overflow of 1000 - 400 = 600.
      content->SetBounds(LmRect{0, 0, 50, 1000});
      scroll->SetContent(&*content);
      // The tick runs the layout, so each test starts with the bar placed and the content sized.
      s->Tick();
    });
  }
  void TearDown() override {
    ovtest::RunOnAppThreadAndFlush([&] {
      // The content goes before the scroll layer that holds it, and both go before the base
      // class's own teardown.
      content.reset();
      scroll.reset();
    });
    PixelSceneTest::TearDown();
  }

  ScrollBar& bar() { return scroll->scroll_bar; }
  // The window pixel of a point of the bar.
  float BarX(float x) { return 10 + bar().position_x + x; }
  // The first 10 is the scroll layer's place in the window; the bar's position inside that layer
  // is added to it.
  float BarY(float y) { return 10 + bar().position_y + y; }

  std::vector<std::string> trace;
  std::optional<ScrollLayer> scroll;
  std::optional<SolidLayer> content;
};

// Expects the widths to add up: the bar takes 13 of the 200 pixels, so it sits at x = 187 and the
// content gets the 187 beside it. The visible fraction is 400 / 1000 = 0.4, and the thumb is that
// share of the track less 4 pixels at each end, 0.4 * 392 = 156.8.
TEST_F(ScrollLayerTest, TallContentShowsTheBarBesideANarrowerContent) {
  ovtest::RunOnAppThread([&] {
    EXPECT_FLOAT_EQ(scroll->MaxOffset(), 600);
    EXPECT_FALSE(bar().hidden);
    EXPECT_FLOAT_EQ(content->bounds.width, 200 - ScrollBar::kWidth);
    EXPECT_FLOAT_EQ(content->bounds.height, 1000);
    ovtest::ExpectRectFloatEq(bar().bounds, LmRect{0, 0, 13, 400});
    EXPECT_FLOAT_EQ(bar().position_x, 187);
    EXPECT_FLOAT_EQ(bar().visible_fraction, 0.4f);
    EXPECT_FLOAT_EQ(bar().ThumbLength(), 0.4f * (400 - 8));
    EXPECT_FLOAT_EQ(bar().opacity, 0.2f);
    // The bar is drawn over the content->
    ASSERT_EQ(scroll->children.size(), 2u);
    EXPECT_EQ(scroll->children.back(), &bar());
  });
}

// Offsets are cut to whole units and held within 0..600: 700.7 ends at 600, -5 at 0, and 250.9 at
// 250, which puts the bar at 250 / 600.
TEST_F(ScrollLayerTest, ScrollToFloorsAndKeepsWithinTheOverflow) {
  ovtest::RunOnAppThread([&] {
    struct Case {
      float offset;
      float want_y;
      float want_position;
    } cases[] = {
        {700.7f, 600, 1}, {-5, 0, 0}, {250.9f, 250, 250.0f / 600}, {600, 600, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.offset);
      scroll->ScrollTo(c.offset, false);
      EXPECT_FLOAT_EQ(content->bounds.y, c.want_y);
      EXPECT_FLOAT_EQ(scroll->target_offset, c.want_y);
      EXPECT_FLOAT_EQ(bar().position, c.want_position);
    }
    // Scrolling moves the content's origin, never its frame.
    EXPECT_FLOAT_EQ(content->position_y, 0);
  });
}

TEST_F(ScrollLayerTest, AWheelNotchGlidesThirtyUnitsAndEndsExactlyThere) {
  ovtest::RunOnAppThread([&] {
    s->Wheel(50, 50, -5);
    // One notch of -5 gives a target of 30, and 30 / 600 = 0.05. The bar takes the new position at
    // once, ahead of the content.
    EXPECT_FLOAT_EQ(bar().position, 0.05f);
    EXPECT_FLOAT_EQ(scroll->target_offset, 30);
    EXPECT_FLOAT_EQ(content->bounds.y, 0);  // not yet: it glides
    float last = 0;
    // The glide may not step back or overshoot, and it has to land on 30 exactly, or the loop runs
    // to its limit of 2000 ticks and the check after it fails.
    for (int i = 0; i < 2000 && content->bounds.y != 30; ++i) {
      s->Tick();
      EXPECT_GE(content->bounds.y, last);
      EXPECT_LE(content->bounds.y, 30);
      last = content->bounds.y;
    }
    EXPECT_EQ(content->bounds.y, 30);
    // Back up by one notch.
    s->Wheel(50, 50, 5);
    EXPECT_FLOAT_EQ(scroll->target_offset, 0);
  });
}

TEST_F(ScrollLayerTest, WithoutSmoothTheContentJumpsOnTheNextUpdate) {
  ovtest::RunOnAppThread([&] {
    scroll->smooth = false;
    // The second argument asks for a glide, but with smooth off the whole distance is covered by
    // one tick. Until that tick the content stays where it was.
    scroll->ScrollTo(300, true);
    EXPECT_FLOAT_EQ(content->bounds.y, 0);
    s->Tick();
    EXPECT_FLOAT_EQ(content->bounds.y, 300);
  });
}

// Content 300 high in a layer of 400 has no overflow. The wheel must still be consumed, otherwise
// it would bubble to the parent and scroll something else; the catcher stands in as that parent
// and its trace must hold no scrollWheel line.
TEST_F(ScrollLayerTest, ShortContentHidesTheBarKeepsOffsetsAtZeroAndStillTakesTheWheel) {
  ovtest::RunOnAppThread([&] {
    ovtest::TraceLayer catcher("catcher", &trace);
    catcher.takes_scroll = true;
    catcher.trace_updates = false;
    s->root->AddChild(&catcher);
    catcher.AddChild(&*scroll);
    content->SetBounds(LmRect{0, 0, 50, 300});
    scroll->ScrollTo(100, false);
    s->Tick();
    EXPECT_TRUE(bar().hidden);
    EXPECT_FLOAT_EQ(content->bounds.width, 200);
    EXPECT_FLOAT_EQ(content->bounds.y, 0);
    s->Wheel(50, 50, -5);
    s->Tick();
    EXPECT_FLOAT_EQ(content->bounds.y, 0);
    for (const std::string& line : trace)
      EXPECT_EQ(line.find("scrollWheel"), std::string::npos) << line;
    // The catcher is a local, so the fixture's scroll layer has to leave it before it is
    // destroyed.
    scroll->RemoveFromParent();
    catcher.RemoveFromParent();
  });
}

TEST_F(ScrollLayerTest, ContentThatShrinksIsPulledBackWithinTheOverflow) {
  ovtest::RunOnAppThread([&] {
    scroll->ScrollTo(600, false);
    // The overflow drops from 600 to 700 - 400 = 300, while the bounds still carry the old origin
    // of 600. The next tick has to bring both the origin and the target down to 300.
    content->SetBounds(LmRect{0, 600, 187, 700});
    s->Tick();
    EXPECT_FLOAT_EQ(content->bounds.y, 300);
    EXPECT_FLOAT_EQ(scroll->target_offset, 300);
  });
}

TEST_F(ScrollLayerTest, APressOnTheTrackJumpsAndADragMovesOnFromThere) {
  ovtest::RunOnAppThread([&] {
    // The thumb covers 4 .. 160.8 at position 0; press well below it.
    const float y = 300;
    s->Press(BarX(6), BarY(y));
    EXPECT_FALSE(bar().dragging_thumb);
    // The bar settles on the whole offset it scrolls to.
    const float jumped = std::floor((y - 4) / (400 - 8) * 600);
    EXPECT_FLOAT_EQ(scroll->target_offset, jumped);
    EXPECT_FLOAT_EQ(bar().position, jumped / 600);
    s->Move(BarX(6), BarY(y + 23.52f));
    const float travel = (1 - 0.4f) * (400 - 8);
    // The thumb can travel 0.6 * 392 = 235.2 pixels, so a move of 23.52 adds a tenth. The
    // tolerance of two units leaves room for offsets being cut to whole numbers.
    EXPECT_NEAR(bar().position, jumped / 600 + 23.52f / travel, 2.0 / 600);
    s->Release(BarX(6), BarY(y + 23.52f));
  });
}

TEST_F(ScrollLayerTest, DraggingTheThumbFollowsThePointer) {
  ovtest::RunOnAppThread([&] {
    // At position 0 the thumb covers 4 to 160.8, so a press at 50 grabs it and must not move it.
    s->Press(BarX(6), BarY(50));
    EXPECT_TRUE(bar().dragging_thumb);
    EXPECT_FLOAT_EQ(bar().position, 0);
    const float travel = (1 - 0.4f) * (400 - 8);
    s->Move(BarX(6), BarY(50 + travel / 4));
    EXPECT_NEAR(bar().position, 0.25f, 1e-4);
    EXPECT_NEAR(scroll->target_offset, 150, 1);
    // Past the end it stops at 1.
    s->Move(BarX(6), BarY(50 + travel * 2));
    EXPECT_FLOAT_EQ(bar().position, 1);
    s->Release(BarX(6), BarY(50 + travel * 2));
    // The drag sets the target; the content reaches it once the scene has settled.
    s->Settle();
    EXPECT_EQ(content->bounds.y, 600);
  });
}

TEST_F(ScrollLayerTest, OnlyTheLeftButtonPressesTheBar) {
  ovtest::RunOnAppThread([&] {
    // Called on the bar directly, so the return value shows that it declines the press.
    InputEvent right;
    right.button = 1;
    EXPECT_FALSE(bar().mouseDown(right));
  });
}

// The scissor is in window pixels, hence (10, 10, 200, 400), while the quads are in layer
// coordinates. The content's quad starts at y = 100 because scrolling moved its bounds origin. A
// clip left on the stack would cut off whatever is drawn next.
TEST_F(ScrollLayerTest, ChildrenAreClippedToTheLayerInWindowPixels) {
  ovtest::RunOnAppThread([&] {
    scroll->ScrollTo(100, false);
    s->Paint();
    std::vector<RecordingWindow::Call> solids = s->window->CallsOf(RecordingWindow::Op::kDrawSolidQuad);
    ASSERT_EQ(solids.size(), 2u);
    // The bar's track, faintly, before the clip.
    const RecordingWindow::Call& track = solids[0];
    EXPECT_FALSE(track.scissor_enabled);
    ovtest::ExpectColorFloatEq(track.color, Color{0.02f, 0.02f, 0.02f, 0.02f});
    EXPECT_EQ(track.quad, Quad::FromRect(187, 0, 13, 400));
    // The content, under the scroll layer's clip.
    const RecordingWindow::Call& drawn = solids[1];
    EXPECT_TRUE(drawn.scissor_enabled);
    EXPECT_NEAR(drawn.scissor.x, 10, 1e-3);
    EXPECT_NEAR(drawn.scissor.y, 10, 1e-3);
    EXPECT_FLOAT_EQ(drawn.scissor.width, 200);
    EXPECT_FLOAT_EQ(drawn.scissor.height, 400);
    EXPECT_EQ(drawn.quad, Quad::FromRect(0, 100, 187, 1000));
    // The clip ends with the layer.
    EXPECT_FALSE(s->window->scissor_enabled);
    EXPECT_TRUE(s->window->clip_stack.empty());
  });
}

TEST_F(ScrollLayerTest, ContentOutsideTheLayerIsNotHit) {
  ovtest::RunOnAppThread([&] {
    ovtest::TraceLayer hit("hit", &trace, 0, 0, 0);
    hit.trace_updates = false;
    hit.takes_mouse_down = true;
    // The content is 1000 high but the layer ends at window y 410, so a press at 500 misses it
    // although the content's own frame reaches that far.
    hit.SetFrame(0, 0, 100, 1000);
    scroll->SetContent(&hit);
    s->Tick();
    EXPECT_EQ(s->window->captured_layer, nullptr);
    s->Press(30, 500);  // below the scroll layer, over the content
    EXPECT_EQ(s->window->captured_layer, nullptr);
    s->Release(30, 500);
    s->Press(30, 300);
    EXPECT_EQ(s->window->captured_layer, &hit);
    s->Release(30, 300);
    // Detaches the local layer before it goes out of scope.
    scroll->SetContent(nullptr);
  });
}

TEST_F(ScrollLayerTest, SetContentReplacesTheContentAndKeepsTheBarOnTop) {
  ovtest::RunOnAppThread([&] {
    SolidLayer other;
    other.SetBounds(LmRect{0, 0, 10, 2000});
    scroll->SetContent(&other);
    // The replaced content is detached, not destroyed; its owner keeps it.
    EXPECT_EQ(content->parent, nullptr);
    ASSERT_EQ(scroll->children.size(), 2u);
    EXPECT_EQ(scroll->children[0], &other);
    EXPECT_EQ(scroll->children[1], &bar());
    s->Tick();
    EXPECT_FLOAT_EQ(scroll->MaxOffset(), 1600);
    scroll->SetContent(nullptr);
    // Without content there is no overflow to divide by, and the fraction is 0.
    EXPECT_FLOAT_EQ(scroll->PositionFraction(300), 0);
  });
}

// An owner may set the content's bounds itself, which leaves the target and the bar behind.
// SyncWithContent reads the origin back: 150 becomes the target and 150 / 600 = 0.25 the bar's
// position, with a layout requested.
TEST_F(ScrollLayerTest, SyncWithContentFollowsAnOwnerThatMovedTheContent) {
  ovtest::RunOnAppThread([&] {
    LmRect r = content->bounds;
    r.y = 150;
    content->SetBounds(r);
    scroll->SyncWithContent();
    EXPECT_FLOAT_EQ(scroll->target_offset, 150);
    EXPECT_FLOAT_EQ(bar().position, 0.25f);
    EXPECT_TRUE(scroll->needs_layout);
  });
}

TEST_F(ScrollLayerTest, ABottomReserveShortensTheBar) {
  ovtest::RunOnAppThread([&] {
    scroll->bottom_reserve = true;
    scroll->SetNeedsLayout();
    s->Tick();
    // The reserve takes 20 of the layer's 400 pixels.
    EXPECT_FLOAT_EQ(bar().bounds.height, 380);
  });
}

}  // namespace
}  // namespace lumetra
