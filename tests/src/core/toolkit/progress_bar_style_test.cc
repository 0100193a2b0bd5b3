/*
 * Draws two progress bar styles into a recording window and compares the recorded quads, alphas
 * and bitmaps with positions worked out by hand. The first bar is driven by its fraction. The
 * second is indeterminate: its glow depends on the frame clock and on a sweep start that the
 * caller keeps and the draw call may rewrite. That clock outlives the test, so it is saved first
 * and put back at the end.
 */
#include "src/core/toolkit/progress_bar_style.h"

#include <gtest/gtest.h>

#include <vector>

#include "src/core/render/bitmap.h"
#include "src/core/render/frame_clock.h"
#include "tests/support/app_thread.h"
#include "tests/support/recording_window.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;
using Op = RecordingWindow::Op;

// A part of |w| x |h| pixels in its own bitmap.
BitmapImage Part(float w, float h) {
  BitmapImage image(Bitmap::CreateFilled(w, h, 1, 1, 1, 1));
  image.width = w;
  image.height = h;
  return image;
}

// A quad keeps three floats for each of its four corners, so v[9] and v[10] are the x and y of the
// last corner and v[3] is the x of the second.
float Left(const RecordingWindow::Call& c) { return c.quad.v[9]; }
float Right(const RecordingWindow::Call& c) { return c.quad.v[3]; }
float Top(const RecordingWindow::Call& c) { return c.quad.v[10]; }

TEST(MiniProgressBarStyle, FillsOnlyPastBothCaps) {
  struct Case {
    // Of 100 pixels, 0.05 is 5, less than the two 4 pixel caps need, so just the track's three
    // pieces appear. At 0.5 the fill ends at 10 + 50 = 60, which puts its right cap at 56..60.
    float fraction;
    std::vector<std::pair<float, float>> spans;  // x0..x1 of every draw
  } cases[] = {
      {0.05f, {{10, 14}, {14, 106}, {106, 110}}},
      {0.5f, {{10, 14}, {14, 106}, {106, 110}, {10, 14}, {14, 56}, {56, 60}}},
      {1.0f, {{10, 14}, {14, 106}, {106, 110}, {10, 14}, {14, 106}, {106, 110}}},
  };
  ovtest::RunOnAppThreadAndFlush([&] {
    MiniProgressBarStyle bar({Part(4, 6), Part(1, 6), Part(4, 6), Part(4, 6), Part(1, 6), Part(4, 6)});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.fraction);
      RecordingWindow window;
      bar.fraction = c.fraction;
      bar.Draw(&window, 10, 20, 100, 6, 0.7f);
      const auto draws = window.CallsOf(Op::kDrawImageQuad);
      ASSERT_EQ(draws.size(), c.spans.size());
      for (size_t i = 0; i < draws.size(); ++i) {
        EXPECT_FLOAT_EQ(Left(draws[i]), c.spans[i].first) << i;
        EXPECT_FLOAT_EQ(Right(draws[i]), c.spans[i].second) << i;
        EXPECT_FLOAT_EQ(Top(draws[i]), 20);
      }
      // Three draws are the bare track; with six, the last one must be the lit right cap.
      const bool filled = draws.size() > 3;
      EXPECT_EQ(draws.back().image, filled ? bar.parts.rightOn.bitmap.get() : bar.parts.right.bitmap.get());
      const auto alphas = window.CallsOf(Op::kSetAlpha);
      ASSERT_EQ(alphas.size(), 1u);
      EXPECT_FLOAT_EQ(alphas[0].value, 0.7f);
    }
  });
}

TEST(ProgressBarStyle, TheGlowSweepsAndFades) {
  struct Case {
    double at;  // seconds since the sweep started
    // The glow starts at -20 and moves 90 pixels a second, so after 1.7 seconds it is at -20 + 153
    // = 133.
    float glowX;
    float glowAlpha;
  } cases[] = {
      {0.0, -20, 0},
      {1.0, 70, 1},
      {1.7, 133, 0.5f},
  };
  ovtest::RunOnAppThreadAndFlush([&] {
    const double saved = GetFrameClock();
    ProgressBarStyle bar(Part(60, 8), Part(5, 8), Part(1, 8));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.at);
      RecordingWindow window;
      double sweepStart = 100;
      SetFrameClock(100 + c.at);
      bar.DrawIndeterminate(&window, 0, 0, 200, 8, 1, sweepStart);
      const auto draws = window.CallsOf(Op::kDrawImageQuad);
      ASSERT_EQ(draws.size(), 4u);
      EXPECT_FLOAT_EQ(Left(draws[2]), 195) << "the mirrored cap on the right";
      EXPECT_EQ(draws[2].tex.uv[0], bar.leftCap.quad.uv[2]);
      EXPECT_FLOAT_EQ(Left(draws[3]), c.glowX);
      EXPECT_FLOAT_EQ(Right(draws[3]) - Left(draws[3]), ProgressBarStyle::kGlowWidth);
      EXPECT_FLOAT_EQ(Top(draws[3]), -2) << "1.5 times the bar, centred";
      const auto alphas = window.CallsOf(Op::kSetAlpha);
      ASSERT_EQ(alphas.size(), 2u);
      EXPECT_NEAR(alphas[1].value, c.glowAlpha, 1e-5);
      // While the sweep runs on, the draw call leaves the caller's start time alone.
      EXPECT_EQ(sweepStart, 100);
    }
    // Drawing resumed after more than a period starts the sweep again.
    RecordingWindow window;
    double sweepStart = 100;
    SetFrameClock(103.5);
    bar.DrawIndeterminate(&window, 0, 0, 200, 8, 1, sweepStart);
    EXPECT_EQ(sweepStart, 103.5);
    EXPECT_FLOAT_EQ(Left(window.CallsOf(Op::kDrawImageQuad)[3]), -20);
    SetFrameClock(saved);
  });
}

}  // namespace
}  // namespace lumetra
