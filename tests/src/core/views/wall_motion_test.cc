// The wall's camera under the manual clock: easing, tilt, culling, the
// draw order of raised cells, hover and the pointer shape, the wheel, and
// presses and drags on the background, on the recording window.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "src/core/app/preference_keys.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/stats_events.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;
using ovtest::WallView;

constexpr int kItems = 200;
constexpr double kFrame = 1.0 / 60;

// Fixture for a wall of 200 bare items in three rows, whose clock the tests advance by hand. A
// test changes the wall's targets or sends window events, runs frames and reads the wall back.
// OnApp returns after its body has run on the application thread, so locals captured by reference
// can be read straight afterwards.
class WallMotion : public WallView {
 protected:
  void SetUp() override {
    WallView::SetUp();
    SetPreference(kPrefWallRows, u"3");
    Open();
    OnApp([this] {
      feed = std::make_shared<ContentFeed>(0, u"http://photos.example/feed.xml");
      feed->Initialize();
      for (int i = 0; i < kItems; ++i) {
        auto item = std::make_shared<ContentItem>(feed);
        item->guid = IntToWString(i);
        feed->AddItem(feed->GetUrl(), item, true);
      }
      feed->loadedRange = feed->bounds = IndexRange{0, kItems};
      ui->GetFeedController()->SetFeed(feed);
    });
    Tick(kFrame);
    Settle();
    OnApp([this] { pixelsPerUnit = ui->GetWindow()->pixels_per_unit; });
  }
  void TearDown() override {
    OnApp([this] {
      ui->close();
      feed.reset();
    });
    WallView::TearDown();
  }

  // Frames with a stall's delta: every value lands on its target.
  void Settle() {
    // With a delta of 1 second the easing fractions reach 1, so scroll, height and zoom land in
    // one frame. The further frames let values that follow from those come to rest too.
    for (int i = 0; i < 3; ++i)
      Tick(1);
  }
  // Events of |kind| (with |id| unless any) since the log was last cleared.
  int Count(StatsLog::EventKind kind, int32_t id = ovtest::kAnyEventId) {
    int n = 0;
    OnApp([&] { n = ovtest::CountEvents(*ui->GetStatsLog(), kind, id); });
    return n;
  }
  // Pixels from the window's centre in plane units.
  float Plane(float pixels) const { return pixels / pixelsPerUnit; }
  // A gap between two columns near the camera centre and between the first
  // two rows: the bare background, in plane units.
  PlanePoint Background() {
    PlanePoint p;
    OnApp([&] {
      const float pitch = wall().cellWidth + WallLayer::kCellGap;
      // Columns start at multiples of the pitch, so half a gap to the left of one is the middle of
      // a gap. With a cell width of 100, a gap of 10 and the camera at 575, 575 / 110 rounds to 5,
      // and 5 * 110 - 5 = 545 lies between column 4, ending at 540, and column 5, starting at 550.
      const float x = std::round((wall().scrollX - wall().offsetX) / pitch) * pitch - WallLayer::kCellGap / 2;
      p = wall().ConvertToWindow(x, wall().cellHeight + WallLayer::kCellGap / 2);
    });
    return p;
  }
  void Press(float x, float y) {
    OnApp([&] { ui->GetWindow()->HandleMouseButton(NativeEvent{}, true, 0, 1, 0, x, y); });
  }
  void MoveTo(float x, float y) {
    OnApp([&] { ui->GetWindow()->HandleMouseMove(NativeEvent{}, 0, x, y); });
  }
  void Release(float x, float y) {
    OnApp([&] { ui->GetWindow()->HandleMouseButton(NativeEvent{}, false, 0, 1, 0, x, y); });
  }
  void Wheel(float dx, float dy) {
    OnApp([&] { ui->GetWindow()->HandleScrollWheel(NativeEvent{}, 0, dx, dy); });
  }
  RecordingWindow* recording() { return static_cast<RecordingWindow*>(ui->GetWindow()); }

  std::shared_ptr<ContentFeed> feed;
  float pixelsPerUnit = 0;
};

