/*
 * Tests the cells of the photo wall and part of the wall that holds them: frames, veil, badge and
 * progress bars, fading and scaling, pointer and key input, failed layouts, logging and
 * preferences. Drawing tests record a single cell's draw calls and find parts by their place in
 * the shared atlas. Timed tests move a manual clock with Tick and compare the values reached. Many
 * tests set a field on a cell, layout or window directly and then call the matching callback by
 * hand, because a bare assignment notifies nobody. Work on cells runs on the application thread,
 * while ticks happen between those blocks.
 */
#include "src/core/views/wall_cell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/render/window.h"
#include "src/core/service/pyrrax_feed_config.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/cell_frames.h"
#include "src/core/toolkit/interactive_mode_mgr.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"
#include "tests/support/service_config.h"
#include "tests/support/stats_events.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using ovtest::KeyDown;
using ovtest::RecordingWindow;
using ovtest::WallView;
using Op = RecordingWindow::Op;

// The tests look up cells by index as high as 7, so fewer than eight items would leave them
// without a cell.
constexpr int kItems = 12;

// The outline of a set of draws: their quads' extreme corners.
LmRect Span(const std::vector<RecordingWindow::Call>& calls) {
  // The limits start reversed, so the first corner replaces them. A quad holds four corners of
  // three floats, and the third, z, is ignored. An empty set gives no usable rectangle; callers
  // check the number of draws first.
  float x0 = std::numeric_limits<float>::max(), y0 = x0;
  float x1 = -x0, y1 = -x0;
  for (const auto& c : calls) {
    for (int i = 0; i < 4; ++i) {
      x0 = std::min(x0, c.quad.v[i * 3]);
      x1 = std::max(x1, c.quad.v[i * 3]);
      y0 = std::min(y0, c.quad.v[i * 3 + 1]);
      y1 = std::max(y1, c.quad.v[i * 3 + 1]);
    }
  }
  return LmRect{x0, y0, x1 - x0, y1 - y0};
}

// The draws of one part of the atlas (all parts share its bitmap), or of a
// frame's nine parts.
std::vector<RecordingWindow::Call> DrawsOf(const std::vector<RecordingWindow::Call>& calls,
                                           const BitmapImage& part) {
  std::vector<RecordingWindow::Call> found;
  for (const auto& c : calls) {
    // The bitmap alone would match any part of the atlas, so the texture rectangle has to match as
    // well.
    if (c.op == Op::kDrawImageQuad && c.image == part.bitmap.get() && c.tex == part.quad)
      found.push_back(c);
  }
  return found;
}

std::vector<RecordingWindow::Call> DrawsOf(const std::vector<RecordingWindow::Call>& calls,
                                           const NinePartImage& frame) {
  std::vector<RecordingWindow::Call> found;
  for (const auto& c : calls) {
    if (c.op != Op::kDrawImageQuad || c.image != frame.bitmap.get())
      continue;
    // A draw counts when its texture rectangle is one of the frame's nine, so a complete frame
    // yields nine draws.
    if (std::find(std::begin(frame.quads), std::end(frame.quads), c.tex) != std::end(frame.quads))
      found.push_back(c);
  }
  return found;
}

std::vector<RecordingWindow::Call> SolidDraws(const std::vector<RecordingWindow::Call>& calls) {
  std::vector<RecordingWindow::Call> found;
  for (const auto& c : calls) {
    if (c.op == Op::kDrawSolidQuad)
      found.push_back(c);
  }
  return found;
}

// Positions pass through float arithmetic, so the comparison allows a thousandth of a unit.
void ExpectRect(const LmRect& got, const LmRect& want) {
  EXPECT_NEAR(got.x, want.x, 1e-3);
  EXPECT_NEAR(got.y, want.y, 1e-3);
  EXPECT_NEAR(got.width, want.width, 1e-3);
  EXPECT_NEAR(got.height, want.height, 1e-3);
}

// A wall of 12 items on 3 rows, with the installed atlas, under the manual
// clock. The items have no thumbnails: their loads fail at once and every
// cell holds a failed bitmap.
class WallCellTest : public WallView {
 protected:
  // The atlas and the row preference come before Open, because the wall reads its preferences as
  // it starts. The feed exists before ShowItems fills the wall with its items.
  void SetUp() override {
    UseInstalledAtlas();
    WallView::SetUp();
    SetPreference(kPrefWallRows, u"3");
    Open();
    OnApp([this] { feed = std::make_shared<ContentFeed>(0, u"http://photos.example/feed.xml"); });
    ShowItems(feed, kItems, [](ContentItem& item, int i) {
      item.link = u"http://photos.example/item/" + IntToWString(i);
    });
  }
  // The user interface closes first and the feed is released after it, both on the application
  // thread and before the base fixture goes down.
  void TearDown() override {
    OnApp([this] {
      ui->close();
      feed.reset();
    });
    WallView::TearDown();
  }

