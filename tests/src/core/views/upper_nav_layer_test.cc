/*
 * Checks the bar along the top of the window: its history buttons, its column of frame statistics,
 * the line about the system and, in a test without a window, the plot of frame times. The fixture
 * opens the user interface in a recording window of 1000 by 700 pixels. A test changes state on
 * the application thread, lets a tick, a direct layout call or a paint carry the change through,
 * and then reads layer fields or the recorded draw calls. That middle step matters, because
 * positions, texts and hidden flags may still hold their old values before it. The renderer tests
 * also write to a process-wide object and put its values back when done.
 */
#include "src/core/views/upper_nav_layer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/core/app/shared_service_mgr.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/service/system_info.h"
#include "src/core/toolkit/profile_plot.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/ui_controller.h"
#include "tests/support/app_thread.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using Op = ovtest::RecordingWindow::Op;

// Layers and the window belong to the application thread, so the tests reach them through OnApp.
// Tick is called between those blocks, from the test's own thread.
class UpperNavTest : public ovtest::WallView {
 protected:
  // The bounds are set before Resize so both agree on the size, then the main layers and the bar
  // are marked for layout. The closing tick runs that layout; the positions expected for a width
  // of 1000 depend on it.
  void SetUp() override {
    WallView::SetUp();
    Open();
    // A full-screen window takes the screen's size: make it 1000 x 700.
    OnApp([this] {
      window()->bounds = LmRect{0, 0, 1000, 700};
      window()->Resize(1000, 700);
      ui->MainLayersNeedLayout();
      bar().SetNeedsLayout();
    });
    Tick(0.016);
  }
  // The user interface is closed on the application thread first, while the support that the base
  // fixture tears down is still there.
  void TearDown() override {
    OnApp([this] { ui->close(); });
    WallView::TearDown();
  }
  UpperNavLayer& bar() { return ui->GetMainLayer()->hud.upperNav; }
  // A click at window pixel (px, py), through the layer tree; on the
  // application thread.
  void ClickAt(float px, float py) {
    // Pixels become view units by dividing by pixels_per_unit and adding the view's origin. Press
    // and release land on the same point with a click count of 1, so the layer under it sees a
    // plain click and no drag.
    Window* w = window();
    const float x = w->view_rect.x + px / w->pixels_per_unit;
    const float y = w->view_rect.y + py / w->pixels_per_unit;
    w->HandleMouseButton(NativeEvent{}, true, 0, 1, 0, x, y);
    w->HandleMouseButton(NativeEvent{}, false, 0, 1, 0, x, y);
  }
  // The solid quads drawn by the last paint, left edge and width.
  struct Bar {
    float x, width;
    Color color;
  };
  // Clearing the recorded calls first leaves just one paint in the result. A quad stores three
  // floats per vertex, so v[0] and v[3] are the x of its first two corners and their difference is
  // the width. The function enters the application thread itself, so tests call it between their
  // own OnApp blocks.
  std::vector<Bar> PaintedSolidQuads() {
    std::vector<Bar> bars;
    OnApp([&] {
      window()->calls.clear();
      window()->Paint();
      for (const auto& c : window()->calls)
        if (c.op == Op::kDrawSolidQuad)
          bars.push_back({c.quad.v[0], c.quad.v[3] - c.quad.v[0], c.color});
    });
    return bars;
  }
};