TEST_F(WallMotion, EasesByTheFrameDelta) {
  struct Case {
    double dt;
    float scroll;    // fraction of the scroll lag covered in one frame
    float vertical;  // of the vertical scroll
    float zoom;      // of the distance, in logarithms
  };
  // The fractions are rates times the frame's delta, capped at 1: 1.5 per second for the scroll,
  // 2.5 for the height and 2 for the zoom. A sixtieth of a second gives 0.025, 1/24 and 1/30; half
  // a second gives 0.75, then 1.25 held at 1, and 1.
  const Case cases[] = {
      {kFrame, 0.025f, 1 / 24.0f, 1 / 30.0f},
      {0.5, 0.75f, 1, 1},
      {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    float x0 = 0, y0 = 0, d0 = 0, tx = 0, ty = 0, td = 0;
    OnApp([&] {
      x0 = wall().scrollX;
      y0 = wall().scrollY;
      d0 = wall().distance;
      tx = wall().targetScrollX = x0 + 1000;
      ty = wall().targetScrollY = y0 + 40;
      td = wall().targetDistance = d0 * 2;
    });
    Tick(c.dt);
    OnApp([&] {
      // In the short frame the scroll goes 1000 * 0.025 = 25 units and the height 40 / 24, about
      // 1.67.
      EXPECT_NEAR(wall().scrollX, x0 + (tx - x0) * c.scroll, 0.05f);
      EXPECT_NEAR(wall().scrollY, y0 + (ty - y0) * c.vertical, 0.01f);
      // Zoom eases in the logarithm, so equal steps are equal ratios. Doubling the distance at
      // 1/30 gives d0 * 2^(1/30), about 1.023 * d0, after one frame.
      EXPECT_NEAR(std::log(wall().distance), std::log(d0) + std::log(td / d0) * c.zoom, 1e-4f);
      if (c.zoom == 1) {
        EXPECT_EQ(wall().distance, td) << "lands exactly";
      }
      wall().targetScrollX = x0;
      wall().targetScrollY = y0;
      wall().targetDistance = d0;
    });
    Settle();
  }
}

TEST_F(WallMotion, TiltFollowsTheLagUpToItsLimit) {
  struct Case {
    float maxTilt;
    float lag;
  };
  // A lag of 1000 units asks for 50 degrees: held at 45, free at 90.
  const Case cases[] = {{45, 1000}, {90, 1000}, {45, -1000}, {45, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxTilt) + " " + std::to_string(c.lag));
    float before = 0;
    OnApp([&] {
      wall().maxTilt = c.maxTilt;
      wall().scrollX = wall().targetScrollX = 5000;
      // Moves the camera and not the target, which leaves a lag of known size and sign: a lag of
      // -1000 puts the camera at 6000 with its target at 5000.
      wall().scrollX -= c.lag;
      before = wall().scrollX;
    });
    Tick(kFrame);
    OnApp([&] {
      const float lag = wall().targetScrollX - wall().scrollX;
      EXPECT_NEAR(lag, c.lag * 0.975f, 0.5f) << "scrolled from " << before;
      const float limit = c.maxTilt * 0.017453292f;
      // One unit of lag asks for 0.05 degrees, which is 0.0008726647 radians. The tilt is worked
      // out from the lag left after this frame's scroll: 1000 becomes 975 and asks for 48.75
      // degrees, still held at 45 when that is the limit.
      const float wanted = std::clamp(lag * 0.0008726647f, -limit, limit);
      // The tilt eases at the scroll's rate and starts from 0, so one frame covers 0.025 of the
      // way; towards 45 degrees that is 0.7854 * 0.025, about 0.0196.
      EXPECT_NEAR(wall().tilt, wanted * 0.025f, 1e-4f);
    });
    // The lag held frame after frame: the tilt settles on its target.
    for (int i = 0; i < 400; ++i) {
      // The frame eases away 2.5 percent of the lag, so dividing by 0.975 beforehand leaves the
      // wanted lag: 1000 / 0.975 is about 1025.6, and 97.5 percent of that is 1000. After 400
      // frames 0.975^400, about 0.00004, of the tilt's error is left, well under the tolerance.
      OnApp([&] { wall().scrollX = wall().targetScrollX - c.lag / 0.975f; });
      Tick(kFrame);
    }
    OnApp([&] {
      const float limit = c.maxTilt * 0.017453292f;
      EXPECT_NEAR(wall().tilt, std::clamp(c.lag * 0.0008726647f, -limit, limit), 2e-3f);
      if (c.maxTilt == 45 && std::fabs(c.lag) == 1000) {
        EXPECT_NEAR(std::fabs(wall().tilt), 0.7854f, 2e-3f) << "clamped to 45 degrees";
      }
      wall().scrollX = wall().targetScrollX;
    });
    Settle();
  }
}