  StatsLog* log() { return ui->GetStatsLog(); }
  // The cell's own drawing and its post-draw, recorded alone.
  std::vector<RecordingWindow::Call> DrawCell(WallCell* cell) {
    // The result is a copy, so a later call does not change it. The window keeps its own record
    // until the next call, which lets a test query it afterwards.
    window()->ClearCalls();
    cell->draw(window());
    cell->postDraw(window());
    return window()->calls;
  }
  // Selects |cell| and lets the selection settle into "selected".
  void SelectAndSettle(int index) {
    // Ten ticks of 0.1 s give the selection one second to settle. Since it ticks, this is called
    // outside any OnApp block.
    OnApp([&] { feeds()->SelectItem(wall().cell(index)->item); });
    for (int i = 0; i < 10; ++i)
      Tick(0.1);
  }
  int Count(StatsLog::EventKind kind, int32_t id) { return ovtest::CountEvents(*log(), kind, id); }

  std::shared_ptr<ContentFeed> feed;
};

// Cell 4 is selected and cell 0 is not. With the automatic style, selection gives a glow at any
// distance tried, while a shadow is drawn at distance 1 and gone at 2. A style set by the document
// overrides both.
TEST_F(WallCellTest, FramesFollowSelectionDistanceAndDocument) {
  SelectAndSettle(4);
  OnApp([&] {
    const NinePartImage* glow = &GetCellGlowImage();
    const NinePartImage* shadow = &GetCellShadowImage();
    ASSERT_TRUE(glow->bitmap && shadow->bitmap);
    struct Case {
      const char* name;
      int cell;
      float distance;
      int32_t frameStyle;
      const NinePartImage* image;  // null: no frame at all
    } cases[] = {
        {"unselected casts a shadow", 0, 1.0f, orvella_layout::kWindowFrameAuto, shadow},
        {"no shadow from distance 2", 0, 2.0f, orvella_layout::kWindowFrameAuto, nullptr},
        {"the selected cell glows", 4, 1.0f, orvella_layout::kWindowFrameAuto, glow},
        {"glow stays far away", 4, 3.0f, orvella_layout::kWindowFrameAuto, glow},
        {"a document asking for no frame", 4, 1.0f, orvella_layout::kWindowFrameNone, nullptr},
        {"a document asking for glow", 0, 1.0f, orvella_layout::kWindowFrameGlow, glow},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      WallCell* cell = wall().cell(c.cell);
      wall().distance = c.distance;
      cell->frameStyle = c.frameStyle;
      const auto calls = DrawCell(cell);
      const LmRect b = cell->bounds;
      ASSERT_GT(b.width, 1);
      // An empty case must show neither frame; checking one alone would miss a swap between glow
      // and shadow.
      if (!c.image) {
        EXPECT_TRUE(DrawsOf(calls, *glow).empty());
        EXPECT_TRUE(DrawsOf(calls, *shadow).empty());
        continue;
      }
      const auto frame = DrawsOf(calls, *c.image);
      ASSERT_EQ(frame.size(), 9u) << "a nine-part frame";
      if (c.image == glow) {
        // The glow reaches 5 units beyond each edge, so a cell of 100 by 80 gets an outline of 110
        // by 90.
        ExpectRect(Span(frame), LmRect{b.x - 5, b.y - 5, b.width + 10, b.height + 10});
        EXPECT_EQ(frame[0].color, (Color{1, 1, 1, 1})) << "white";
      } else {
        // The shadow falls to the lower right.
        ExpectRect(Span(frame), LmRect{b.x - 5, b.y - 4, b.width + 10, b.height + 10});
      }
    }
  });
}