// Each shown button pushes the column to the right. With forward alone it starts at 270; adding
// back moves it by 24 to 294, the same 24 by which the forward button itself moves, from 4 to 28.
TEST_F(UpperNavTest, TheStatisticsColumnFollowsTheShownButtons) {
  struct Case {
    const char* name;
    bool back, forward;
    float column;
  } cases[] = {
      {"both hidden", false, false, 234},
      {"both shown", true, true, 294},
      {"only forward", false, true, 270},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnApp([&] {
      bar().backButton.hidden = !c.back;
      bar().forwardButton.hidden = !c.forward;
      bar().SetNeedsLayout();
    });
    Tick(0.016);
    OnApp([&] {
      EXPECT_EQ(bar().headerText.position_x, c.column);
      EXPECT_EQ(bar().histogramTexts[3].position_x, c.column);
      EXPECT_EQ(bar().plot.position_x, c.column);
      // The column reaches to 5 pixels left of the search field.
      EXPECT_EQ(bar().plot.bounds.width, 1000 - 231 - 5 - c.column);
      if (c.forward) {
        // The button's left edge within the bar is its position plus the offset of its bounds, so
        // the sum is compared and not the position alone.
        EXPECT_EQ(bar().forwardButton.bounds.x + bar().forwardButton.position_x,
                  c.back ? 28 : 4);
      }
    });
  }
}

TEST_F(UpperNavTest, TheLayoutAreaKeepsAMarginOfAQuarterOfTheWindow) {
  OnApp([&] {
    // 1000 pixels: min(270, 300) + 15 on each side.
    EXPECT_EQ(bar().bounds.width, 1000);
    // Each side keeps 270 + 15 = 285 pixels, which leaves 430 in the middle. The area's x of 500
    // is the middle of the window.
    EXPECT_EQ(bar().layoutArea.requested_width, 1000 - 570);
    EXPECT_EQ(bar().layoutArea.requested_height, 80);
    EXPECT_EQ(bar().layoutArea.position_x, 500);
    EXPECT_EQ(bar().layoutArea.position_y, 8);
    EXPECT_EQ(bar().searchLayer.position_x, 1000 - 231);
    EXPECT_EQ(bar().searchLayer.bounds.width, 223);
    // Stacked under the header: seven 16-pixel lines, the plot, the system
    // line.
    EXPECT_EQ(bar().headerText.position_y, 28);
    // Line n sits at 60 + 16n, so the seventh is at 156 and the plot follows at 172. The plot is
    // 128 pixels high, which puts the system line at 300.
    EXPECT_EQ(bar().histogramTexts[0].position_y, 60);
    EXPECT_EQ(bar().histogramTexts[6].position_y, 156);
    EXPECT_EQ(bar().plot.position_y, 172);
    EXPECT_EQ(bar().systemText.position_y, 300);
  });
}

TEST_F(UpperNavTest, TheHistoryButtonsLogAndMoveThroughTheHistory) {
  // In one go: the feeds' loads (which fail) are not let in between.
  OnApp([&] {
    EXPECT_TRUE(bar().backButton.hidden) << "no step to take";
    // Opening two locations in a row makes the second the current one and leaves the first as a
    // step back. The buttons appear without a tick in between.
    for (const char16_t* url : {u"http://127.0.0.1:9/a.xml", u"http://127.0.0.1:9/b.xml"})
      feeds()->OpenLocation({url, u"", u""});
    // Outside full screen nothing else goes back: a step to take shows them.
    EXPECT_FALSE(bar().backButton.hidden);
    EXPECT_FALSE(bar().forwardButton.hidden);
    ui->ToggleFullScreen();
    ASSERT_TRUE(ui->is_full_screen());
    EXPECT_FALSE(bar().backButton.hidden) << "full screen shows them";
    // No tick runs inside this block, so the layout is called by hand; the clicks below need the
    // buttons at their final places.
    bar().layout();
    // Their faces, as held by the bar.
    EXPECT_TRUE(bar().backButton.normal_image() == bar().backImage);
    EXPECT_TRUE(bar().backButton.pressed_image() == bar().backPressedImage);
    EXPECT_TRUE(bar().forwardButton.normal_image() == bar().forwardImage);
    EXPECT_TRUE(bar().forwardButton.pressed_image() == bar().forwardPressedImage);
    // With both buttons shown, x = 10 falls on back and x = 40 on forward, whose left edge is at
    // 28.
    ClickAt(10, 10);
    EXPECT_EQ(feeds()->GetCurrentFeed()->GetUrl(), u"http://127.0.0.1:9/a.xml");
    EXPECT_FALSE(bar().backButton.enabled);
    EXPECT_TRUE(bar().forwardButton.enabled);
    ClickAt(10, 10);  // disabled now: nothing
    ClickAt(40, 10);
    EXPECT_EQ(feeds()->GetCurrentFeed()->GetUrl(), u"http://127.0.0.1:9/b.xml");
    // Back logs id 3 and forward logs id 2. The click on the disabled back button must leave no
    // entry, so exactly two ids are expected from three clicks.
    std::vector<int32_t> clicks;
    for (const StatsLog::Event& e : ui->GetStatsLog()->events())
      if (e.kind == StatsLog::kButtonClick)
        clicks.push_back(e.id);
    EXPECT_EQ(clicks, (std::vector<int32_t>{3, 2}));
    // The history now stands at its last entry, so forward has nowhere to go. It stays visible
    // because the buttons are shown as a pair while there is a step in either direction.
    ui->ToggleFullScreen();
    EXPECT_FALSE(bar().forwardButton.hidden) << "the step back is still there";
  });
}