TEST_F(WallMotion, RedrawsOnlyWhileMoving) {
  // The flag is cleared by hand first, because frames run by SetUp may have left it set.
  OnApp([&] { ui->GetWindow()->redraw_needed = false; });
  Tick(kFrame);
  OnApp([&] {
    EXPECT_FALSE(ui->GetWindow()->redraw_needed) << "a wall at rest asks for no frame";
    wall().targetScrollX = wall().scrollX + 300;
  });
  Tick(kFrame);
  OnApp([&] { EXPECT_TRUE(ui->GetWindow()->redraw_needed); });
}

TEST_F(WallMotion, TheCameraLooksAtTheScrollCentre) {
  OnApp([&] {
    wall().offsetX = 12;
    const float x = 900, y = 150;
    const PlanePoint p = wall().ConvertToWindow(x, y);
    // Plane units shrink with distance: a camera twice as far away halves the offset from the
    // centre.
    const float k = 1 / (pixelsPerUnit * wall().distance);
    EXPECT_NEAR(p.x, (x + wall().offsetX - wall().scrollX) * k, 1e-4f);
    EXPECT_NEAR(p.y, (y - wall().scrollY) * k, 1e-4f);
    // The tilt turns the wall about the eye: the point looked at moves
    // sideways by the tangent of the angle.
    wall().tilt = 0.3f;
    // This point is the one straight ahead, where the untilted formula gives 0, so the result
    // shows the tilt alone: -tan(0.3) is about -0.309.
    const PlanePoint centre = wall().ConvertToWindow(wall().scrollX - wall().offsetX, wall().scrollY);
    EXPECT_NEAR(centre.x, -std::tan(0.3f), 1e-4f);
    EXPECT_NEAR(centre.y, 0, 1e-4f);
    wall().tilt = 0;
    wall().offsetX = 0;
  });
}

TEST_F(WallMotion, CellsOutsideTheViewAreHiddenAndLogged) {
  OnApp([&] {
    // The view is widened by a hair of the laid-out width.
    const float margin = wall().cellsSpan * 5e-6f;
    const float left = wall().ConvertFromWindow(-ui->GetWindow()->aspect - margin, 0).x;
    const float right = wall().ConvertFromWindow(ui->GetWindow()->aspect + margin, 0).x;
    int shown = 0;
    for (size_t i = 0; i < wall().cell_count(); ++i) {
      WallCell* cell = wall().cell(i);
      const LmRect r = cell->GetRect();
      // A cell that just touches an edge counts as in view, hence the inclusive comparisons.
      const bool inside = r.x + r.width >= left && r.x <= right;
      EXPECT_EQ(cell->hidden, !inside) << i;
      shown += inside;
    }
    // These bounds make sure that both outcomes of the comparison were met: some cells in view and
    // some outside.
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, kItems);
    int positions = 0;
    for (const StatsLog::Event& e : ui->GetStatsLog()->events()) {
      if (e.kind == StatsLog::kItemPosition) {
        ++positions;
        const WallCell* cell = wall().FindCell(e.item);
        ASSERT_TRUE(cell);
        EXPECT_EQ(e.row, cell->row);
        EXPECT_EQ(e.column, cell->column);
      }
    }
    // At least, not exactly: the log also keeps entries from earlier frames, for cells that may
    // have left the view since.
    EXPECT_GE(positions, shown) << "each cell coming into view logs its place";
  });
  EXPECT_EQ(Count(StatsLog::kItemEvent, UserActivityLog_ItemEvent_ItemEventType_kItemShowThumbnail),
            Count(StatsLog::kItemPosition));
  // Far to the right: the first cells leave the view.
  OnApp([&] { wall().targetScrollX = wall().scrollX + 4000; });
  Settle();
  OnApp([&] {
    EXPECT_TRUE(wall().cell(0)->hidden);
    EXPECT_FALSE(ui->GetStatsLog()->events().empty());
  });
  EXPECT_GT(Count(StatsLog::kItemEvent, UserActivityLog_ItemEvent_ItemEventType_kItemHideThumbnail), 0);
}

