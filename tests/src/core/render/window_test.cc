/*
 * Checks a window's geometry, clip and matrix stacks, drawing helpers, preferences and layer
 * ownership by recording what it would tell a graphics back end. Tests take a RecordingWindow from
 * the fixture, call its drawing or state methods, and then read either its public fields or the
 * calls it recorded. Building a window reads preferences and may set the frame clock, so a test
 * that needs a certain value there sets it before MakeWindow. The fixture owns the profile, manual
 * clock and controller, and these outlive a window held in a local variable.
 */
#include "src/core/render/window.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

#include "src/core/app/preference_keys.h"
#include "src/core/app/preferences.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/storage.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/nine_part_image.h"
#include "src/core/render/three_part_image.h"
#include "tests/support/app_thread.h"
#include "tests/support/float_expect.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"
#include "tests/support/recording_window.h"
#include "tests/support/test_window_controller.h"
#include "tests/support/trace_layer.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;
using Op = RecordingWindow::Op;

class WindowTest : public testing::Test {
 protected:
  // The members are built before this body, so the manual clock already stands at 1000 when the
  // settings open. The frame clock is global and a window sets it only while it is zero; without
  // this reset a value left by an earlier test would stay.
  WindowTest() {
    profile.OpenSettings();
    SetFrameClock(0);
  }

  void SetPreference(const std::u16string& key, const std::u16string& value) {
    SharedServiceMgr::Instance().localConfig->Set(key, value, PropertyGroup::kChangeUser);
  }
  // Asks the storage beneath the configuration, because a preference that fell back to its default
  // and one stored with the same value look alike from the window.
  bool IsStored(const std::u16string& key) {
    std::u16string value;
    return Storage::Instance().Get(Storage::kPrefs, u"LocalConfig", key, value);
  }

  std::unique_ptr<RecordingWindow> MakeWindow() {
    return std::make_unique<RecordingWindow>(&controller);
  }

  ovtest::FreshProfile profile;
  ovtest::ManualClock clock{1000.0};
  ovtest::TestWindowController controller;
};

// The quad's upper-left and lower-right corners.
void ExpectQuadEdges(const Quad& q, float x0, float y0, float x1, float y1) {
  // Vertices run lower left, lower right, upper right, upper left, each as x, y, z with z at 0.
  // Here y grows downward, so y1 is the lower edge.
  const Quad want{{x0, y1, 0, x1, y1, 0, x1, y0, 0, x0, y0, 0}};
  for (int i = 0; i < 12; ++i)
    EXPECT_FLOAT_EQ(q.v[i], want.v[i]) << "vertex value " << i;
}

