/*
 * Checks the geometry, scrolling, input and picture loading of the thumbnail strip at a fixed
 * width of 700, so that expected positions are plain multiples of the 123 pitch. The fixture
 * enters the detail view on item 0, resizes the window and lets a frame pass. The tests then call
 * the strip on the app thread and read its cells and |scroll|, whose |to| is the target and
 * Value() the position now. Some work, such as asking the feed for a range or selecting a first
 * item, happens on a frame, so those tests call Tick before they look.
 */
#include "src/core/views/thumbstrip_layer.h"

#include <gtest/gtest.h>

#include "src/core/toolkit/drag_pane.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/lower_nav_layer.h"
#include "src/core/views/ui_controller.h"
#include "tests/support/detail_view.h"

namespace lumetra {
namespace {

using ovtest::RangeFeed;

// The strip 700 pixels wide: 600 visible, five slots of 107 with gaps of
// 16, pitch 123.
class ThumbstripTest : public ovtest::DetailView {
 protected:
  void SetUp() override {
    DetailView::SetUp();
    EnterDetail(0);
    // The window made wider or narrower by what the strip lacks of 700.
    OnApp([&] {
      // The window changes by exactly what the strip lacks: a strip of 900 would make it 200
      // narrower. This relies on the strip following the window's width one for one, which the
      // assertion after the next frame confirms.
      const float width = window()->bounds.width + 700 - strip().bounds.width;
      window()->bounds.width = width;
      window()->Resize(width, window()->bounds.height);
    });
    Tick(0.016);
    OnApp([&] { ASSERT_EQ(strip().bounds.width, 700); });
  }
  ThumbstripCell* Cell(int index) { return strip().FindCell(Item(index)); }
  // A press over the middle of |index|'s thumbnail as drawn now.
  InputEvent PressOn(float x, float y) {
    const PlanePoint p = strip().ConvertToWindow(x, y);
    return ovtest::MouseDown(1, p.x, p.y);
  }
  InputEvent PressOnCell(int index) {
    ThumbstripCell* cell = Cell(index);
    // A cell's centre is measured along the whole content, so the scroll position is taken off to
    // get where it is drawn. Cell 2, centred at 350, would be pressed at 104 if the strip were
    // scrolled by 246.
    return PressOn(cell->centre_x - strip().scroll.Value(), cell->centre_y);
  }
};

// Five slots and the four gaps between them take 5 * 107 + 4 * 16 = 599 of the 600 visible pixels.
TEST_F(ThumbstripTest, SlotsFillTheVisibleWidthExactly) {
  OnApp([&] {
    EXPECT_EQ(strip().visible_width, 600);
    EXPECT_EQ(strip().cell_width, 107);
    EXPECT_EQ(strip().cell_height, 80);
    EXPECT_EQ(strip().spacing, 16);
    EXPECT_EQ(strip().pitch(), 123);
    // The last slot has no gap after it, hence one spacing less than a whole number of pitches.
    EXPECT_EQ(strip().content_width, 123 * kItems - 16);
    EXPECT_EQ(strip().pageForwardButton.position_x, 659);
    EXPECT_EQ(strip().pageBackButton.position_x, 0);
    // Mirrored, not a part of its own.
    EXPECT_EQ(strip().pageBackButton.normal_image().bitmap, strip().pageForwardButton.normal_image().bitmap);
    EXPECT_NE(strip().pageBackButton.normal_image().quad, strip().pageForwardButton.normal_image().quad);
    ASSERT_EQ(strip().cells.size(), static_cast<size_t>(kItems));
    // That is 350: two pitches, then 54, half a slot rounded up, then 50, half of the 100 pixels
    // by which the strip is wider than its visible part.
    EXPECT_EQ(Cell(2)->centre_x, 2 * 123 + 54 + 50);
    EXPECT_EQ(Cell(2)->centre_y, 10 + 40);
  });
}

TEST_F(ThumbstripTest, PagesMoveByWholeSlotsAndStopAtTheEnds) {
  // The largest scroll position, which puts the end of the content at the right edge of the view.
  // It is one pixel short of a whole number of pitches, as 16 + 600 is 5 * 123 + 1.
  const float end = 123 * kItems - 16 - 600;
  OnApp([&] {
    EXPECT_FALSE(strip().pageBackButton.enabled);
    EXPECT_TRUE(strip().pageForwardButton.enabled);
    strip().PageForward();
    EXPECT_EQ(strip().scroll.to, 492) << "four slots";
    EXPECT_TRUE(strip().scroll.IsRunning());
    // The first scroll is still running, so this page counts from its target of 492. Counting from
    // the position now would give 492 again instead of the end.
    strip().PageForward();
    EXPECT_EQ(strip().scroll.to, end) << "clamped to the content";
    EXPECT_FALSE(strip().pageForwardButton.enabled);
    EXPECT_TRUE(strip().pageBackButton.enabled);
    strip().PageForward();
    EXPECT_EQ(strip().scroll.to, end);
    strip().PageBack();
    // Going back from the clamped end lands on a slot boundary again, 2 * 123.
    EXPECT_EQ(strip().scroll.to, 246);
    strip().PageBack();
    EXPECT_EQ(strip().scroll.to, 0);
    // The third page forward moved nothing but is counted all the same, as the call itself is
    // logged.
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonDetailPageForward), 3);
    EXPECT_EQ(Count(StatsLog::kButtonClick, kButtonDetailPageBack), 2);
  });
}