TEST_F(WallMotion, RaisedCellsDrawLastHighestOnTop) {
  OnApp([&] {
    // The higher cell has the lower index, so an order by index would put the wrong one last.
    WallCell* low = wall().cell(1);
    WallCell* high = wall().cell(0);
    ASSERT_FALSE(low->hidden);
    ASSERT_FALSE(high->hidden);
    low->position_z = 0.01f;
    high->position_z = 0.05f;
    wall().cell(2)->position_z = 0.0005f;  // not raised
  });
  Tick(kFrame);
  OnApp([&] {
    const std::vector<Layer*>& children = wall().children;
    ASSERT_GE(children.size(), 2u);
    // Children are drawn in list order, so the last one ends on top. The raised cells move to the
    // end of the list, sorted by height; cell 2 at 0.0005 stays out, while cell 1 at 0.01 counts.
    EXPECT_EQ(children[children.size() - 1], wall().cell(0));
    EXPECT_EQ(children[children.size() - 2], wall().cell(1));
    ASSERT_EQ(wall().raised.size(), 2u);
    wall().cell(0)->position_z = wall().cell(1)->position_z = wall().cell(2)->position_z = 0;
  });
}

TEST_F(WallMotion, HoverEntersAndLeavesCellsAndShapesThePointer) {
  const PlanePoint bg = Background();
  PlanePoint over;
  OnApp([&] {
    WallCell* cell = wall().cell(4);
    // Hovering turns the thumbnail state into its hover variant, so the cell must be in the plain
    // one first.
    cell->SetDisplayState(OvLayoutLayer::kDisplayThumbnail);
    over = cell->ConvertToWindow(cell->bounds.x + cell->bounds.width / 2,
                                 cell->bounds.y + cell->bounds.height / 2);
    recording()->ClearCalls();
  });
  MoveTo(over.x, over.y);
  Tick(kFrame);
  OnApp([&] {
    WallCell* cell = wall().cell(4);
    EXPECT_EQ(wall().hoveredCell, cell);
    EXPECT_EQ(cell->displayState, OvLayoutLayer::kDisplayThumbnailHover);
    EXPECT_EQ(wall().cursorKind, kCursorHand);
    EXPECT_EQ(ui->GetStatsLog()->hovered_item(), cell->item);
  });
  EXPECT_EQ(Count(StatsLog::kItemEvent, UserActivityLog_ItemEvent_ItemEventType_kItemMouseIn), 1);
  MoveTo(bg.x, bg.y);
  Tick(kFrame);
  OnApp([&] {
    EXPECT_EQ(wall().hoveredCell, nullptr);
    EXPECT_EQ(wall().cell(4)->displayState, OvLayoutLayer::kDisplayThumbnail);
    EXPECT_EQ(wall().cursorKind, kCursorOpenHand);
    EXPECT_EQ(ui->GetStatsLog()->hovered_item(), nullptr);
    // The window is told only when the shape changes.
    std::vector<float> shapes;
    for (const auto& c : recording()->CallsOf(RecordingWindow::Op::kSetCursor))
      shapes.push_back(c.value);
    EXPECT_EQ(shapes, (std::vector<float>{kCursorHand, kCursorOpenHand}));
  });
  EXPECT_EQ(Count(StatsLog::kItemEvent, UserActivityLog_ItemEvent_ItemEventType_kItemMouseOut), 1);
  // Pressing the background closes the hand.
  Press(bg.x, bg.y);
  // No frame runs between press and check, so the handlers themselves must change the shape.
  OnApp([&] { EXPECT_EQ(wall().cursorKind, kCursorClosedHand); });
  Release(bg.x, bg.y);
  OnApp([&] { EXPECT_EQ(wall().cursorKind, kCursorOpenHand); });
}