// The side menu and the buttons want the same corner, so the menu's position depends on whether
// the buttons are shown. The layouts are called by hand because the whole test runs in one block,
// without ticks.
TEST_F(UpperNavTest, OutsideFullScreenTheButtonsShowWhileTheHistoryHasAStep) {
  OnApp([&] {
    HudLayer& hud = *ui->GetHudLayer();
    hud.layout();
    EXPECT_TRUE(bar().backButton.hidden);
    EXPECT_EQ(hud.sidebarMenu.position_y, 8) << "the side menu takes the corner";
    for (const char16_t* url : {u"http://127.0.0.1:9/a.xml", u"http://127.0.0.1:9/b.xml"})
      feeds()->OpenLocation({url, u"", u""});
    ASSERT_FALSE(bar().backButton.hidden);
    hud.layout();
    bar().layout();
    // The side menu moves below the bar: the back button is not covered.
    EXPECT_EQ(hud.sidebarMenu.position_y, UpperNavLayer::kHeight + 8);
    // Going back to the first entry uses up the steps back but opens one forward, so the pair must
    // stay visible.
    ClickAt(10, 10);
    EXPECT_EQ(feeds()->GetCurrentFeed()->GetUrl(), u"http://127.0.0.1:9/a.xml");
    EXPECT_FALSE(bar().forwardButton.hidden) << "forward is a step too";
  });
}

// The overlay flag takes effect during a paint. Each change of the flag is therefore followed by a
// paint before the hidden flags are read.
TEST_F(UpperNavTest, TheOverlayShowsOnlyWhileThePerformanceOverlayIsOn) {
  OnApp([&] { EXPECT_TRUE(bar().plot.hidden); });
  // The histogram bars are recognised by their left edge, so no solid quad may start there while
  // the overlay is off.
  for (const Bar& b : PaintedSolidQuads())
    EXPECT_NE(b.x, UpperNavLayer::kHistogramBarX);
  OnApp([&] { window()->performance_overlay = true; });
  // Called for its paint alone; the returned quads are not needed.
  PaintedSolidQuads();
  OnApp([&] {
    EXPECT_FALSE(bar().plot.hidden);
    EXPECT_FALSE(bar().headerText.hidden);
    EXPECT_FALSE(bar().histogramTexts[6].hidden);
    EXPECT_FALSE(bar().systemText.hidden);
    window()->performance_overlay = false;
  });
  PaintedSolidQuads();
  OnApp([&] {
    EXPECT_TRUE(bar().plot.hidden);
    EXPECT_TRUE(bar().histogramTexts[0].hidden);
  });
}