TEST_F(WindowTest, ResizeTo1600By1000) {
  auto w = MakeWindow();
  w->Resize(1600, 1000);
  EXPECT_FLOAT_EQ(w->aspect, 1.6f);
  // The plane is 2 units high and centred on the origin; its width follows the aspect, 2 * 1.6 =
  // 3.2, from -1.6 to 1.6. Pixels per unit are the height over 2, 1000 / 2 = 500.
  ovtest::ExpectRectFloatEq(w->view_rect, LmRect{-1.6f, -1, 3.2f, 2});
  EXPECT_FLOAT_EQ(w->pixels_per_unit, 500);

  const Matrix4& p = w->projection;
  // x is divided by the aspect, 1 / 1.6 = 0.625, and y changes sign because plane y grows downward
  // while clip y grows upward.
  EXPECT_FLOAT_EQ(p.at(0, 0), 0.625f);
  EXPECT_EQ(p.at(1, 1), -1);
  EXPECT_EQ(p.at(2, 0), 0);
  // This zero is negative, which a comparison with 0 cannot see, so its sign bit is checked apart.
  EXPECT_TRUE(std::signbit(p.at(2, 1)));
  EXPECT_EQ(std::bit_cast<uint32_t>(p.at(2, 2)), 0xBF800022u);
  EXPECT_EQ(p.at(2, 3), -1);
  EXPECT_EQ(std::bit_cast<uint32_t>(p.at(3, 2)), 0xB951B732u);
  int nonzero = 0;
  for (float v : p.m)
    nonzero += v != 0;
  EXPECT_EQ(nonzero, 5);

  const Matrix4& pp = w->pointer_projection;
  EXPECT_EQ(pp.at(0, 0), 1);
  EXPECT_EQ(pp.at(1, 1), 1);
  EXPECT_EQ(pp.at(2, 2), p.at(2, 2));
  EXPECT_EQ(pp.at(2, 3), -1);

  // A plane point one unit in front of the eye comes back in plane units
  // through the pointer projection, and in clip units through the other.
  const float x = 1.2f, y = -0.4f;
  float cx = x * pp.at(0, 0) + -1 * pp.at(2, 0) + pp.at(3, 0);
  float cy = y * pp.at(1, 1) + -1 * pp.at(2, 1) + pp.at(3, 1);
  // The point is the row vector (x, y, -1, 1), so w becomes -1 * -1 + 0 = 1 and the division
  // leaves the coordinates as they are.
  float cw = -1 * pp.at(2, 3) + pp.at(3, 3);
  EXPECT_FLOAT_EQ(cx / cw, x);
  EXPECT_FLOAT_EQ(cy / cw, y);
  EXPECT_FLOAT_EQ((x * p.at(0, 0)) / cw, x / 1.6f);
  EXPECT_FLOAT_EQ((y * p.at(1, 1)) / cw, -y);

  EXPECT_EQ(controller.stored_width, 1600);
  EXPECT_EQ(controller.stored_height, 1000);
  EXPECT_EQ(controller.main_layout_requests, 1);
  std::u16string v;
  auto& sys = *SharedServiceMgr::Instance().systemProperties;
  ASSERT_TRUE(sys.Get(u"sys.max-thumb-pixel-width", v));
  EXPECT_EQ(v, u"256");
  SetPreference(kPrefGfxMaxThumbnailSize, u"180");
  w->Resize(800, 600);
  ASSERT_TRUE(sys.Get(u"sys.max-thumb-pixel-height", v));
  EXPECT_EQ(v, u"180");
}