TEST_F(WallMotion, AClickOnTheBackgroundResetsTheZoomOrTheSelection) {
  struct Case {
    float pixels;
    bool select;
    bool click;
  };
  // Up to 4 pixels between press and release still make a click, and 4.5 make a drag. With an item
  // selected, a click drops the selection, and the zoom is not checked.
  const Case cases[] = {{0, false, true}, {4, false, true}, {4.5f, false, false},
                        {0, true, true},  {4, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pixels) + (c.select ? " selected" : ""));
    const PlanePoint bg = Background();
    float zoomed = 0;
    OnApp([&] {
      if (c.select)
        ui->GetFeedController()->SelectItem(wall().cell(4)->item);
      // Moves the target distance off its rest value, so that a reset can be told from no change.
      wall().ZoomBy(5);
      zoomed = wall().targetDistance;
    });
    // The log carries over from case to case, so the check below compares with this count.
    const int drags = Count(StatsLog::kBackground,
                            UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundDragWallBg);
    // Press and release straight away: no frame in between.
    Press(bg.x, bg.y);
    OnApp([&] {
      EXPECT_EQ(ui->GetWindow()->captured_layer, &wall());
      EXPECT_TRUE(wall().dragging);
    });
    // No move is sent in between, so the choice between click and drag rests on the press and
    // release points.
    Release(bg.x + Plane(c.pixels), bg.y);
    OnApp([&] {
      EXPECT_FALSE(wall().dragging);
      EXPECT_EQ(wall().selectedCell, nullptr);
      if (c.click && !c.select) {
        EXPECT_EQ(wall().targetDistance, wall().baseDistance) << "the zoom returns to rest";
      } else if (!c.click) {
        EXPECT_EQ(wall().targetDistance, zoomed);
      }
    });
    EXPECT_EQ(Count(StatsLog::kBackground,
                    UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundDragWallBg),
              drags + (c.click ? 0 : 1));
    OnApp([&] { wall().targetDistance = wall().baseDistance; });
    Settle();
  }
}

TEST_F(WallMotion, DraggingPullsTheWallWithARubberBandAtItsEnd) {
  float lo = 0;
  OnApp([&] {
    // An absurdly low request comes back as the left end of the scroll range. Starting 100 units
    // inside it leaves room for a pull both ways.
    lo = wall().ClampScroll(-1e9f, false);
    wall().scrollX = wall().targetScrollX = lo + 100;
  });
  const PlanePoint bg = Background();
  Press(bg.x, bg.y);
  // 10 pixels left pulls the wall 55 units on at viscosity 1.
  MoveTo(bg.x + Plane(-10), bg.y);
  OnApp([&] { EXPECT_NEAR(wall().targetScrollX, lo + 155, 0.01f); });
  // 40 pixels right pulls it 220 back: 120 past its left end, held by the
  // rubber band.
  MoveTo(bg.x + Plane(40), bg.y);
  OnApp([&] {
    // The overshoot is raised to the power 0.75: 100 - 220 = -120, and 120^0.75 is about 36.3, so
    // the target stops that far past the end instead of 120.
    EXPECT_NEAR(wall().targetScrollX, lo - std::pow(120.0f, 0.75f), 0.01f);
    // A layout in the middle of the drag leaves the pull alone.
    wall().LayoutCells();
    EXPECT_LT(wall().targetScrollX, lo);
  });
  Release(bg.x + Plane(40), bg.y);
  OnApp([&] { EXPECT_EQ(wall().targetScrollX, lo) << "springs back when let go"; });
  // A viscosity of 0 holds the wall.
  OnApp([&] { wall().viscosity = 0; });
  Press(bg.x, bg.y);
  MoveTo(bg.x + Plane(-30), bg.y);
  Release(bg.x + Plane(-30), bg.y);
  Wheel(10, 0);
  OnApp([&] {
    EXPECT_EQ(wall().targetScrollX, lo);
    EXPECT_TRUE(std::isfinite(wall().targetScrollX));
    wall().viscosity = 1;
  });
}