TEST_F(ThumbstripTest, TheSelectionIsScrolledToTheNearEdge) {
  OnApp([&] {
    // The first selection after a rebuild jumps.
    strip().selectedCell = nullptr;
    strip().SelectCell(Cell(6));
    EXPECT_EQ(strip().scroll.to, 6 * 123) << "just right of the view: now the leftmost";
    EXPECT_FALSE(strip().scroll.IsRunning());
    strip().SelectCell(Cell(2));
    // To be the rightmost of five, slot 2 would need a position of (2 - 4) * 123 = -246, which is
    // clamped to 0.
    EXPECT_EQ(strip().scroll.to, 0) << "left of the view: now the rightmost slot";
    EXPECT_TRUE(strip().scroll.IsRunning());
    strip().SelectCell(Cell(4));
    // At position 0 slot 4 spans 492 to 599 and so fits in the 600 visible. Slot 5, selected next,
    // begins at 615 and does not.
    EXPECT_EQ(strip().scroll.to, 0) << "in view: no scrolling";
    EXPECT_EQ(strip().selectedCell, Cell(4));
    strip().SelectCell(Cell(5));
    EXPECT_EQ(strip().scroll.to, 5 * 123);
  });
}

TEST_F(ThumbstripTest, ClicksSelectOnlyAnotherThumbnail) {
  Tick(0.6);
  OnApp([&] {
    const size_t events = log()->events().size();
    EXPECT_TRUE(strip().mouseDown(PressOnCell(0))) << "the selected one changes nothing";
    // The first thumbnail is centred at 104 and is 107 wide, so x = 20 lies to the left of it. The
    // press is still reported as handled.
    EXPECT_TRUE(strip().mouseDown(PressOn(20, 50))) << "nor empty space";
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(log()->events().size(), events);
    EXPECT_TRUE(strip().mouseDown(PressOnCell(2)));
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(log()->pending_slide_mode,
              UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeMouseClick);
    EXPECT_EQ(strip().selectedCell, Cell(2));
  });
}

// Turns add up until they reach 5. Three single turns and one of 2 make exactly one step back,
// with nothing left over in |wheel_dy|; a turn of -10 makes two steps forward, from 4 to 6.
TEST_F(ThumbstripTest, TheWheelStepsOncePerNotch) {
  OnApp([&] {
    feeds()->SelectItem(Item(5));
    for (int i = 0; i < 3; ++i)
      strip().scrollWheel(ovtest::WheelTurn(1));
    EXPECT_EQ(Selected(), 5) << "3 of the 5 a step takes";
    strip().scrollWheel(ovtest::WheelTurn(2));
    EXPECT_EQ(Selected(), 4);
    EXPECT_EQ(strip().wheel_dy, 0);
    strip().scrollWheel(ovtest::WheelTurn(-10));
    EXPECT_EQ(Selected(), 6) << "two items forward";
    EXPECT_EQ(log()->pending_slide_mode,
              UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeMouseWheel);
  });
}

TEST_F(ThumbstripTest, ThumbnailsAreAskedForWhenCellsAreFirstDrawn) {
  OnApp([&] {
    for (const auto& cell : strip().cells)
      EXPECT_EQ(cell->loader.state(), ImageLoaderBase::kIdle);
    window()->ClearCalls();
    // The recorded calls were cleared just before, so the five gradients counted below belong to
    // this one drawing, one for each slot in view.
    strip().draw(window());
    EXPECT_NE(Cell(0)->loader.state(), ImageLoaderBase::kIdle);
    EXPECT_NE(Cell(4)->loader.state(), ImageLoaderBase::kIdle);
    // Slot 8 begins at 8 * 123 = 984, beyond the 600 visible.
    EXPECT_EQ(Cell(8)->loader.state(), ImageLoaderBase::kIdle) << "out of view, not drawn";
    // The selected one glows, the others have their shadow; each placeholder
    // is a gradient.
    EXPECT_EQ(window()->CallsOf(ovtest::RecordingWindow::Op::kDrawGradientQuad).size(), 5u);
    ASSERT_FALSE(window()->CallsOf(ovtest::RecordingWindow::Op::kSetScissorRect).empty());
  });
}

class ThumbstripPacingTest : public ThumbstripTest {
 protected:
  // Set in the constructor, so the count is in place before SetUp runs. Sixty items leave room to
  // scroll to slot 40 and still have 15 beyond the view.
  ThumbstripPacingTest() { itemCount = 60; }
  std::shared_ptr<ContentFeed> MakeFeed() override {
    rangeFeed = std::make_shared<RangeFeed>();
    return rangeFeed;
  }
  // The same feed that MakeFeed hands to the fixture, kept under its own type so the tests can
  // read the ranges in |asked|.
  std::shared_ptr<RangeFeed> rangeFeed;
};