TEST_F(UpperNavTest, TheFiguresAndBarsComeFromTheFrameStatistics) {
  OnApp([&] {
    Window* w = window();
    // A fresh object drops the samples that earlier ticks added, so the figures below come from
    // these 100 frames alone.
    w->frame_stats = FrameTimeStats();
    // 10 frames of 10 ms, 30 of 20 ms, 60 of 100 ms.
    for (int i = 0; i < 10; ++i)
      w->frame_stats.AddSample(10);
    for (int i = 0; i < 30; ++i)
      w->frame_stats.AddSample(20);
    for (int i = 0; i < 60; ++i)
      w->frame_stats.AddSample(100);
    w->performance_overlay = true;
    // A last refresh time of zero makes the half-second wait count as over, so the next paint
    // rewrites the texts.
    bar().lastStatsTime = 0;
  });
  // Each bucket's bar: x from 400, one pixel per frame, its colour from
  // green to red with alpha 0.67.
  std::vector<Bar> bars = PaintedSolidQuads();
  std::vector<Bar> histogram;
  for (const Bar& b : bars)
    if (b.x == UpperNavLayer::kHistogramBarX)
      histogram.push_back(b);
  // There is one bar per bucket, in bucket order. The size is asserted first because the loop
  // below indexes all seven.
  ASSERT_EQ(histogram.size(), 7u);
  OnApp([&] {
    const FrameTimeStats& s = window()->frame_stats;
    for (int i = 0; i < 7; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(histogram[i].width, s.buckets[i]);
    }
    // The 10 ms frames fall in the first bucket and the 100 ms frames in the last: 10 + 60 = 70.
    // The 30 frames of 20 ms lie between.
    EXPECT_EQ(s.buckets[0] + s.buckets[6], 70);
    char var[32];
    std::snprintf(var, sizeof var, "%.2f\n", s.VarianceMs());
    // The mean is (10 x 10 + 30 x 20 + 60 x 100) / 100 = 67 ms, and 1000 / 67 gives 14.93 frames
    // per second. The slowest frame, 100 ms, gives the minimum of 10, and the fastest, 10 ms, the
    // maximum of 100.
    EXPECT_EQ(bar().headerText.GetText(),
              u"Flash: NO, Avg/Min/Max FPS: 14.93 10.00 100.00, ms/frame: 67.00 10.00 100.00, "
              u"var: " +
                  std::u16string(var, var + std::strlen(var)));
    // The percentage is taken of 512 samples and not of the 100 recorded: 10 / 512 is 1.95%, 30 /
    // 512 is 5.86%.
    EXPECT_EQ(bar().histogramTexts[0].GetText(), u"< 17.00 [10/1.95%]");
    EXPECT_EQ(bar().histogramTexts[1].GetText(), u"17.00-23.60 [30/5.86%]");
    EXPECT_EQ(bar().histogramTexts[6].GetText(), u"> 50.00 [60/11.72%]");
    // The plot has the frames in time order.
    EXPECT_EQ(bar().plot.samples[0], 10);
    EXPECT_EQ(bar().plot.samples[99], 100);
    // Past the 100 recorded frames the plot holds zeros.
    EXPECT_EQ(bar().plot.samples[100], 0);
  });
  // Premultiplied: the first bar green, the last red, both at alpha 0.67
  // times the bar's opacity.
  EXPECT_FLOAT_EQ(histogram[0].color.green, histogram[0].color.alpha);
  EXPECT_EQ(histogram[0].color.red, 0);
  EXPECT_FLOAT_EQ(histogram[6].color.red, histogram[6].color.alpha);
  EXPECT_EQ(histogram[6].color.green, 0);

  // Texts wait half a second between refreshes; the bars do not.
  OnApp([&] {
    for (int i = 0; i < 20; ++i)
      window()->frame_stats.AddSample(10);
  });
  // The text is read before the repaint, so the comparison shows that the paint left it alone.
  const std::u16string before = [&] {
    std::u16string t;
    OnApp([&] { t = bar().histogramTexts[0].GetText(); });
    return t;
  }();
  bars = PaintedSolidQuads();
  OnApp([&] { EXPECT_EQ(bar().histogramTexts[0].GetText(), before); });
  // The bars come in bucket order, so the first match is the fastest bucket: 10 old frames plus 20
  // new ones make a width of 30. The initial -1 marks that none was found yet.
  float first_bar = -1;
  for (const Bar& b : bars)
    if (b.x == UpperNavLayer::kHistogramBarX && first_bar < 0)
      first_bar = b.width;
  EXPECT_EQ(first_bar, 30);
  // A tick would add a sample of its own: only the frame clock moves.
  OnApp([&] { SetFrameClock(GetFrameClock() + 0.6); });
  PaintedSolidQuads();
  OnApp([&] { EXPECT_EQ(bar().histogramTexts[0].GetText(), u"< 17.00 [30/5.86%]"); });
}