TEST_F(WindowTest, ResizeToNothingKeepsTheProjectionFinite) {
  struct Case {
    float w, h;
  } cases[] = {{0, 0}, {800, 0}, {0, 600}, {1e-9f, 1e-9f}, {-5, 100}, {NAN, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    auto w = MakeWindow();
    w->Resize(c.w, c.h);
    for (float v : w->projection.m)
      EXPECT_TRUE(std::isfinite(v));
    for (float v : w->pointer_projection.m)
      EXPECT_TRUE(std::isfinite(v));
    // A NaN fails both halves, and the sign test also keeps -5 / 100 from passing through as a
    // negative aspect.
    EXPECT_TRUE(std::isfinite(w->aspect) && w->aspect > 0);
    EXPECT_TRUE(std::isfinite(w->pixels_per_unit));
  }
}

TEST_F(WindowTest, ClipStackIntersectsAndDisablesWhenEmpty) {
  auto w = MakeWindow();
  w->PushClipRect(LmRect{0, 0, 100, 100});
  EXPECT_EQ(w->scissor, (LmRect{0, 0, 100, 100}));
  w->PushClipRect(LmRect{50, 50, 100, 100});
  EXPECT_EQ(w->scissor, (LmRect{50, 50, 50, 50}));
  w->PopClipRect();
  EXPECT_EQ(w->scissor, (LmRect{0, 0, 100, 100}));
  w->PushClipRect(LmRect{200, 200, 10, 10});
  // Disjoint rectangles leave a rectangle of size zero. Turning clipping off here would instead
  // let everything through.
  EXPECT_EQ(w->scissor, (LmRect{0, 0, 0, 0}));
  w->PopClipRect();
  w->PopClipRect();
  EXPECT_FALSE(w->scissor_enabled);
  EXPECT_EQ(w->calls.back().op, Op::kDisableScissor);
  w->PopClipRect();  // popping an empty stack only disables again
  EXPECT_TRUE(w->clip_stack.empty());
}

TEST_F(WindowTest, MatrixStackReloadsTheWorldMatrixOnlyAfterAChange) {
  auto w = MakeWindow();
  w->Resize(1600, 1000);
  ASSERT_EQ(w->matrix_stack.size(), 1u);
  EXPECT_TRUE(w->TopMatrix().IsIdentity());

  Matrix4 m;
  m.at(3, 2) = -1;
  w->PushMatrix(m);
  w->DrawSolidQuad(Quad::FromRect(0, 0, 1, 1));
  w->DrawSolidQuad(Quad::FromRect(1, 0, 1, 1));
  // The first draw uploads the world matrix and the second finds it unchanged, so one upload
  // serves both.
  EXPECT_EQ(w->CallsOf(Op::kSetWorldMatrix).size(), 1u);
  // Vectors are rows, so the model matrix stands on the left and is applied before the projection.
  EXPECT_EQ(w->world_matrix, Matrix4::Multiply(m, w->projection));
  EXPECT_EQ(w->Draws()[1].model, m);

  w->PopMatrix();
  w->DrawSolidQuad(Quad::FromRect(0, 0, 1, 1));
  EXPECT_EQ(w->CallsOf(Op::kSetWorldMatrix).size(), 2u);
  EXPECT_EQ(w->world_matrix, w->projection);

  // The identity at the bottom survives extra pops, and deep pushes grow the
  // stack past its reserve.
  w->PopMatrix();
  EXPECT_EQ(w->matrix_stack.size(), 1u);
  for (int i = 0; i < 20; ++i)
    w->PushMatrix(m);
  // One identity plus 20 pushes makes 21. The storage has to stay on a 16-byte boundary after it
  // has been reallocated, not just at first.
  EXPECT_EQ(w->matrix_stack.size(), 21u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(w->matrix_stack.data()) % 16, 0u);
}

TEST_F(WindowTest, DrawFrameRectEmitsFourNonOverlappingSidesInTheCallersColour) {
  auto w = MakeWindow();
  w->SetColor(1, 0, 0, 0.5f);
  // Takes the colour as the back end received it, so the comparison below does not depend on how
  // alpha was applied.
  const Color set = w->CallsOf(Op::kSetColor).at(0).color;
  w->DrawFrameRect(0, 0, 10, 4);
  // The frame sets no colour of its own: it draws in the one it found.
  EXPECT_EQ(w->CallsOf(Op::kSetColor).size(), 1u);
  EXPECT_TRUE(w->CallsOf(Op::kSetAlpha).empty());
  auto d = w->Draws();
  ASSERT_EQ(d.size(), 4u);
  // The two upright sides take the full height, and the two level ones stop 1 short at each end,
  // at 1 and 9. If they overlapped, the corners would be blended twice at half alpha and look
  // denser.
  ExpectQuadEdges(d[0].quad, 0, 0, 1, 4);
  ExpectQuadEdges(d[1].quad, 9, 0, 10, 4);
  ExpectQuadEdges(d[2].quad, 1, 0, 9, 1);
  ExpectQuadEdges(d[3].quad, 1, 3, 9, 4);
  for (const auto& c : d) {
    EXPECT_EQ(c.op, Op::kDrawSolidQuad);
    EXPECT_EQ(c.color, set);
  }
}

TEST_F(WindowTest, DrawNinePartImageEmitsCornersEdgesThenCentre) {
  // Bitmaps live on the application thread, where their deletion runs.
  ovtest::RunOnAppThreadAndFlush([&] {
    auto w = MakeWindow();
    NinePartImage img;
    img.bitmap = Bitmap::CreateFilled(16, 16, 1, 0, 0, 1);
    img.left = 4;
    img.top = 2;
    img.right = 8;
    img.bottom = 6;
    for (int i = 0; i < 9; ++i)
      img.quads[i].uv[0] = static_cast<float>(i);
    w->DrawNinePartImage(img, 10, 20, 100, 50);
    auto d = w->Draws();
    ASSERT_EQ(d.size(), 9u);
    // The target spans 10..110 by 20..70. The fixed borders put the inner edges at 10 + 4 = 14,
    // 110 - 8 = 102, 20 + 2 = 22 and 70 - 6 = 64; the four borders differ so that a swapped pair
    // shows.
    struct Want {
      int quad;
      float x0, y0, x1, y1;
    } want[] = {
        {NinePartImage::kTopLeft, 10, 20, 14, 22},     {NinePartImage::kTopRight, 102, 20, 110, 22},
        {NinePartImage::kBottomRight, 102, 64, 110, 70}, {NinePartImage::kBottomLeft, 10, 64, 14, 70},
        {NinePartImage::kTopEdge, 14, 20, 102, 22},    {NinePartImage::kBottomEdge, 14, 64, 102, 70},
        {NinePartImage::kLeftEdge, 10, 22, 14, 64},    {NinePartImage::kRightEdge, 102, 22, 110, 64},
        {NinePartImage::kCentre, 14, 22, 102, 64},
    };
    for (int i = 0; i < 9; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(d[i].op, Op::kDrawImageQuad);
      EXPECT_EQ(d[i].image, img.bitmap.get());
      EXPECT_EQ(d[i].tex.uv[0], static_cast<float>(want[i].quad));
      ExpectQuadEdges(d[i].quad, want[i].x0, want[i].y0, want[i].x1, want[i].y1);
    }
  });
}

TEST_F(WindowTest, DrawThreePartImageStretchesOnlyTheMiddle) {
  struct Case {
    bool vertical;
    float edges[3][4];
  } cases[] = {
      {false, {{0, 0, 6, 10}, {6, 0, 34, 10}, {34, 0, 40, 10}}},
      {true, {{0, 0, 40, 6}, {0, 6, 40, 4}, {0, 4, 40, 10}}},  // no check that h > 2c
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertical);
    auto w = MakeWindow();
    ThreePartImage img;
    // With caps of 6 the horizontal strip is cut at 6 and at 40 - 6 = 34, while each part keeps
    // the full height of 10.
    img.cap_size = 6;
    img.vertical = c.vertical;
    for (int i = 0; i < 3; ++i)
      img.quads[i].uv[1] = static_cast<float>(10 + i);
    w->DrawThreePartImage(img, 0, 0, 40, 10);
    auto d = w->Draws();
    ASSERT_EQ(d.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(d[i].tex.uv[1], static_cast<float>(10 + i));
      ExpectQuadEdges(d[i].quad, c.edges[i][0], c.edges[i][1], c.edges[i][2], c.edges[i][3]);
    }
  }
}