// The same cell is drawn twice, first under a placement without a border colour and then with one.
// It is not selected, so the glow can only come from the placement.
TEST_F(WallCellTest, AdItemsGlowInTheBorderColourOnlyWhenThePlacementHasOne) {
  OnApp([&] {
    auto ad = std::make_shared<ContentItem>(feed);
    ad->advertisement = 1;
    WallCell* cell = wall().AddCell(ad);
    cell->SetBounds(LmRect{0, 0, 100, 80});
    const NinePartImage& glow = GetCellGlowImage();
    const NinePartImage& shadow = GetCellShadowImage();
    AdPlacement placement;
    placement.set_placement_mode(AdPlacement::kAllRows);
    placement.set_column_spacing(3);
    PyrraxFeedConfig* config = ui->GetActiveFeedConfig();
    ovtest::UseFeedEntry(placement);
    // A changed entry reaches the cell after the configuration is brought up to date for the feed,
    // so this call follows both uses of UseFeedEntry.
    config->UpdateToFeed(feed);
    EXPECT_EQ(DrawsOf(DrawCell(cell), shadow).size(), 9u) << "no border colour";
    placement.set_ad_border_color_rgba(static_cast<int32_t>(0xFF8000CCu));
    ovtest::UseFeedEntry(placement);
    config->UpdateToFeed(feed);
    const auto frame = DrawsOf(DrawCell(cell), glow);
    // The built-in configuration is restored before the assertion, because a failed assertion
    // leaves the block at once.
    ovtest::UseBuiltInConfig();
    ASSERT_EQ(frame.size(), 9u);
    // Red, green, blue, alpha from the top byte down, premultiplied.
    const float a = 0xCC / 255.0f;
    EXPECT_NEAR(frame[0].color.red, a, 1e-5);
    EXPECT_NEAR(frame[0].color.green, 0x80 / 255.0f * a, 1e-5);
    EXPECT_NEAR(frame[0].color.blue, 0, 1e-5);
    EXPECT_NEAR(frame[0].color.alpha, a, 1e-5);
  });
}

TEST_F(WallCellTest, TheVeilFadesInAndOutOverTheClock) {
  WallCell* cell = nullptr;
  OnApp([&] {
    cell = wall().cell(1);
    EXPECT_TRUE(SolidDraws(DrawCell(cell)).empty()) << "no veil before";
    cell->SetHighlight(true);
  });
  struct Step {
    double advance;
    float veil;  // 0: no solid quad
  } steps[] = {{0.35, 0.2f}, {0.35, 0.4f}, {1.0, 0.4f}};
  // The veil grows evenly to an alpha of 0.4 in 0.7 s: 0.2 after the first 0.35 s and 0.4 after
  // the second. The third step, a full second, shows that it stays there.
  for (const Step& s : steps) {
    Tick(s.advance);
    OnApp([&] {
      SCOPED_TRACE(s.veil);
      const auto solid = SolidDraws(DrawCell(cell));
      ASSERT_EQ(solid.size(), 1u);
      EXPECT_NEAR(solid[0].color.alpha, s.veil, 1e-3);
      EXPECT_EQ(solid[0].color.red, 0);
      ExpectRect(Span(solid), cell->bounds);
    });
  }
  OnApp([&] {
    cell->SetHighlight(false);
    // The flag drops at once, while the veil is still being drawn and fades on its own.
    EXPECT_FALSE(cell->is_highlighted());
  });
  Tick(0.15);
  OnApp([&] {
    const auto solid = SolidDraws(DrawCell(cell));
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_NEAR(solid[0].color.alpha, 0.2f, 1e-3) << "halfway out after 0.15 s";
  });
  // Together with the 0.15 s above this makes 0.35 s, past the end of the 0.3 s fade. At zero the
  // veil's quad is left out altogether.
  Tick(0.2);
  OnApp([&] { EXPECT_TRUE(SolidDraws(DrawCell(cell)).empty()); });
}

TEST_F(WallCellTest, ASelectedCellWhoseLayoutFailedShowsTheBadge) {
  SelectAndSettle(4);
  OnApp([&] {
    WallCell* cell = wall().cell(4);
    const BitmapImage& badge = wall().GetNotFoundIcon();
    ASSERT_TRUE(badge.bitmap);
    EXPECT_TRUE(DrawsOf(DrawCell(cell), badge).empty()) << "a layout that loaded";
    // The state is set directly, without the callback: the badge is chosen while drawing, from the
    // layout's current state.
    cell->layoutLayer->layout_state = OvLayoutLayer::kLayoutFailed;
    const auto drawn = DrawsOf(DrawCell(cell), badge);
    ASSERT_EQ(drawn.size(), 1u);
    // Half the part's size, centred on the lower-right corner.
    const LmRect b = cell->bounds;
    // These are quarters of the part, used as half sizes. A part 40 wide gives iw = 10 and a badge
    // 20 wide, reaching 10 units to each side of the cell's right edge.
    const float iw = badge.width / 4, ih = badge.height / 4;
    ExpectRect(Span(drawn), LmRect{b.width - iw, b.height - ih, 2 * iw, 2 * ih});
    WallCell* other = wall().cell(0);
    other->layoutLayer->layout_state = OvLayoutLayer::kLayoutFailed;
    EXPECT_TRUE(DrawsOf(DrawCell(other), badge).empty()) << "only the selected cell";
  });
}