TEST_F(UpperNavTest, TheSystemLineIsBuiltOnceAndTheHeightPublished) {
  OnApp([&] {
    const std::u16string text = bar().systemText.GetText();
    // Searching backwards from index 0 can match at the very start only, which makes this a test
    // of the prefix.
    EXPECT_EQ(text.rfind(u"OS: ", 0), 0u) << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(u"\nGraphics: "), std::u16string::npos);
    EXPECT_TRUE(bar().systemTextBuilt);
    // The replaced text serves as a marker: if a later layout built the line again, the marker
    // would be gone after the tick.
    bar().systemText.SetText(u"changed");
    bar().SetNeedsLayout();
    std::u16string height;
    SharedServiceMgr::Instance().systemProperties->Get(u"sys.upper-toolbar-height", height);
    EXPECT_EQ(height, u"36");
  });
  Tick(0.016);
  OnApp([&] { EXPECT_EQ(bar().systemText.GetText(), u"changed"); });
}

TEST_F(UpperNavTest, TheSystemLineNamesTheRenderer) {
  struct Case {
    int32_t kind;
    const char16_t* name;
  } cases[] = {
      {1, u"OpenGL"}, {2, u"Direct3D"}, {3, u"PixomaticDX"},
      {4, u"Pixomatic"}, {5, u"Unknown software"}, {0, u"Unknown"}, {9, u"Unknown"},
  };
  OnApp([&] {
    SystemInfo& info = SystemInfo::Instance();
    // SystemInfo is one object for the whole process, so its renderer and details are kept here
    // and put back at the end; other tests would otherwise see the last case.
    const int32_t kept = info.renderer;
    const ClientInfo::RendererInfo kept_info = info.renderer_info;
    // With the details cleared, nothing follows the renderer's name, so the text can be compared
    // at its end. Kinds 0 and 9 both give the plain "Unknown".
    info.renderer_info.Clear();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.kind);
      info.SetRenderer(c.kind);
      // The line is built once and then kept; clearing the flag lets the call below build it again
      // for this case.
      bar().systemTextBuilt = false;
      bar().UpdateSystemInfoText();
      const std::u16string text = bar().systemText.GetText();
      const std::u16string tail = std::u16string(u"\nGraphics: ") + c.name;
      // Without this check a shorter text would make the unsigned subtraction below wrap around.
      ASSERT_GE(text.size(), tail.size());
      EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    }
    info.SetRenderer(kept);
    info.renderer_info = kept_info;
  });
}