TEST_F(WallMotion, TheWheelZoomsAndScrolls) {
  float d = 0, x = 0;
  OnApp([&] {
    d = wall().targetDistance;
    // Starting 2000 units from the left end keeps the later scroll of 100 clear of the clamp.
    x = wall().targetScrollX = wall().scrollX = wall().ClampScroll(-1e9f, false) + 2000;
  });
  const PlanePoint bg = Background();
  MoveTo(bg.x, bg.y);
  Wheel(0, 5);
  OnApp([&] {
    // Turning by 5 brings the camera closer by a factor of 1.05^-5, to about 0.784 of its
    // distance, unless the clamp stops it.
    EXPECT_FLOAT_EQ(wall().targetDistance, wall().ClampDistance(d * std::pow(1.05f, -5.0f)));
    d = wall().targetDistance;
  });
  EXPECT_EQ(Count(StatsLog::kBackground,
                  UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundZoomIn),
            1);
  Wheel(5, 0);
  OnApp([&] { EXPECT_FLOAT_EQ(wall().targetScrollX, x + 100) << "20 units per wheel unit"; });
  EXPECT_EQ(Count(StatsLog::kBackground,
                  UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundHorizontalMouseWheel),
            1);
  // With zooming switched off the vertical wheel does nothing.
  OnApp([&] { wall().zoomEnabled = false; });
  Wheel(0, -5);
  OnApp([&] {
    EXPECT_EQ(wall().targetDistance, d);
    wall().zoomEnabled = true;
  });
}

TEST_F(WallMotion, ASmallWheelTurnKeepsTheSelection) {
  OnApp([&] { ui->GetFeedController()->SelectItem(wall().cell(40)->item); });
  const PlanePoint bg = Background();
  MoveTo(bg.x, bg.y);
  Wheel(10, 0);
  OnApp([&] {
    EXPECT_EQ(wall().selectedCell, wall().cell(40)) << "under 15 units";
    EXPECT_EQ(wall().targetScrollX, wall().cell(40)->position_x) << "still centred on it";
  });
  Wheel(-4, 0);
  OnApp([&] { EXPECT_EQ(wall().selectedCell, wall().cell(40)) << "the turn adds up to 6"; });
  float x = 0;
  // Taken before the last turn, because that turn alone scrolls: 10 * 20 = 200 units, although 10
  // - 4 + 10 = 16 is what lets the selection go. A count restarted at each turn would reach 10 and
  // keep it.
  OnApp([&] { x = wall().targetScrollX; });
  Wheel(10, 0);
  OnApp([&] {
    EXPECT_EQ(wall().selectedCell, nullptr) << "16 units let it go";
    EXPECT_EQ(ui->GetFeedController()->GetSelectedItem(), nullptr);
    EXPECT_FLOAT_EQ(wall().targetScrollX, wall().ClampScroll(x + 200, false));
  });
}

TEST_F(WallMotion, APausedTransitionResumesOnceTheTiltSettles) {
  OnApp([&] {
    ui->GetFeedController()->SelectItem(wall().cell(4)->item);
  });
  Settle();
  OnApp([&] {
    OvLayoutLayer* layout = wall().GetSelectedItemLayout();
    ASSERT_TRUE(layout);
    wall().transitionPending = true;
    layout->SetPaused(true);
    wall().tilt = 0.2f;
    // A target 1000 units off keeps the wall leaning through the next frame; with no lag the tilt
    // would ease towards 0.
    wall().targetScrollX = wall().scrollX + 1000;
  });
  Tick(kFrame);
  OnApp([&] { EXPECT_TRUE(wall().GetSelectedItemLayout()->paused) << "still tilted"; });
  // Removing the lag lets the tilt settle at 0, which is what releases the paused layout.
  OnApp([&] { wall().targetScrollX = wall().scrollX; });
  Settle();
  OnApp([&] {
    EXPECT_FALSE(wall().GetSelectedItemLayout()->paused);
    wall().transitionPending = false;
  });
}

TEST_F(WallMotion, WithoutGpuProgramsTheWallDrawsNoEffects) {
  OnApp([&] {
    Window* shown = ui->GetWindow();
    shown->effects_level = 3;
    wall().effectsNeedCreating = true;
    wall().targetScrollX = wall().scrollX + 2000;
    shown->buttons_down[0] = true;
    wall().dragBlend = 1;
    recording()->ClearCalls();
    shown->Paint();
    EXPECT_EQ(wall().motionBuffer, nullptr) << "the recording window makes no render buffers";
    EXPECT_EQ(wall().motionBlurEffect, nullptr);
    EXPECT_FALSE(wall().blurPassActive);
    // Shows that the missing blur is due to the missing buffer and not to a slow wall.
    EXPECT_GT(wall().wallSpeed, 0.05f) << "fast enough to blur, had there been a buffer";
    shown->buttons_down[0] = false;
    wall().targetScrollX = wall().scrollX;
  });
}

}  // namespace
}  // namespace lumetra