// The cell has two bars, a filling one for known progress and a sweeping one for progress that
// cannot be measured. The test moves from complete to half, to unknown and back to complete.
TEST_F(WallCellTest, LoadingBarsUnderTheSelectedCellFollowTheMediaProgress) {
  SelectAndSettle(4);
  WallCell* cell = nullptr;
  const BitmapImage miniLeft = UIParts::Instance().GetPart("pb.mini.l");
  const BitmapImage miniLeftOn = UIParts::Instance().GetPart("pb.mini.l.on");
  const BitmapImage sweepGlow = UIParts::Instance().GetPart("progress.glow");
  OnApp([&] {
    cell = wall().cell(4);
    // Both the cell and its layout must have reached the selected state; otherwise a missing bar
    // would say nothing about the progress.
    ASSERT_EQ(cell->displayState, OvLayoutLayer::kDisplaySelected);
    ASSERT_EQ(cell->layoutLayer->display_state, OvLayoutLayer::kDisplaySelected);
    EXPECT_TRUE(DrawsOf(DrawCell(cell), miniLeft).empty()) << "complete media: no bar";
    cell->layoutLayer->media_progress = 0.5f;
    // Assigning the progress notifies nobody, so the callback is called by hand to start the bar's
    // fade.
    cell->mediaProgressChanged(cell->layoutLayer.get());
  });
  Tick(0.3);
  OnApp([&] {
    const auto calls = DrawCell(cell);
    // Everything drawn below the cell is the bar.
    std::vector<RecordingWindow::Call> bar;
    for (const auto& c : calls) {
      // v[10] is the y of the fourth corner. Anything whose fourth corner lies below the cell's
      // height belongs to the bar; the glow frame reaches out there too, but is drawn with other
      // parts of its own.
      if (c.op == Op::kDrawImageQuad && c.quad.v[10] > cell->bounds.height)
        bar.push_back(c);
    }
    // A bar consists of three pieces, so the first three draws are the empty track and the next
    // three the filled part on top of it.
    ASSERT_EQ(bar.size(), 6u) << "empty bar then its filled half";
    const float w = cell->bounds.width, h = cell->bounds.height;
    const float barHeight = 0.2f * UIParts::Instance().GetPart("pb.mini.r").height;
    ExpectRect(Span({bar[0], bar[1], bar[2]}), LmRect{0, h + 2, w, barHeight});
    // Progress 0.5 makes the filled part half as wide as the cell.
    EXPECT_NEAR(Span({bar[3], bar[4], bar[5]}).width, w * 0.5f, 1e-3);
    EXPECT_EQ(bar[3].tex, miniLeftOn.quad);
    const auto alphas = window()->CallsOf(Op::kSetAlpha);
    ASSERT_FALSE(alphas.empty());
    EXPECT_FLOAT_EQ(alphas.back().value, 1) << "faded in over 0.3 s";
    // Progress that cannot be measured: the sweeping bar instead.
    cell->layoutLayer->media_progress = -1;
    cell->mediaProgressChanged(cell->layoutLayer.get());
  });
  Tick(0.3);
  OnApp([&] {
    const auto calls = DrawCell(cell);
    int glows = 0, minis = 0;
    for (const auto& c : calls) {
      // The comparisons add 0 or 1, so each counter holds the number of matching draws.
      glows += c.tex == sweepGlow.quad;
      minis += c.tex == miniLeft.quad || c.tex == miniLeftOn.quad;
    }
    EXPECT_EQ(glows, 1);
    EXPECT_EQ(minis, 0) << "the filling bar faded out";
    cell->layoutLayer->media_progress = 1;
    cell->mediaProgressChanged(cell->layoutLayer.get());
    // No tick has run since the callback, so the fades' targets are checked and not their current
    // values.
    EXPECT_EQ(cell->indeterminateBar.to, 0);
    EXPECT_EQ(cell->determinateBar.to, 0);
  });
}