TEST_F(WindowTest, DrawVerticalGradientRunsFromBottomToTop) {
  auto w = MakeWindow();
  const Color bottom{0, 0, 1, 1}, top{1, 0, 0, 1};
  w->DrawVerticalGradient(LmRect{0, 0, 8, 2}, bottom, top);
  auto d = w->Draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].op, Op::kDrawGradientQuad);
  ExpectQuadEdges(d[0].quad, 0, 0, 8, 2);
  // Colours follow the vertex order, in which the first two vertices form the lower edge and the
  // last two the upper one.
  EXPECT_EQ(d[0].colors[0], bottom);
  EXPECT_EQ(d[0].colors[1], bottom);
  EXPECT_EQ(d[0].colors[2], top);
  EXPECT_EQ(d[0].colors[3], top);
}

TEST_F(WindowTest, SetColorOfAColourPassesItsChannelsInOrderOnce) {
  auto w = MakeWindow();
  // Full alpha and opacity: the back end's colour is the channels as given.
  w->SetColor(Color{0.25f, 0.5f, 0.75f, 1});
  auto set = w->CallsOf(Op::kSetColor);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_TRUE(w->CallsOf(Op::kSetAlpha).empty());
  EXPECT_EQ(set[0].color, (Color{0.25f, 0.5f, 0.75f, 1}));
}

TEST_F(WindowTest, ProjectedQuadSizeIsTheOnScreenSize) {
  auto w = MakeWindow();
  w->bounds = LmRect{0, 0, 1600, 1000};
  w->Resize(1600, 1000);
  Matrix4 m;
  // Moves the plane one unit in front of the eye, where its 2 units of height fill the window
  // exactly.
  m.at(3, 2) = -1;
  w->PushMatrix(m);
  w->ApplyTransform();
  float pw = 0, ph = 0;
  w->ProjectedQuadSize(Quad::FromRect(w->view_rect), &pw, &ph);
  EXPECT_NEAR(pw, 1600, 1e-2);
  EXPECT_NEAR(ph, 1000, 1e-2);
  w->ProjectedQuadSize(Quad::FromRect(0, 0, 0.2f, 0.1f), &pw, &ph);
  EXPECT_NEAR(pw, 100, 1e-2);
  EXPECT_NEAR(ph, 50, 1e-2);
}

TEST_F(WindowTest, FocusEventsOfHostedControls) {
  auto w = MakeWindow();
  NativeEvent e;
  w->MakeFocusInEvent(&e);
  EXPECT_EQ(e, (NativeEvent{7, 0, 0}));
  w->MakeFocusOutEvent(&e);
  EXPECT_EQ(e, (NativeEvent{8, 0, 0}));
  w->MakeMouseLeaveEvent(&e);
  EXPECT_EQ(e, (NativeEvent{0x200, 0, 0xFFFFFFFFu}));
}

