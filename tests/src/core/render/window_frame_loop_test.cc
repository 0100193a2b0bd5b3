/*
 * Drives Tick and Paint on a recording window whose clock is moved by hand, and reads the outcome
 * from the scene's trace, the recorded draw calls and the window's fields. A tick takes the time,
 * clears the per-tick counters, updates and lays out layers and finds the hovered one again; a
 * paint walks the tree with opacity and transform carried down. The redraw flag links the two: a
 * paint clears it, and idle ticks without it add no frame time. The last two tests check the frame
 * statistics on their own.
 */
#include <gtest/gtest.h>

#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "tests/support/layer_scene.h"

namespace lumetra {
namespace {

using ovtest::LayerScene;
using ovtest::TraceLayer;
using Op = ovtest::RecordingWindow::Op;
using Trace = std::vector<std::string>;

// Draws one solid unit square in its own coordinates.
class SquareLayer : public Layer2D {
 public:
  void draw(Window* window) override { window->DrawSolidQuad(Quad::FromRect(0, 0, 1, 1)); }
};

// The scene's clock starts at 2000 s, so the first delta would be 2000 and is cut to 1. The cap
// holds for frame_delta alone: a 3 s gap also gives 1, while the frame clock moves on in full to
// 2003.
TEST(WindowFrameLoop, ElapsedTimeIsCappedAtOneSecond) {
  LayerScene s;
  Window& w = *s.window;
  w.Tick();
  EXPECT_EQ(w.frame_delta, 1);  // the first tick counts from 0
  EXPECT_EQ(GetFrameClock(), 2000.0);
  s.clock.AdvanceSeconds(3);
  w.Tick();
  EXPECT_EQ(w.frame_delta, 1);
  EXPECT_EQ(GetFrameClock(), 2003.0);
  s.clock.AdvanceMillis(16);
  w.Tick();
  EXPECT_NEAR(w.frame_delta, 0.016f, 1e-6);
  EXPECT_EQ(w.frame_number, 3);
  EXPECT_DOUBLE_EQ(w.last_tick_time, 2003.016);
}

TEST(WindowFrameLoop, TickWithoutRootDoesNothing) {
  LayerScene s;
  Window& w = *s.window;
  w.SetRootLayer(nullptr);
  w.textures_created_this_tick = 4;
  s.clock.AdvanceSeconds(1);
  w.Tick();
  EXPECT_EQ(w.frame_number, 0);
  EXPECT_EQ(w.textures_created_this_tick, 4);
  // GetFrameClock belongs to no window, so it may hold a time left by another test; the check
  // rules out just the 2001 a full tick would have set.
  EXPECT_NE(GetFrameClock(), 2001.0);
}

TEST(WindowFrameLoop, TickResetsPerTickCountersAndMotionSums) {
  LayerScene s;
  Window& w = *s.window;
  w.textures_created_this_tick = 3;
  w.texture_uploads_this_tick = 2;
  w.bytes_uploaded_this_tick = 100;
  w.HandleMouseMove({}, 0, 0.5f, 0.25f);
  w.HandleScrollWheel({}, 0, 0, 5);
  w.HandleMouseButton({}, true, 1, 1, 0, 0.5f, 0.25f);
  EXPECT_FLOAT_EQ(w.pointer_motion_x, 0.5f);
  EXPECT_EQ(w.wheel_motion_y, 5);
  w.Tick();
  EXPECT_EQ(w.textures_created_this_tick + w.texture_uploads_this_tick + w.bytes_uploaded_this_tick,
            0);
  EXPECT_EQ(w.pointer_motion_x, 0);
  EXPECT_EQ(w.wheel_motion_y, 0);
  EXPECT_TRUE(w.buttons_down_at_last_tick[1]);
}

// A layer's postDraw waits until its children are done. q ends at 0.06 * 0.06, too faint to show,
// and gets neither draw nor postDraw, while p, at 0.06, is drawn.
TEST(WindowFrameLoop, OpacityMultipliesDownAndSkipsBelowOne255th) {
  LayerScene s;
  TraceLayer* a = s.Add("a", -2, -1, 1);
  TraceLayer* b = s.Add("b", 0, 0, 0.5f, a);
  TraceLayer* p = s.Add("p", 0, 0, 1);
  TraceLayer* q = s.Add("q", 0, 0, 1, p);
  TraceLayer* after = s.Add("after", 1, 0, 1);
  a->opacity = 0.5f;
  b->opacity = 0.5f;
  p->opacity = 0.06f;
  q->opacity = 0.06f;  // 0.0036 < 1/255
  s.trace.clear();
  s.window->Paint();
  EXPECT_EQ(s.trace, (Trace{"root.draw 1", "a.draw 0.5", "b.draw 0.25", "b.postDraw",
                            "a.postDraw", "p.draw 0.06", "p.postDraw", "after.draw 1",
                            "after.postDraw", "root.postDraw"}));
  EXPECT_EQ(s.window->opacity, 1);
  // Each drawn layer starts from white at its accumulated opacity.
  auto alphas = s.window->CallsOf(Op::kSetAlpha);
  // Five layers are drawn (root, a, b, p, after) and q sets no alpha, so index 2 is b at 0.5 *
  // 0.5.
  ASSERT_EQ(alphas.size(), 5u);
  EXPECT_FLOAT_EQ(alphas[2].color.alpha, 0.25f);
  (void)after;
}

TEST(WindowFrameLoop, DrawPassPushesEachLayersAccumulatedTransform) {
  LayerScene s;
  SquareLayer square;
  square.SetFrame(0.5f, -0.5f, 1, 1);
  TraceLayer* holder = s.Add("holder", -1, 0, 1);
  holder->AddChild(&square);
  s.window->Paint();
  auto draws = s.window->Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].model, square.GetAccumulatedTransform(kIdentityMatrix));
  EXPECT_EQ(draws[0].world, Matrix4::Multiply(draws[0].model, s.window->projection));
  EXPECT_EQ(s.window->matrix_stack.size(), 1u);
  EXPECT_EQ(s.window->frames_presented, 1);
  // square is declared after the scene and so is destroyed before it; detaching it first keeps
  // holder from pointing at a dead layer.
  square.RemoveFromParent();
}