// This cell is built outside the wall and updated by hand, so no tick of the wall moves its
// opacity in between.
TEST_F(WallCellTest, FadesInOnceItsLayoutHasASize) {
  std::unique_ptr<WallCell> cell;
  OnApp([&] {
    RecordingWindow* shown = window();
    cell = std::make_unique<WallCell>(nullptr, std::make_shared<ContentItem>(feed));
    EXPECT_FLOAT_EQ(cell->opacity, WallCell::kStartOpacity);
    cell->AdoptLayout(std::make_unique<OvLayoutLayer>(nullptr));
    // The update takes its time step from the window. With 0.1 s a frame, the opacity rises by 0.2
    // per update.
    shown->frame_delta = 0.1f;
    // Not laid out yet: the cell waits.
    cell->update(shown);
    EXPECT_TRUE(cell->awaitingFirstLayout);
    EXPECT_FLOAT_EQ(cell->opacity, WallCell::kStartOpacity);
    OvLayoutLayer& layout = *cell->layoutLayer;
    layout.requested_width = 200;
    layout.requested_height = 150;
    // A size request, the item's properties and a display state are given to the layout. The
    // result comes later, so the update right after still finds the cell waiting.
    layout.SetPropertyGroup(cell->item);
    layout.SetDisplayState(OvLayoutLayer::kDisplayThumbnail);
    cell->update(shown);
    EXPECT_TRUE(cell->awaitingFirstLayout) << "the layout is still on its way";
  });
  // The layout came back from the layout workers.
  OnApp([&] {
    RecordingWindow* shown = window();
    std::vector<float> seen;
    for (int i = 0; i < 6; ++i) {
      // The flag is cleared before each update, so the check shows whether this update asked for
      // another frame. The first five do; the sixth finds the fade complete and asks for none.
      shown->redraw_needed = false;
      cell->update(shown);
      seen.push_back(cell->opacity);
      EXPECT_EQ(shown->redraw_needed, i < 5) << i;
    }
    EXPECT_FALSE(cell->awaitingFirstLayout);
    // The fifth step would lead from 0.83 to 1.03 and is held at exactly 1.
    const std::vector<float> want = {0.23f, 0.43f, 0.63f, 0.83f, 1.0f, 1.0f};
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_NEAR(seen[i], want[i], 1e-4) << i;
    EXPECT_EQ(seen[4], 1.0f) << "exactly 1, half a second after the size came";
    // The cell is released on the application thread, where it was made.
    cell.reset();
  });
}

TEST_F(WallCellTest, SelectionScalesAndLiftsTheCell) {
  OnApp([&] {
    WallCell* cell = wall().cell(2);
    struct Case {
      float amount;
      float scale;
      float z;
    } cases[] = {{0, 1, 0}, {0.5f, 1.1f, 0.0125f}, {1, 1.4f, 0.05f}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.amount);
      cell->selectionAmount = c.amount;
      cell->ApplySelectionScale();
      EXPECT_NEAR(cell->extra_transform.at(0, 0), c.scale, 1e-6);
      EXPECT_NEAR(cell->extra_transform.at(1, 1), c.scale, 1e-6);
      EXPECT_FLOAT_EQ(cell->extra_transform.at(2, 2), 1);
      EXPECT_NEAR(cell->position_z, c.z, 1e-6);
      EXPECT_NEAR(cell->inverseScale, 1 / c.scale, 1e-6);
    }
    // The amount goes back to zero before the item is selected, so the easing below starts from a
    // known value.
    cell->selectionAmount = 0;
    cell->ApplySelectionScale();
    feeds()->SelectItem(cell->item);
  });
  // Eased with a fraction of 4 dt a frame: 0.4, then 0.64 of the way.
  Tick(0.1);
  // With a frame of 0.1 s the fraction is 0.4. The first frame gives 0.4, the second 0.4 + 0.4 x
  // 0.6 = 0.64.
  OnApp([&] { EXPECT_NEAR(wall().cell(2)->selectionAmount, 0.4f, 1e-5); });
  Tick(0.1);
  OnApp([&] { EXPECT_NEAR(wall().cell(2)->selectionAmount, 0.64f, 1e-5); });
  for (int i = 0; i < 30; ++i)
    Tick(0.1);
  OnApp([&] {
    WallCell* cell = wall().cell(2);
    EXPECT_EQ(cell->selectionAmount, 1);
    EXPECT_NEAR(cell->extra_transform.at(0, 0), 1.4f, 1e-6);
    feeds()->DeselectAll();
  });
  // Easing alone would leave about 0.6 to the power of 30, some 2e-7. The exact zero expected
  // below requires the amount to snap to its target once it is near.
  for (int i = 0; i < 30; ++i)
    Tick(0.1);
  OnApp([&] {
    EXPECT_EQ(wall().cell(2)->selectionAmount, 0);
    EXPECT_EQ(wall().cell(2)->position_z, 0);
  });
}