// Memory is given in kilobytes and shown in whole megabytes, rounded down: 262144 / 1024 = 256,
// while 1536 / 1024 = 1.5 shows as 1. A part that is not known is left out together with its
// punctuation.
TEST_F(UpperNavTest, TheSystemLineAddsTheAdapterItsMemoryAndTheChoice) {
  struct Case {
    const char* name;
    const char* vendor;  // null: not known
    int32_t memory_kb;   // -1: not known
    int autoselected;    // -1: not known
    const char16_t* tail;
  } cases[] = {
      {"all known", "Mesa", 262144, 1, u"OpenGL (Mesa), VRAM: ~256 MB (Auto)"},
      {"chosen by the preference", "Mesa", 262144, 0, u"OpenGL (Mesa), VRAM: ~256 MB"},
      {"no memory figure", "Mesa", -1, 1, u"OpenGL (Mesa) (Auto)"},
      {"no adapter name", nullptr, 1536, -1, u"OpenGL, VRAM: ~1 MB"},
      {"nothing known", nullptr, -1, -1, u"OpenGL"},
  };
  OnApp([&] {
    SystemInfo& info = SystemInfo::Instance();
    const int32_t kept = info.renderer;
    const ClientInfo::RendererInfo kept_info = info.renderer_info;
    info.SetRenderer(ClientInfo::kRendererOpenGl);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Each case starts from empty details and sets just what it knows, so a value left unset
      // differs from one set to false or zero.
      info.renderer_info.Clear();
      if (c.vendor)
        info.renderer_info.set_gpu_vendor(c.vendor);
      if (c.memory_kb >= 0)
        info.renderer_info.set_graphics_memory_kb(c.memory_kb);
      if (c.autoselected >= 0)
        info.renderer_info.set_mode_autoselected(c.autoselected == 1);
      bar().systemTextBuilt = false;
      bar().UpdateSystemInfoText();
      const std::u16string text = bar().systemText.GetText();
      const std::u16string tail = std::u16string(u"\nGraphics: ") + c.tail;
      ASSERT_GE(text.size(), tail.size());
      EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    }
    info.SetRenderer(kept);
    info.renderer_info = kept_info;
  });
}

// The 128 rows span 15 to 60 ms, so a row stands for 45 / 128 = 0.3515625 ms. A frame of 37.5 ms
// fills (37.5 - 15) / 0.3515625 = 64 rows; 15 ms fills none, and 200 ms stops at the full 128.
TEST(ProfilePlot, EachColumnIsABarAsTallAsItsFrameTook) {
  ovtest::RunOnAppThreadAndFlush([] {
  ProfilePlot plot(Color{0, 1, 0, 1}, Color{1, 0, 0, 1});
  EXPECT_EQ(plot.bounds.width, 512);
  EXPECT_EQ(plot.bounds.height, 128);
  // The bottom row needs 60 - 45 * 127/128 ms, the top row 60 ms.
  plot.samples[0] = 15.0f;
  plot.samples[1] = 15.3515625f;
  plot.samples[2] = 37.5f;
  plot.samples[3] = 60.0f;
  plot.samples[4] = 200.0f;
  plot.Update();
  const BitmapBufferBase& pixels = *plot.bitmap->GetBuffer();
  // An unfilled pixel is zero, so the non-zero pixels of a column give the height of its bar.
  auto filled_rows = [&](int column) {
    int n = 0;
    for (int r = 0; r < 128; ++r)
      n += pixels.Row(r)[column] != 0;
    return n;
  };
  EXPECT_EQ(filled_rows(0), 0);
  EXPECT_EQ(filled_rows(1), 1);
  EXPECT_EQ(filled_rows(2), 64);
  EXPECT_EQ(filled_rows(3), 128);
  EXPECT_EQ(filled_rows(4), 128);
  EXPECT_EQ(filled_rows(5), 0);
  // Red at the top, nearly green at the bottom, opaque.
  EXPECT_EQ(pixels.Row(0)[3], 0xFFFF0000u);
  EXPECT_EQ(pixels.Row(127)[3], 0xFF01FD00u);
  // Bars shrink again when the frames get faster.
  plot.samples[3] = 0;
  plot.Update();
  EXPECT_EQ(filled_rows(3), 0);
  });
}

}  // namespace
}  // namespace lumetra
