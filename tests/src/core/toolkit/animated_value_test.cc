/*
 * Checks how animated floats, points, rects and colours turn the shared frame clock into a value.
 * The fixture sets that clock to 100, the tests start an animation there, move the clock with At()
 * and read the value back. Reading is part of the behaviour: an animation whose time is up stays
 * marked as running until a read finishes it, so the order of reads and IsRunning() checks
 * matters. The last test drops the fixture and lets a window's ticks set the clock instead.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "src/core/render/frame_clock.h"
#include "src/core/toolkit/animated_color.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/animated_point.h"
#include "src/core/toolkit/animated_rect.h"
#include "tests/support/layer_scene.h"

namespace lumetra {
namespace {

class AnimatedValueTest : public testing::Test {
 protected:
  AnimatedValueTest() { SetFrameClock(100); }
  ~AnimatedValueTest() override { SetFrameClock(0); }
  void At(double t) { SetFrameClock(t); }
};

TEST_F(AnimatedValueTest, EasingCurve) {
  struct Case {
    double elapsed;
    float progress;
  } cases[] = {
      {-1e9, 0}, {-0.5, 0}, {0, 0}, {0.25, 0.1455f}, {0.5, 0.5f}, {0.75, 0.8564f}, {0.9999999, 0.99999994f}, {1, 1}, {7, 1},
  };
  // Each case needs its own animation, because the read that reaches the end changes it.
  // Progress() comes before IsRunning(): for an elapsed time of 1 or 7 that read is what clears
  // the running state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    AnimatedFloat f{0, 1, 100, 1};
    At(100 + c.elapsed);
    EXPECT_NEAR(f.Progress(), c.progress, 1e-4);
    EXPECT_EQ(f.IsRunning(), c.elapsed < 1);
  }
  // 0.99999994f is the largest float below 1, so the exact comparison shows that progress does not
  // round up to 1 before the time is up.
  AnimatedFloat just_before{0, 1, 100, 1};
  At(100 + 0.9999999);
  EXPECT_EQ(just_before.Progress(), 0.99999994f);
}

TEST_F(AnimatedValueTest, TheReadAtTheEndFinishesTheAnimation) {
  AnimatedFloat f{2, 4, 100, 0.5f};
  At(100.25);
  EXPECT_FLOAT_EQ(f.Value(), 3);
  At(100.5);
  EXPECT_EQ(f.Value(), 2 + (4 - 2) * 1.0f);
  EXPECT_EQ(f.duration, 0);
  f.to = 9;  // at rest the value is the target itself
  EXPECT_EQ(f.Value(), 9);
}

TEST_F(AnimatedValueTest, UnreadAnimationStaysMarkedRunning) {
  AnimatedFloat f;
  // Runs from 100 to 100.25, so at 500 it is long over, yet it counts as running until Value() is
  // read.
  f.SetTarget(1, true, 0.25f);
  At(500);
  EXPECT_TRUE(f.IsRunning());
  EXPECT_EQ(f.Value(), 1);
  EXPECT_FALSE(f.IsRunning());
}

TEST_F(AnimatedValueTest, SetTargetKeepsARunningAnimationForTheSameTarget) {
  AnimatedFloat f;
  f.SetTarget(1, true, 1);
  At(100.5);
  f.SetTarget(1, true, 3);
  EXPECT_EQ(f.startTime, 100);
  EXPECT_EQ(f.duration, 1);
  f.SetTarget(0.25f, false, 1);  // a jump stops it at the target
  EXPECT_FALSE(f.IsRunning());
  EXPECT_EQ(f.Value(), 0.25f);
}

TEST_F(AnimatedValueTest, RetargetingStartsFromTheValueShown) {
  AnimatedFloat f;
  f.SetTarget(1, true, 1);
  At(100.5);
  f.SetTarget(-1, true, 2);
  EXPECT_FLOAT_EQ(f.from, 0.5f);
  EXPECT_EQ(f.startTime, 100.5);
  // Half way through the second run: 0.5 + (-1 - 0.5) * 0.5 = -0.25.
  At(101.5);
  EXPECT_FLOAT_EQ(f.Value(), -0.25f);
}

TEST_F(AnimatedValueTest, RectAnimatesAllComponentsFromTheirCurrentValues) {
  AnimatedRect r;
  const float start[4] = {0, 0, 10, 10};
  r.AnimateTo(start, 0);
  float v[4];
  r.GetValue(v);
  EXPECT_EQ(v[2], 10);  // a duration of 0 lands at once
  const float wider[4] = {0, 0, 20, 10};
  r.AnimateTo(wider, 1);
  At(100.5);
  r.GetValue(v);
  EXPECT_FLOAT_EQ(v[0], 0);
  EXPECT_FLOAT_EQ(v[2], 15);
  EXPECT_FLOAT_EQ(v[3], 10);
  r.AnimateTo(wider, 1);  // same target: nothing
  EXPECT_EQ(r.startTime, 100);
}

TEST_F(AnimatedValueTest, PointEasesBothCoordinatesAndKeepsARepeatedTarget) {
  AnimatedPoint p;
  p.RestAt(PlanePoint{10, 20});
  EXPECT_EQ(p.GetValue().x, 10);
  p.AnimateTo(PlanePoint{30, 0}, 1);
  At(100.5);
  EXPECT_FLOAT_EQ(p.GetValue().x, 20);
  EXPECT_FLOAT_EQ(p.GetValue().y, 10);
  p.AnimateTo(PlanePoint{30, 0}, 1);  // the same target: not restarted
  EXPECT_EQ(p.startTime, 100);
  // A new target starts from the point now shown.
  p.AnimateTo(PlanePoint{20, 10}, 1);
  // The comparison is with the old target (30, 0), not with the place shown, so (20, 10) counts as
  // new although the point is already there.
  EXPECT_FLOAT_EQ(p.from.x, 20);
  EXPECT_EQ(p.startTime, 100.5);
  At(102);
  EXPECT_EQ(p.GetValue().x, 20);
  EXPECT_FALSE(p.IsRunning()) << "the read at the end finishes it";
}

TEST_F(AnimatedValueTest, PointRetargetsFromWhereItIsAndRestsAtOnce) {
  AnimatedPoint p;
  p.AnimateTo(PlanePoint{10, 20}, 1);
  At(100.5);
  EXPECT_FLOAT_EQ(p.GetValue().x, 5);
  EXPECT_FLOAT_EQ(p.GetValue().y, 10);
  p.AnimateTo(PlanePoint{0, 0}, 2);
  EXPECT_FLOAT_EQ(p.from.x, 5);
  EXPECT_FLOAT_EQ(p.from.y, 10);
  At(103);
  EXPECT_EQ(p.GetValue().x, 0);
  EXPECT_FALSE(p.IsRunning());
  p.RestAt(PlanePoint{3, 4});
  EXPECT_EQ(p.GetValue().y, 4);
  EXPECT_FALSE(p.IsRunning());
}

TEST_F(AnimatedValueTest, ColourTargetsCompareBytes) {
  AnimatedColor c;
  c.SetTarget(Color{0, 0, 0, 1}, false, 0);
  // -0.0f == 0.0f holds for floats, but the sign bit differs, and that is enough to start a new
  // run.
  c.SetTarget(Color{-0.0f, 0, 0, 1}, true, 1);
  EXPECT_TRUE(c.IsRunning());  // -0.0 differs from 0.0
  c.SetTarget(Color{-0.0f, 0, 0, 1}, true, 5);
  EXPECT_EQ(c.duration, 1);
  c.SetTarget(Color{1, 1, 1, 1}, false, 0);
  c.SetTarget(Color{0, 0, 0, 0}, true, 2);
  At(101);
  Color v = c.GetValue();
  EXPECT_FLOAT_EQ(v.red, 0.5f);
  EXPECT_FLOAT_EQ(v.alpha, 0.5f);
}

// The frame clock the animations read is the one each window tick sets.
TEST(AnimatedValueOnAWindow, FollowsTheTickOfAManualClock) {
  ovtest::LayerScene s;
  // This tick puts the window's time into the frame clock before the fade takes its start time
  // from it.
  s.window->Tick();
  AnimatedFloat fade;
  fade.SetTarget(1, true, 2);
  s.clock.AdvanceSeconds(1);
  EXPECT_EQ(fade.Value(), 0);  // no tick yet: same frame, same time
  s.window->Tick();
  EXPECT_FLOAT_EQ(fade.Value(), 0.5f);
  s.clock.AdvanceSeconds(5);
  s.window->Tick();
  EXPECT_EQ(fade.Value(), 1);
  EXPECT_FALSE(fade.IsRunning());
}

}  // namespace
}  // namespace lumetra