// A press, drag or release on a cell, as the captured layer gets it.
InputEvent Pointer(float drag_pixels, float pixels_per_unit, int clicks = 1) {
  InputEvent event = ovtest::MouseDown(clicks);
  // Events carry distances in view units, while the tests think in pixels, so the distance is
  // divided by the scale.
  event.drag_dx = drag_pixels / pixels_per_unit;
  return event;
}

TEST_F(WallCellTest, APressSelectsAndALongerDragDragsTheItemOut) {
  // The limit applies in both directions and lies above 9 pixels: 9 and -9 remain a press, 9.5 and
  // -9.5 already start a drag.
  struct Case {
    float pixels;
    bool drags;
  } cases[] = {{0, false}, {9, false}, {-9, false}, {9.5f, true}, {-9.5f, true}, {40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixels);
    OnApp([&] {
      WallCell* cell = wall().cell(5);
      Window* shown = ui->GetWindow();
      // The handlers are called directly, without the window's own dispatch, so the capture that a
      // real press would set is made by hand.
      shown->captured_layer = cell;
      // The log keeps growing over the cases, so each one compares with the count before its
      // press.
      const int before = Count(StatsLog::kItemEvent, kItemDrag);
      EXPECT_TRUE(cell->mouseDown(Pointer(0, shown->pixels_per_unit)));
      EXPECT_EQ(feeds()->GetSelectedItem(), cell->item);
      cell->mouseDragged(Pointer(c.pixels, shown->pixels_per_unit));
      // Starting a drag hands the pointer from the cell to the drag pane, and the change of the
      // captured layer is how the test notices it.
      const bool dragged = shown->captured_layer == &ui->GetMainLayer()->dragPane;
      EXPECT_EQ(dragged, c.drags);
      EXPECT_EQ(Count(StatsLog::kItemEvent, kItemDrag) - before, c.drags ? 1 : 0);
      // The pane receives the release so that its drag ends before the next case begins.
      if (dragged)
        ui->GetMainLayer()->dragPane.mouseUp(Pointer(c.pixels, shown->pixels_per_unit));
      shown->captured_layer = nullptr;
      // With nothing selected, the press in the next case has to make the selection itself.
      feeds()->DeselectAll();
    });
  }
}

TEST_F(WallCellTest, ADoubleClickOpensTheSelectedItem) {
  SelectAndSettle(3);
  OnApp([&] {
    WallCell* cell = wall().cell(3);
    const float ppu = ui->GetWindow()->pixels_per_unit;
    // The number of clicks travels in the event: a release with 1 leaves the wall as it is, a
    // release with 2 opens the selected item.
    cell->mouseUp(Pointer(0, ppu, 1));
    EXPECT_TRUE(ui->IsWallMode()) << "a single click opens nothing";
    cell->mouseUp(Pointer(0, ppu, 2));
  });
  // The switch starts once the item's full-screen layout is rendered.
  ASSERT_TRUE(TickUntil(0.1, [&] { return ui->IsDetailMode(); }));
  OnApp([&] {
    int mode = -2;
    // The loop keeps the last change of view mode, so an earlier entry in the log does not decide
    // the result.
    for (const auto& e : log()->events()) {
      if (e.kind == StatsLog::kViewModeChange)
        mode = e.mode;
    }
    EXPECT_EQ(mode, UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeDoubleClick);
  });
}

TEST_F(WallCellTest, TheInteractiveModeTakesThePointerAndKeys) {
  SelectAndSettle(4);
  OnApp([&] {
    WallCell* cell = wall().cell(4);
    InteractiveModeMgr* mode = ui->GetInteractiveModeMgr();
    Window* shown = ui->GetWindow();
    // A layout without interactive media: keys stay the wall's.
    EXPECT_FALSE(cell->keyDown(KeyDown('A')));
    EXPECT_FALSE(mode->active);
    // A cell registers for the interactive mode when its selection completes. The media flag is
    // set after that already happened, so the cell is deselected and selected again through its
    // callbacks.
    cell->layoutLayer->interactive_mode = true;
    cell->OnDeselected();
    cell->OnSelectedAndProgressComplete();
    ASSERT_TRUE(cell->interactiveRegistered);
    EXPECT_GT(mode->selection_time, 0);
    // A press on the registered cell turns the mode on.
    shown->captured_layer = cell;
    cell->mouseDown(Pointer(0, shown->pixels_per_unit));
    EXPECT_TRUE(mode->active);
    EXPECT_TRUE(cell->interactive) << "the cell takes the keyboard";
    EXPECT_EQ(cell->focusBehavior(), &cell->controlFocusBehavior);
    // While on, drags and double clicks belong to the media.
    cell->mouseDragged(Pointer(50, shown->pixels_per_unit));
    EXPECT_EQ(shown->captured_layer, cell);
    cell->mouseUp(Pointer(0, shown->pixels_per_unit, 2));
    EXPECT_TRUE(ui->IsWallMode());
    EXPECT_TRUE(cell->keyUp(KeyDown('A')));
    // Escape leaves the mode; the cell lets the keyboard go.
    EXPECT_TRUE(cell->keyDown(KeyDown(kKeyEscape)));
    EXPECT_FALSE(mode->active);
    EXPECT_FALSE(cell->interactive);
    EXPECT_FALSE(cell->keyUp(KeyDown('A')));
    shown->captured_layer = nullptr;
    // Deselection ends the registration.
    feeds()->DeselectAll();
    EXPECT_FALSE(cell->interactiveRegistered);
    EXPECT_EQ(mode->selection_time, 0);
  });
}