TEST(WindowFrameLoop, PaintThatCannotBeginDrawsAndPresentsNothing) {
  LayerScene s;
  s.Add("a", 0, 0, 1);
  s.window->begin_frame_result = false;
  s.window->redraw_needed = true;
  s.trace.clear();
  s.window->Paint();
  EXPECT_FALSE(s.window->redraw_needed);
  EXPECT_TRUE(s.trace.empty());
  EXPECT_EQ(s.window->frames_presented, 0);
}

TEST(WindowFrameLoop, AWallAtRestIsNotRedrawn) {
  LayerScene s;
  Window& w = *s.window;
  s.Add("a", 0, 0, 1);
  w.Tick();
  w.Paint();
  ASSERT_FALSE(w.redraw_needed);
  const int samples = w.frame_stats.count;
  for (int i = 0; i < 5; ++i) {
    s.clock.AdvanceMillis(16);
    w.Tick();
  }
  EXPECT_FALSE(w.redraw_needed);  // nothing asked for a frame
  EXPECT_EQ(w.frame_stats.count, samples);
}

TEST(WindowFrameLoop, FrameTimesGoToTheStatisticsOfTheSelectedItemsKind) {
  LayerScene s;
  Window& w = *s.window;
  w.Tick();
  w.Paint();
  w.frame_stats = FrameTimeStats{};
  s.clock.AdvanceMillis(20);
  w.redraw_needed = true;
  w.Tick();
  ASSERT_EQ(w.frame_stats.count, 1);
  EXPECT_NEAR(w.frame_stats.samples[0], 20, 1e-3);
  EXPECT_EQ(w.frame_stats.buckets[1], 1);

  s.controller.selected_item_is_flash = true;
  s.clock.AdvanceMillis(60);
  w.Tick();
  EXPECT_TRUE(w.item_is_flash);
  ASSERT_EQ(w.flash_frame_stats.count, 1);
  EXPECT_NEAR(w.flash_frame_stats.samples[0], 60, 1e-3);
  EXPECT_EQ(w.frame_stats.count, 1);
}

// A hidden layer is passed over with its children, so below is not reached; the layout flag alone
// lets flagged in, and its layout follows its own update. The first tick is needed because new
// layers start out waiting for layout.
TEST(WindowFrameLoop, UpdatePassSkipsHiddenSubtreesUnlessFlaggedForLayout) {
  LayerScene s;
  TraceLayer* shown = s.Add("shown", 0, 0, 1);
  TraceLayer* hidden = s.Add("hidden", 0, 0, 1);
  TraceLayer* below = s.Add("below", 0, 0, 1, hidden);
  TraceLayer* flagged = s.Add("flagged", 0, 0, 1);
  hidden->hidden = true;
  flagged->hidden = true;
  shown->set_tooltip(u"tip");
  s.window->Tick();  // lays out the newly added layers
  s.trace.clear();
  s.controller.hover_delay_checks.clear();
  flagged->SetNeedsLayout();
  s.window->Tick();
  EXPECT_EQ(s.trace, (Trace{"root.update", "shown.update", "flagged.update", "flagged.layout"}));
  EXPECT_EQ(s.controller.hover_delay_checks, (std::vector<Layer*>{shown}));
  EXPECT_FALSE(flagged->needs_layout);
  (void)below;
}

