/*
 * Checks what layout elements draw and how they move between values. Elements are created under an
 * owner layer on the application thread, with the frame clock set by hand, so the state at a given
 * moment can be computed exactly. Drawing goes to a recording window, and helpers turn the
 * recorded quads back into rectangles and colours. The last test looks at text boxes, which join
 * runs of text into hit areas and link groups without drawing.
 */
#include "src/core/layout/ov_layout_element.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <vector>

#include "src/core/layout/ov_layout_layer.h"
#include "src/core/layout/ov_layout_text.h"
#include "src/core/render/frame_clock.h"
#include "tests/support/app_thread.h"
#include "tests/support/recording_window.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;

// The solid quads a draw recorded, as rectangles.
std::vector<LmRect> SolidRects(const RecordingWindow& window) {
  std::vector<LmRect> rects;
  for (const RecordingWindow::Call& call : window.calls) {
    if (call.op != RecordingWindow::Op::kDrawSolidQuad)
      continue;
    // The indexes read the quad as corners of three floats, starting at (x, y+h). The last corner,
    // at 9 and 10, is the origin. A strip at x 97 with v[3] = 100 and v[1] = 50 gives width 3 and
    // height 50.
    const float* v = call.quad.v;
    rects.push_back(LmRect{v[9], v[10], v[3] - v[9], v[1] - v[10]});
  }
  return rects;
}

// The colours of the one gradient quad a draw recorded.
std::vector<Color> GradientColors(const RecordingWindow& window) {
  // Colours of further gradient quads would be appended, so a second one makes the comparison with
  // four colours fail.
  std::vector<Color> colors;
  for (const RecordingWindow::Call& call : window.calls) {
    if (call.op == RecordingWindow::Op::kDrawGradientQuad)
      colors.insert(colors.end(), std::begin(call.colors), std::end(call.colors));
  }
  return colors;
}

// Elements of an owner layer whose transition lasts |duration|, on the
// application thread with the frame clock at 100 s.
class ElementTest : public testing::Test {
 protected:
  // The owner lives on this stack frame, so elements made in |fn| must be gone when it returns.
  // |layer| is reset so that it does not dangle between calls.
  void OnApp(const std::function<void()>& fn) {
    ovtest::RunOnAppThreadAndFlush([&] {
      SetFrameClock(100);
      OvLayoutLayer owner(nullptr);
      owner.transition_duration = 0.5;
      layer = &owner;
      fn();
      layer = nullptr;
    });
  }
  OvLayoutLayer* layer = nullptr;
};

TEST_F(ElementTest, AnOutlineDrawsFourStripsInsideItsBounds) {
  OnApp([&] {
    OvLayoutOutlineRect outline(layer);
    outline.SetRect(LmRect{0, 0, 100, 50}, false);
    outline.SetLineWidth(3);
    outline.SetColor(Color{1, 0, 0, 1});
    RecordingWindow window;
    outline.draw(&window);
    // The side strips take the full height, and the top and bottom ones fit between them: they
    // start at 3 and are 100 - 2 * 3 = 94 wide. No corner is covered twice, which would show with
    // a translucent colour. The order of drawing is part of the comparison.
    const std::vector<LmRect> expected = {
        {0, 0, 3, 50}, {97, 0, 3, 50}, {3, 0, 94, 3}, {3, 47, 94, 3}};
    EXPECT_EQ(SolidRects(window), expected);
  });
}

TEST_F(ElementTest, AGradientAtAngleZeroRunsFromTheTopEdgeToTheBottomEdge) {
  OnApp([&] {
    OvLayoutGradientRect gradient(layer);
    gradient.SetRect(LmRect{0, 0, 40, 20}, false);
    const Color top{1, 0, 0, 1}, bottom{0, 0, 1, 1};
    gradient.SetColors(top, bottom);
    gradient.SetAngle(0);
    EXPECT_TRUE(gradient.IsOpaque());
    RecordingWindow window;
    gradient.draw(&window);
    // Corners (x, y+h), (x+w, y+h), (x+w, y), (x, y).
    EXPECT_EQ(GradientColors(window), (std::vector<Color>{bottom, bottom, top, top}));
    gradient.SetAngle(std::numbers::pi_v<float> / 2);
    // The turn would otherwise still be at its start, since the clock has not moved.
    gradient.FinishAnimations();
    // Without this the first draw's four colours would come before the new ones.
    window.ClearCalls();
    gradient.draw(&window);
    EXPECT_EQ(GradientColors(window), (std::vector<Color>{top, bottom, bottom, top}))
        << "a quarter turn: colour 1 along edge x";
  });
}