TEST_F(WallCellTest, AFailedLayoutStepsItsDisplayStateDown) {
  // Each failure falls back to a simpler state: 6 drops to 4, while 3, 4 and 5 drop to 2. State 1
  // falls to 0, and 0 has nothing below it and stays.
  struct Case {
    int32_t requested;
    int32_t shown;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 4}};
  OnApp([&] {
    WallCell* cell = wall().cell(7);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.requested);
      OvLayoutLayer* layout = cell->layoutLayer.get();
      layout->SetDisplayState(c.requested);
      // The fallback changes the layout's state alone. The cell's own state is noted before the
      // callback and must come out the same.
      const int32_t own = cell->displayState;
      layout->layout_state = OvLayoutLayer::kLayoutFailed;
      cell->layoutStateChanged(layout);
      EXPECT_EQ(layout->display_state, c.shown);
      EXPECT_EQ(cell->displayState, own) << "the cell keeps asking for its own";
    }
  });
}

TEST_F(WallCellTest, ALoadedLayoutBringsItsFrameStyle) {
  OnApp([&] {
    WallCell* cell = wall().cell(7);
    OvLayoutLayer* layout = cell->layoutLayer.get();
    // The style is taken over when the layout starts loading its media. The second half changes
    // the style and reports the finished state, and the cell keeps the first style.
    layout->window_frame_style = orvella_layout::kWindowFrameNone;
    layout->layout_state = OvLayoutLayer::kLayoutLoadingMedia;
    cell->layoutStateChanged(layout);
    EXPECT_EQ(cell->frameStyle, orvella_layout::kWindowFrameNone);
    layout->window_frame_style = orvella_layout::kWindowFrameShadow;
    layout->layout_state = OvLayoutLayer::kLayoutDone;
    cell->layoutStateChanged(layout);
    EXPECT_EQ(cell->frameStyle, orvella_layout::kWindowFrameNone) << "only on loading";
  });
}

TEST_F(WallCellTest, SelectionTracksTheShownItems) {
  OnApp([&] {
    WallCell* first = wall().cell(0);
    WallCell* second = wall().cell(1);
    // Cells in view are shown already (the wall's culling files them).
    log()->TrackItem(kItemShowThumbnail, first->item);
    log()->TrackItem(kItemShowThumbnail, second->item);
    const auto shown = [&](const ContentItemPtr& item) {
      const auto& items = log()->shown_items();
      return std::find(items.begin(), items.end(), item) != items.end();
    };
    // A selected item counts as shown on its own and not as a thumbnail, so it leaves the list.
    // Selecting the other item brings it back.
    feeds()->SelectItem(first->item);
    // The selected item leaves the shown thumbnails.
    EXPECT_FALSE(shown(first->item));
    EXPECT_TRUE(shown(second->item));
    feeds()->SelectItem(second->item);
    EXPECT_TRUE(shown(first->item));
    EXPECT_FALSE(shown(second->item));
    // Two items were selected but only the first was deselected; the second is still selected at
    // the end.
    EXPECT_EQ(Count(StatsLog::kItemEvent, kItemShowSelectedWall), 2);
    EXPECT_EQ(Count(StatsLog::kItemEvent, kItemDeselectWall), 1);
  });
}