TEST(WindowFrameLoop, HoverFollowsALayerThatMovesUnderAStillPointer) {
  LayerScene s;
  Window& w = *s.window;
  TraceLayer* a = s.Add("a", 0, 0, 1);
  s.root.trace_updates = false;
  a->trace_updates = false;
  w.Tick();
  w.HandleMouseMove({}, 0, 0.5f, 0.5f);
  EXPECT_EQ(w.hovered_layer, a);
  s.trace.clear();
  a->SetFrame(1, 0, 1, 1);  // a pure move flags no layout
  // a now covers x from 1 to 2, so the pointer at 0.5 falls through to the root when the tick
  // looks again; the exit comes before the enter.
  w.Tick();
  EXPECT_EQ(w.hovered_layer, &s.root);
  EXPECT_EQ(s.trace, (Trace{"a.mouseExited", "root.mouseEntered"}));
  ASSERT_FALSE(s.controller.tooltip_trace.empty());
  EXPECT_EQ(s.controller.tooltip_trace.back(), "hover 2000 1 1");
}

// Once the pointer has left the window, a layer that moves to its last place
// is not hovered (nor shows its tooltip) until the pointer comes back.
TEST(WindowFrameLoop, APointerThatLeftHoversNothingUntilItMovesIn) {
  LayerScene s;
  Window& w = *s.window;
  TraceLayer* a = s.Add("a", 0, 0, 1);
  TraceLayer* b = s.Add("b", 1, 0, 1);
  s.root.trace_updates = false;
  a->trace_updates = b->trace_updates = false;
  w.Tick();
  w.HandleMouseMove({}, 0, 0.5f, 0.5f);
  ASSERT_EQ(w.hovered_layer, a);
  // Without the leave, the tick below would find b at (0.5, 0.5), where the pointer was last seen.
  w.HandleMouseLeave();
  EXPECT_EQ(w.hovered_layer, nullptr);
  s.trace.clear();
  b->SetFrame(0, 0, 1, 1);  // b moves to where the pointer was
  a->SetFrame(2, 0, 1, 1);
  w.Tick();
  EXPECT_EQ(w.hovered_layer, nullptr);
  EXPECT_TRUE(s.trace.empty()) << s.trace.front();
  w.HandleMouseMove({}, 0, 0.5f, 0.5f);
  EXPECT_EQ(w.hovered_layer, b);
}

// Bucket 0 is under 17 ms and bucket 6 is 50 ms and up. The cases fit five equal steps between
// them, (50 - 17) / 5 = 6.6 ms, so the first step ends at 23.6: 23.5 falls in 1 and 23.7 in 2.
TEST(FrameTimeStats, BucketsAtTheBounds) {
  FrameTimeStats st;
  struct Case {
    float ms;
    int bucket;
  } cases[] = {{16.9f, 0}, {17, 1}, {23.5f, 1}, {23.7f, 2}, {49.9f, 5}, {50, 6}, {50.1f, 6},
               {500, 6}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(st.BucketOf(c.ms), c.bucket);
  }
}

TEST(FrameTimeStats, RingKeepsTheLatest512Samples) {
  FrameTimeStats st;
  // An empty ring gives 0 instead of dividing by a zero count.
  EXPECT_EQ(st.MeanMs(), 0);
  EXPECT_EQ(st.MinMs(), 0);
  EXPECT_EQ(st.VarianceMs(), 0);
  st.AddSample(100);  // bucket 6, leaves after 512 more
  // The 100 sits in slot 0, the first 511 tens fill slots 1 to 511, and the last ten replaces the
  // 100. That leaves next at 1, and the 100 must come off the sum and its bucket too: 512 * 10 =
  // 5120.
  for (int i = 0; i < 512; ++i)
    st.AddSample(10);
  EXPECT_EQ(st.count, 512);
  EXPECT_EQ(st.next, 1);
  EXPECT_EQ(st.buckets[6], 0);
  EXPECT_EQ(st.buckets[0], 512);
  EXPECT_NEAR(st.sum, 5120, 1e-2);
  EXPECT_NEAR(st.MeanMs(), 10, 1e-4);
  EXPECT_NEAR(st.VarianceMs(), 0, 1e-2);
  EXPECT_EQ(st.MaxMs(), 10);
  st.AddSample(30);
  EXPECT_EQ(st.MaxMs(), 30);
  EXPECT_EQ(st.MinMs(), 10);
}

}  // namespace
}  // namespace lumetra