TEST_F(ElementTest, NewElementsFadeInAndSizelessOnesJump) {
  OnApp([&] {
    OvLayoutFillRect fill(layer);
    fill.SetRect(LmRect{0, 0, 0, 0}, false);
    fill.SetOpacityTarget(1);
    EXPECT_EQ(fill.opacity, 0) << "starts invisible";
    // The rectangle had no size to grow from, so the request to animate is ignored and the new
    // bounds hold at once.
    fill.SetRect(LmRect{10, 10, 50, 40}, true);
    EXPECT_FALSE(fill.rect.IsRunning()) << "a zero-sized element jumps";
    EXPECT_EQ(fill.bounds.width, 50);
    fill.SetRect(LmRect{20, 10, 50, 40}, true);
    EXPECT_TRUE(fill.rect.IsRunning()) << "one with a size animates";
    // A quarter of a second into a half-second transition is the midpoint: opacity 0.5, and x
    // halfway from 10 to 20, which is 15. At 101 the transition is over and the targets are
    // reached exactly.
    SetFrameClock(100.25);
    fill.update(nullptr);
    EXPECT_NEAR(fill.opacity, 0.5f, 1e-3f);
    EXPECT_NEAR(fill.position_x, 15, 1e-3f);
    SetFrameClock(101);
    fill.update(nullptr);
    EXPECT_EQ(fill.opacity, 1);
    EXPECT_EQ(fill.position_x, 20);
    // A colour set for the first time applies at once, later ones animate.
    fill.SetColor(Color{0, 1, 0, 1});
    EXPECT_FALSE(fill.color.IsRunning());
    // The target is translucent, but opacity is judged by the colour currently shown, so the
    // answer changes when the fade ends and not when it is requested.
    fill.SetColor(Color{0, 1, 0, 0.5f});
    EXPECT_TRUE(fill.color.IsRunning());
    EXPECT_TRUE(fill.IsOpaque()) << "still opaque at the start of its fade";
    fill.FinishAnimations();
    EXPECT_FALSE(fill.IsOpaque());
  });
  // Needs an owner of its own because the fixture's has a transition of half a second.
  ovtest::RunOnAppThreadAndFlush([] {
    OvLayoutLayer owner(nullptr);
    owner.transition_duration = 0;
    OvLayoutFillRect fill(&owner);
    fill.SetOpacityTarget(1);
    EXPECT_EQ(fill.opacity, 1) << "without a transition it is visible at once";
  });
}

TEST(LayoutTextBox, NeighbouringRunsShareHitRectanglesAndLinksGroupTheirPieces) {
  ovtest::RunOnAppThreadAndFlush([] {
    orvella_layout::TextStyle style;
    const std::string text = "one two three";
    // Runs belong to the same link when they are given the same list, here by address. The offsets
    // cut "one", "two" and "three" out of the text.
    const orvella_layout::LayoutActionList link(1);
    LayoutTextBox box;
    box.Begin("t", LmRect{0, 0, 200, 40});
    box.AddRun(LmRect{0, 0, 20, 10}, style, text, 0, 3, nullptr);
    box.AddRun(LmRect{25, 0, 20, 10}, style, text, 4, 7, &link);   // 5 units on
    box.AddRun(LmRect{60, 0, 20, 10}, style, text, 8, 13, nullptr);  // 15 units on
    box.AddRun(LmRect{0, 12, 30, 10}, style, text, 8, 13, &link);   // the link's next line
    // The first run ends at 20 and the second starts at 25, so that gap is bridged into one area
    // from 0 to 45. The third starts 15 further on and stays apart, and the run on the next line
    // makes the third area.
    ASSERT_EQ(box.hit_rects.size(), 3u);
    EXPECT_EQ(box.hit_rects[0], (LmRect{0, 0, 45, 10}));
    EXPECT_EQ(box.hit_rects[1], (LmRect{60, 0, 20, 10}));
    ASSERT_EQ(box.groups.size(), 1u) << "the link's runs stay one group";
    EXPECT_EQ(box.groups[0].pieces.size(), 2u);
    const orvella_layout::LayoutActionList other(1);
    LayoutTextBox wrapped;
    wrapped.AddRun(LmRect{0, 0, 20, 10}, style, text, 0, 3, &other);
    wrapped.AddRun(LmRect{0, 12, 20, 10}, style, text, 4, 7, &other);
    ASSERT_EQ(wrapped.groups.size(), 1u) << "two lines of one link: one group";
    EXPECT_EQ(wrapped.groups[0].pieces.size(), 2u);
    // The point lies in the second piece, which covers y from 12 to 22. The point at x 25 is
    // beyond both pieces, which end at 20.
    EXPECT_TRUE(wrapped.groups[0].Contains(5, 15)) << "either piece highlights the link";
    EXPECT_FALSE(wrapped.groups[0].Contains(25, 5));
  });
}

}  // namespace
}  // namespace lumetra