TEST_F(ThumbstripPacingTest, TheFeedIsAskedForFifteenBeyondTheViewOnce) {
  Tick(0.016);
  OnApp([&] {
    EXPECT_EQ(strip().first_visible, 0);
    EXPECT_EQ(strip().end_visible, 5);
    ASSERT_FALSE(rangeFeed->asked.empty());
    // Slots 0 to 4 are in view, with 15 added on both sides: 0 - 15 and 5 + 15. The start is not
    // clamped to 0.
    EXPECT_EQ(rangeFeed->asked.back(), (IndexRange{-15, 20}));
    rangeFeed->asked.clear();
  });
  Tick(0.016);
  OnApp([&] {
    EXPECT_TRUE(rangeFeed->asked.empty()) << "asked again only when the range changes";
    // Every picture asked for, then the view far along.
    for (const auto& cell : strip().cells)
      cell->loader.Load({u"file:///nowhere/none.png"}, u"");
    strip().ScrollTo(40 * 123, false);
  });
  Tick(0.016);
  OnApp([&] {
    // Slot 40 is the leftmost whole one; 39 shows in part.
    EXPECT_EQ(strip().first_visible, 39);
    EXPECT_EQ(strip().end_visible, 45);
    // 39 - 15 and 45 + 15. Item 24 is the first inside the range and keeps its picture request,
    // while item 23, just outside, has dropped its own.
    EXPECT_EQ(rangeFeed->asked.back(), (IndexRange{24, 60}));
    EXPECT_EQ(Cell(23)->loader.state(), ImageLoaderBase::kIdle) << "more than 15 before the view";
    EXPECT_NE(Cell(24)->loader.state(), ImageLoaderBase::kIdle);
    EXPECT_EQ(Cell(23)->fade.to, 0);
  });
}

TEST_F(ThumbstripTest, DraggingTheSelectedThumbnailTakesItsItemOut) {
  OnApp([&] {
    InputEvent drag;
    drag.type = kEventMouseMove;
    // Drag distances are given in units, so the pixels wanted are divided by the window's scale.
    // The drag begins at 10 pixels, and the shorter move leaves no event in the log.
    drag.drag_dx = 9 / window()->pixels_per_unit;
    strip().mouseDragged(drag);
    EXPECT_FALSE(ui->GetDragPane()->IsDragging()) << "9 pixels start nothing";
    drag.drag_dx = 10 / window()->pixels_per_unit;
    strip().mouseDragged(drag);
    ASSERT_TRUE(ui->GetDragPane()->IsDragging());
    EXPECT_EQ(Count(StatsLog::kItemEvent, kItemDrag), 1);
    ui->GetDragPane()->CancelDrag();
  });
}

TEST_F(ThumbstripTest, AFeedWithoutItemsLeavesNoCellAndItemsGetTheFirstSelected) {
  OnApp([&] {
    strip().SetFeed(ContentFeed::CreateEmpty());
    EXPECT_TRUE(strip().cells.empty());
    EXPECT_EQ(strip().selectedCell, nullptr);
    // Item 0 is still selected from SetUp. Without this the strip could take up that selection and
    // the choice of a first item would not be tested.
    feeds()->DeselectAll();
    strip().SetFeed(feed);
    EXPECT_EQ(strip().selectedCell, nullptr);
  });
  Tick(0.016);
  OnApp([&] {
    EXPECT_EQ(Selected(), 0) << "the first item, on the next frame";
    EXPECT_EQ(strip().selectedCell, Cell(0));
  });
}

// A cell belongs to its item and not to its feed: the same item object is put into a second feed,
// and the strip must keep the very same cell, moved to its new slot.
TEST_F(ThumbstripTest, CellsSurviveARebuildWhileTheirItemStays) {
  OnApp([&] {
    ThumbstripCell* kept = Cell(3);
    auto shorter = std::make_shared<ContentFeed>(0, u"http://photos.example/other.xml");
    shorter->Initialize();
    shorter->AddItem(shorter->GetUrl(), Item(3), true);
    auto ad = std::make_shared<ContentItem>(shorter);
    ad->guid = u"ad";
    ad->advertisement = 1;
    shorter->AddItem(shorter->GetUrl(), ad, true);
    // The range covers the two entries, the item at 2 and the ad at 3, so the kept cell moves from
    // slot 3 to slot 2.
    shorter->loadedRange = IndexRange{2, 4};
    strip().SetFeed(shorter);
    ASSERT_EQ(strip().cells.size(), 1u) << "no cell for an ad";
    EXPECT_EQ(strip().cells[0].get(), kept);
    EXPECT_EQ(strip().first_index, 2);
    EXPECT_EQ(kept->slot_number, 2);
    EXPECT_EQ(kept->centre_x, 2 * 123 + 54 + 50) << "slots count from the loaded range's start";
  });
}

}  // namespace
}  // namespace lumetra