TEST_F(WallCellTest, OpeningAnAdFollowsItsLinkAndFilesIt) {
  OnApp([&] {
    auto ad = std::make_shared<ContentItem>(feed);
    ad->advertisement = 1;
    ad->link = u"http://ads.example/offer";
    WallCell* cell = wall().AddCell(ad);
    wall().SelectCell(cell);
    // These counts are shared across the process, so the test compares with the value before the
    // click and not with a fixed number.
    const int32_t uses = SharedStatsLog::Instance().GetFeatureUseCount(kFeatureAdLink);
    wall().OpenSelected();
    // Checked first, because asking an empty list for its last entry is undefined.
    ASSERT_FALSE(host.opened.empty());
    EXPECT_EQ(host.opened.back().url, ad->link);
    EXPECT_EQ(SharedStatsLog::Instance().GetFeatureUseCount(kFeatureAdLink), uses + 1);
    EXPECT_EQ(Count(StatsLog::kItemEvent, kItemFollowLink), 1);
    // Following the link notes both ends as pending, with the reason each should be filed under,
    // so the log can tell this exit from an ordinary close.
    EXPECT_TRUE(log()->end_mode_pending);
    EXPECT_EQ(log()->pending_end_mode, UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
    EXPECT_TRUE(log()->close_mode_pending);
    EXPECT_EQ(log()->pending_close_mode, UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseAttribution);
    wall().SelectCell(nullptr);
  });
}

TEST_F(WallCellTest, PreferencesAreReadAtStartAndFollowedLive) {
  OnApp([&] {
    EXPECT_TRUE(wall().zoomEnabled);
    EXPECT_FLOAT_EQ(wall().maxTilt, 45);
    EXPECT_FLOAT_EQ(wall().viscosity, 1);
  });
  struct Case {
    const char16_t* key;
    std::u16string value;
    bool zoom;
    float tilt;
    float viscosity;
  } cases[] = {
      {kPrefWallTilt, u"30.5", true, 30.5f, 1},
      {kPrefWallViscosity, u"2", true, 30.5f, 2},
      {kPrefWallZoom, u"0", false, 30.5f, 2},
      {kPrefWallZoom, u"maybe", true, 30.5f, 2},     // does not parse: the default
      {kPrefWallViscosity, u"2x", true, 30.5f, 1},  // likewise
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.value));
    SetPreference(c.key, c.value);
    OnApp([&] {
      EXPECT_EQ(wall().zoomEnabled, c.zoom);
      EXPECT_FLOAT_EQ(wall().maxTilt, c.tilt);
      EXPECT_FLOAT_EQ(wall().viscosity, c.viscosity);
    });
  }
  // Keys are compared without regard to case.
  SetPreference(kPrefWallTilt, u"10");
  OnApp([&] {
    // The field is overwritten so that the value 10 can only come from the preference being read
    // again by the call below.
    wall().maxTilt = 0;
    wall().preferenceChanged(u"COM.Orvella.Wall.TILT");
    EXPECT_FLOAT_EQ(wall().maxTilt, 10);
  });
  SetPreference(kPrefWallRows, u"5");
  OnApp([&] { EXPECT_EQ(wall().rows, 5) << "rows follow at once"; });
}

TEST_F(WallCellTest, ControlArrowsZoomAsOneWheelNotchUnlessZoomIsOff) {
  OnApp([&] {
    const float start = wall().targetDistance;
    ASSERT_TRUE(wall().keyDown(KeyDown(kKeyUpArrow, kModifierControl)));
    // One notch is a factor of 1.05 to the fifth power, about 1.276. Zooming in divides by it, so
    // a distance of 10 would become about 7.84, and the result is then clamped to the wall's
    // range.
    EXPECT_NEAR(wall().targetDistance, wall().ClampDistance(start * std::pow(1.05f, -5.0f)), 1e-6);
    EXPECT_EQ(Count(StatsLog::kBackground, kBackgroundZoomIn), 1);
    // The way out is measured from the distance actually reached, since clamping may have cut the
    // first step short.
    const float zoomed = wall().targetDistance;
    ASSERT_TRUE(wall().keyDown(KeyDown(kKeyDownArrow, kModifierControl)));
    EXPECT_NEAR(wall().targetDistance, wall().ClampDistance(zoomed * std::pow(1.05f, 5.0f)), 1e-6);
    EXPECT_EQ(Count(StatsLog::kBackground, kBackgroundZoomOut), 1);
  });
  SetPreference(kPrefWallZoom, u"0");
  OnApp([&] {
    const float start = wall().targetDistance;
    // With zoom off the key is still taken, so it does not reach another handler, but the distance
    // stays and the log gains no entry.
    EXPECT_TRUE(wall().keyDown(KeyDown(kKeyUpArrow, kModifierControl)));
    EXPECT_EQ(wall().targetDistance, start);
    EXPECT_EQ(Count(StatsLog::kBackground, kBackgroundZoomIn), 1);
  });
}

}  // namespace
}  // namespace lumetra