TEST_F(WindowTest, EffectsLevel) {
  struct Case {
    // Among these values only the whole word "all", whatever its case, gives level 3; "al" makes
    // sure a mere prefix does not match.
    const char16_t* value;
    int level;
  } cases[] = {{u"ALL", 3}, {u"all", 3}, {u"auto", 1}, {u"none", 1}, {u"opengl", 1}, {u"al", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level);
    SetPreference(u"com.orvella.gfx.effects", c.value);
    EXPECT_EQ(MakeWindow()->effects_level, c.level);
  }
  // Not re-read after construction.
  auto w = MakeWindow();
  SetPreference(u"com.orvella.gfx.effects", u"all");
  EXPECT_EQ(w->effects_level, 1);
}

TEST_F(WindowTest, BoolPreferencesFallBackToTheirDefaults) {
  struct Case {
    const char16_t* stored;
    bool value;
    // Whether reading the entry erases it. "0" and a malformed text both give false, so only the
    // store tells them apart.
    bool removed;
  } cases[] = {
      {u"1", true, false},  {u"0", false, false},  {u"true", false, true},
      {u" 1", false, true}, {u"2", false, true},   {u"", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << c.removed);
    SetPreference(u"com.orvella.controls.invertscroll", c.stored);
    auto w = MakeWindow();
    EXPECT_EQ(w->invert_scroll, c.value);
    EXPECT_EQ(IsStored(u"com.orvella.controls.invertscroll"), !c.removed);
  }
  auto w = MakeWindow();
  EXPECT_TRUE(w->dithered_gradients);  // default "1"
  EXPECT_FALSE(w->performance_overlay);
}

TEST_F(WindowTest, PreferenceChangesReachAnOpenWindow) {
  auto w = MakeWindow();
  SetPreference(u"com.orvella.controls.invertscroll", u"1");
  SetPreference(u"com.orvella.debug.performanceoverlay", u"1");
  SetPreference(u"com.orvella.gfx.ditheredgradients", u"0");
  EXPECT_TRUE(w->invert_scroll);
  EXPECT_TRUE(w->performance_overlay);
  EXPECT_FALSE(w->dithered_gradients);
  w.reset();  // a closed window hears nothing more
  // A listener left registered would make this call into freed memory.
  SetPreference(u"com.orvella.controls.invertscroll", u"0");
}

TEST_F(WindowTest, RootLayerAttachesAndDestructionDetaches) {
  std::vector<std::string> trace;
  ovtest::TraceLayer root("root", &trace), child("child", &trace);
  root.AddChild(&child);
  {
    auto w = MakeWindow();
    w->SetRootLayer(&root);
    EXPECT_EQ(root.window, w.get());
    EXPECT_EQ(child.window, w.get());
    EXPECT_EQ(w->key_layer, &root);
    EXPECT_TRUE(w->redraw_needed);
    trace.clear();
    w->SetRootLayer(&root);  // already the root: nothing
    EXPECT_TRUE(trace.empty());
  }
  EXPECT_EQ(root.window, nullptr);
  EXPECT_EQ(child.window, nullptr);
  // The trace was cleared after attaching, so it holds just the detach calls, parent before child.
  EXPECT_EQ(trace, (std::vector<std::string>{"root.detached", "child.detached"}));
}

TEST_F(WindowTest, FrameClockIsSetOnlyWhenStillZero) {
  auto w = MakeWindow();
  // The fixture left the frame clock at zero, so this first window sets it from the manual clock.
  EXPECT_EQ(GetFrameClock(), 1000.0);
  clock.AdvanceSeconds(5);
  auto w2 = MakeWindow();
  EXPECT_EQ(GetFrameClock(), 1000.0);
}

TEST_F(WindowTest, FrameClockStartsAtTheHeldTickTime) {
  // Off screen the ticks are stepped from a held time: what starts animating
  // before the first tick must count from that time, not from the system
  // clock, or the stepped frames find it later along on a slower machine.
  SetSteppedTickTime(400);
  auto w = MakeWindow();
  // A negative time ends the holding. The 400 read below must therefore have been taken while the
  // window was being built.
  SetSteppedTickTime(-1);
  EXPECT_EQ(GetFrameClock(), 400.0);
}

}  // namespace
}  // namespace lumetra
