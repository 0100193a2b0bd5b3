/*
 * Exercises the wall of feed thumbnails on a live UI: grid geometry, arrow keys, the ranges it
 * asks of a feed, thumbnail loading, the camera and the ad columns. A fixture opens a 3-row wall
 * and fills it from a feed whose images a loopback server supplies. Tests change and check the
 * wall inside OnApp callbacks and run frames with Tick between them, so work that ends on another
 * thread is waited for with a deadline. The ad fixtures build on the same set-up, but must choose
 * their placement and item count before the base SetUp reads them.
 */
#include "src/core/views/wall_layer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/render/window.h"
#include "src/core/service/ad_request.h"
#include "src/core/service/pyrrax_feed_config.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/ui_controller.h"
#include "tests/support/image_files.h"
#include "tests/support/service_config.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using ovtest::KeyDown;
using ovtest::TestHttpServer;
using ovtest::WallView;

// At 3 rows, 200 items fill 66 columns and leave two cells in a 67th, so the last column has no
// bottom cell.
constexpr int kItems = 200;
constexpr float kPitchX = 224 + 32;  // cell width and gap at 3 rows
constexpr float kPitchY = 168 + 32;

using ovtest::RangeFeed;

// The wall with 3 rows on a feed of 200 items whose thumbnails come from
// the loopback server.
class WallTest : public WallView {
 protected:
  // The order matters: the row preference is stored before the wall opens, and the placement is
  // installed before the items are shown, so the first cells are already built with both.
  void SetUp() override {
    WallView::SetUp();
    server.Route("/thumb.png", TestHttpServer::Response::Text(
                                   ovtest::SolidPng(16, 12, {200, 40, 40, 255}), "image/png"));
    SetPreference(kPrefWallRows, u"3");
    Open();
    OnApp([this] {
      ovtest::UseFeedEntry(placement);
      feed = std::make_shared<RangeFeed>();
    });
    const std::u16string thumb = Utf8ToWideString(server.Url("/thumb.png"));
    // The number in the query, such as ?n=7, gives each item its own address, so no two cells ask
    // for the same picture.
    ShowItems(feed, itemCount, [&](ContentItem& item, int i) {
      item.thumbnails.push_back(MediaContent{thumb + u"?n=" + IntToWString(i)});
    });
  }
  // The UI closes while the feed and the server still exist. The built-in configuration is then
  // put back so that this placement does not carry over into the next test.
  void TearDown() override {
    OnApp([this] {
      ui->close();
      feed.reset();
      ovtest::UseBuiltInConfig();
    });
    WallView::TearDown();
  }

  // Compares pointers and gives the position among the wall's cells, or -1 when nothing matches,
  // as with no selection. It equals the feed index only while the first loaded item is 0 and no ad
  // cells stand in between.
  int IndexOf(WallCell* cell) {
    for (size_t i = 0; i < wall().cell_count(); ++i) {
      if (wall().cell(i) == cell)
        return static_cast<int>(i);
    }
    return -1;
  }
  int SelectedIndex() {
    int index = -1;
    OnApp([&] { index = IndexOf(wall().selectedCell); });
    return index;
  }
  // Frames until one starts no thumbnail load and none runs (loads over
  // loopback may all end inside the frame that started them); false when
  // the deadline passes.
  bool SettleThumbnails() {
    const auto until = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
    auto held = [this] {
      size_t n = 0;
      for (size_t i = 0; i < wall().cell_count(); ++i)
        n += wall().cell(i)->thumbnail ? 1 : 0;
      return n;
    };
    for (;;) {
      // The number of busy loaders alone cannot tell that the wall is done. If a frame goes from
      // 12 held bitmaps to 24 and ends with no busy loader, the counts differ and another frame
      // runs, which may start the next loads.
      size_t before = 0, after = 0, busy = 0;
      OnApp([&] { before = held(); });
      Tick(0.016);
      OnApp([&] {
        busy = wall().busy_loaders();
        after = held();
      });
      // Tested before the deadline, so a last frame that settles late still counts as success.
      if (busy == 0 && after == before)
        return true;
      if (std::chrono::steady_clock::now() > until)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The cells [first, last] whose rectangles reach into the view the wall
  // aims at, worked out from the grid alone.
  std::pair<int, int> ExpectedVisible() {
    // Uses the camera's targets, not its animated position, so the answer is right at once after a
    // test moves targetScrollX. The view is targetDistance * viewWidth wide, centred on the scroll
    // position.
    float left = 0, right = 0;
    OnApp([&] {
      const float half = wall().targetDistance * wall().viewWidth * 0.5f;
      left = wall().targetScrollX - half;
      right = wall().targetScrollX + half;
    });
    int first = -1, last = -1;
    // A column counts when its right edge passes the view's left edge and its left edge does not
    // pass the right one. With a view from 300 to 1000, column 0 ends at 224 and is out, column 1
    // ends at 480, so first is 3; column 3 starts at 768 and column 4 at 1024, so last is 11. Ad
    // margins are not included, so this fits only a wall without ads.
    for (int i = 0; i < kItems; ++i) {
      const float x = kPitchX * static_cast<float>(i / 3);
      if (first < 0 && x + 224 > left)
        first = i;
      if (first >= 0 && x <= right)
        last = i;
    }
    return {first, last};
  }

  TestHttpServer server;
  // Installed by SetUp, so a derived fixture has to fill it in before calling WallTest::SetUp.
  // Left at its default it yields no ad rows.
  AdPlacement placement;
  // Read once, when SetUp builds the feed; changing it later has no effect on the wall.
  int itemCount = kItems;
  std::shared_ptr<RangeFeed> feed;
};

TEST_F(WallTest, CellsRunDownColumnsOfTheRowCount) {
  OnApp([&] {
    ASSERT_EQ(wall().rows, 3);
    ASSERT_EQ(wall().cell_count(), static_cast<size_t>(kItems));
    EXPECT_EQ(wall().cellWidth, 224);
    EXPECT_EQ(wall().cellHeight, 168);
    // Columns and rows count from 1 and positions are cell centres. Item 100 is in column 100 / 3
    // + 1 = 34 and row 100 % 3 + 1 = 2, centred at x = 112 + 256 * 33 = 8560 and y = 84 + 200 =
    // 284.
    for (int i : {0, 1, 2, 3, 100, 199}) {
      SCOPED_TRACE(i);
      WallCell* c = wall().cell(static_cast<size_t>(i));
      EXPECT_EQ(c->column, i / 3 + 1);
      EXPECT_EQ(c->row, i % 3 + 1);
      EXPECT_EQ(c->lastRow, i % 3 == 2);
      EXPECT_FLOAT_EQ(c->position_x, 112 + kPitchX * static_cast<float>(i / 3));
      EXPECT_FLOAT_EQ(c->position_y, 84 + kPitchY * static_cast<float>(i % 3));
    }
    // No gap follows the last column or row: 67 columns give 256 * 67 - 32 = 17120, and 3 rows
    // give 200 * 3 - 32 = 568.
    EXPECT_FLOAT_EQ(wall().contentWidth, kPitchX * 67 - 32);
    EXPECT_FLOAT_EQ(wall().contentHeight, kPitchY * 3 - 32);
  });
}

TEST_F(WallTest, PublishesTheSizesItsLayoutsRead) {
  OnApp([&] {
    InMemoryPropertyGroup* sys = SharedServiceMgr::Instance().systemProperties.get();
    ASSERT_TRUE(sys);
    std::u16string value;
    // The selected size is five times the 224 by 168 cell.
    ASSERT_TRUE(sys->Get(u"sys.wall-selected-width", value));
    EXPECT_EQ(value, u"1120");
    ASSERT_TRUE(sys->Get(u"sys.wall-selected-height", value));
    EXPECT_EQ(value, u"840");
    // A thumbnail is made at least 200 pixels high, whatever the camera.
    ASSERT_TRUE(sys->Get(u"sys.wall-thumbnail-height", value));
    EXPECT_GE(ParseDecimalDigits(value), 200);
    ASSERT_TRUE(sys->Get(u"sys.wall-thumbnail-width", value));
    // The width is rounded down to whole pixels before it is published: a scale of 0.84 would give
    // 266, not 266.67.
    EXPECT_EQ(value, FloatToWideString(std::floor(224 / wall().thumbnailScale)));
  });
}

TEST_F(WallTest, RowCountFollowsThePreference) {
  SetPreference(kPrefWallRows, u"5");
  OnApp([&] {
    // The test asks for the layout itself, so the new row count is in force before the cells are
    // read.
    wall().SetNeedsLayout();
    wall().LayoutIfNeeded();
    EXPECT_EQ(wall().rows, 5);
    EXPECT_EQ(wall().cell(5)->column, 2);
    EXPECT_EQ(wall().cell(5)->row, 1);
  });
  // A preference of 0 leaves the choice to the window's height, with the step from 2 to 3 rows at
  // exactly 800.
  SetPreference(kPrefWallRows, u"0");
  OnApp([&] {
    Window* shown = ui->GetWindow();
    for (auto [height, rows] : {std::pair{799.0f, 2}, std::pair{800.0f, 3}}) {
      SCOPED_TRACE(height);
      shown->bounds = LmRect{0, 0, 1000, height};
      shown->Resize(1000, height);
      EXPECT_EQ(wall().GetRowCount(), rows);
    }
  });
}

TEST_F(WallTest, ArrowKeysWalkTheColumns) {
  // Up and Down move by one item and so cross from one column to the next, as from 2 to 3. Left
  // and Right move by the row count. A step that would leave the wall is dropped, not shortened:
  // Right from 198 would be 201, so the selection stays at 198 and does not go to 199.
  struct Case {
    int from;
    uint16_t key;
    int to;
  } cases[] = {
      {4, kKeyUpArrow, 3},      {4, kKeyDownArrow, 5},   {4, kKeyLeftArrow, 1},
      {4, kKeyRightArrow, 7},   {0, kKeyUpArrow, 0},     {0, kKeyLeftArrow, 0},
      {2, kKeyDownArrow, 3},    {3, kKeyUpArrow, 2},     {199, kKeyDownArrow, 199},
      {198, kKeyRightArrow, 198},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
    OnApp([&] {
      // Each case selects its own start, so none depends on where the one before ended. The key
      // counts as handled even when the selection cannot move.
      feeds()->SelectItem(wall().cell(static_cast<size_t>(c.from))->item);
      EXPECT_TRUE(wall().keyDown(KeyDown(c.key)));
    });
    EXPECT_EQ(SelectedIndex(), c.to);
  }
}

TEST_F(WallTest, EnterOpensTheCentreCell) {
  OnApp([&] {
    EXPECT_FALSE(wall().keyDown(KeyDown(kKeyEscape))) << "nothing selected: passed on";
    // Column 40 of 67 keeps the view well away from both ends, so the centre cell is not decided
    // by the wall's edges.
    wall().targetScrollX = 40 * kPitchX;
    wall().UpdateVisibleRange();
  });
  // The cells that came into view have their layouts now.
  OnApp([&] {
    wall().UpdateVisibleRange();
    WallCell* centre = wall().GetCenterCell();
    ASSERT_TRUE(centre);
    EXPECT_EQ(IndexOf(centre) % 3, 1) << "the middle column's second cell";
    EXPECT_TRUE(wall().keyDown(KeyDown(kKeyEnter)));
    EXPECT_EQ(wall().selectedCell, centre);
    ContentLayer& content = ui->GetMainLayer()->content;
    // The move to the detail view may still be running or already be over, so either state is
    // accepted.
    EXPECT_TRUE(content.current() == &content.detail || content.transition_to() == &content.detail);
  });
}

TEST_F(WallTest, EscapeLetsTheSelectionGo) {
  OnApp([&] {
    feeds()->SelectItem(wall().cell(4)->item);
    ASSERT_EQ(wall().selectedCell, wall().cell(4));
    // The camera's target is checked, not its current distance, so no frame has to run for the
    // animation.
    EXPECT_FLOAT_EQ(wall().targetDistance, wall().ClampDistance(WallLayer::kSelectedDistance));
    EXPECT_TRUE(wall().keyDown(KeyDown(kKeyEscape)));
    EXPECT_EQ(wall().selectedCell, nullptr);
    EXPECT_FLOAT_EQ(wall().targetDistance, wall().baseDistance);
  });
}

TEST_F(WallTest, AsksTheFeedForNineColumnsAroundTheView) {
  auto [first, last] = ExpectedVisible();
  OnApp([&] {
    ASSERT_FALSE(feed->asked.empty());
    EXPECT_EQ(wall().visibleFirst, first);
    EXPECT_EQ(wall().visibleEnd, last + 1);
    // Nine columns of 3 rows are 27 cells on each side. The range is not cut to the feed's bounds:
    // a view that starts at cell 0 asks from -27. Its end is exclusive, hence the + 1.
    EXPECT_EQ(feed->asked.back(), (IndexRange{first - 27, last + 1 + 27}));
  });
  size_t before = 0;
  OnApp([&] { before = feed->asked.size(); });
  Tick(0.016);
  OnApp([&] { EXPECT_EQ(feed->asked.size(), before) << "the same range is not asked again"; });
  // Ten columns shift the view by 30 cells, which is enough to make the wall ask for a different
  // range.
  OnApp([&] { wall().targetScrollX += 10 * kPitchX; });
  std::tie(first, last) = ExpectedVisible();
  // The cells that came into view are placed once their layouts are measured
  // (on the layout workers): frames until the view holds them.
  const auto until = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
  for (bool placed = false; !placed;) {
    Tick(0.016);
    OnApp([&] { placed = wall().visibleFirst == first && wall().visibleEnd == last + 1; });
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the scrolled view was never placed";
    if (!placed)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  OnApp([&] {
    ASSERT_GT(feed->asked.size(), before);
    EXPECT_EQ(feed->asked.back(), (IndexRange{first - 27, last + 1 + 27}));
  });
}

TEST_F(WallTest, TheCellsInViewCountFromTheFirstLoadedItem) {
  // A feed whose loaded items start at its 61st: its first cell is item 60.
  constexpr int kFirstLoaded = 60;
  std::shared_ptr<RangeFeed> later;
  OnApp([&] {
    later = std::make_shared<RangeFeed>();
    later->Initialize();
    for (int i = kFirstLoaded; i < kItems; ++i) {
      auto item = std::make_shared<ContentItem>(later);
      item->guid = IntToWString(i);
      later->AddItem(later->GetUrl(), item, true);
    }
    // The loaded range is narrower than the bounds, so the feed claims 200 items while cells exist
    // for only the last 140.
    later->loadedRange = IndexRange{kFirstLoaded, kItems};
    later->bounds = IndexRange{0, kItems};
    feeds()->SetFeed(later);
  });
  // The wall may still hold the old feed's range for some frames, so both the feed and a range
  // that is not empty are awaited.
  ASSERT_TRUE(TickUntil(0.016, [&] {
    return wall().feed == later && wall().visibleFirst < wall().visibleEnd;
  })) << "the later feed never came into view";
  OnApp([&] {
    ASSERT_EQ(wall().firstIndex, kFirstLoaded);
    ASSERT_GE(wall().visibleFirst, kFirstLoaded);
    // Two numberings meet here: visibleFirst counts feed items and VisibleCells counts cells. With
    // 60 as the first loaded item, feed item 63 is cell 3, and mixing the two would look 60 cells
    // too far along.
    const IndexRange visible = wall().VisibleCells();
    ASSERT_LT(visible.begin, visible.end);
    const float half = wall().targetDistance * wall().viewWidth * 0.5f;
    const float left = wall().targetScrollX - half, right = wall().targetScrollX + half;
    auto inView = [&](int32_t i) {
      const LmRect r = wall().cell(static_cast<size_t>(i))->GetRect();
      return r.x + r.width > left && r.x <= right;
    };
    for (int32_t i = visible.begin; i < visible.end; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(inView(i));
      EXPECT_EQ(wall().cell(static_cast<size_t>(i))->item->guid,
                IntToWString(wall().visibleFirst + (i - visible.begin)));
    }
    // When the view reaches the wall's end there is no next cell to look at.
    if (visible.end < static_cast<int32_t>(wall().cell_count())) {
      EXPECT_FALSE(inView(visible.end)) << "the next cell is out of view";
    }
    later.reset();
  });
}

TEST_F(WallTest, TwelveThumbnailLoadsFromTheCentreOutward) {
  // Starts with no loader busy, so the slots read below were filled by the jump to column 40 and
  // not left over from the opening view.
  ASSERT_TRUE(SettleThumbnails());
  // Far into the wall, where the view's first cell is not the wall's first.
  OnApp([&] {
    wall().targetScrollX = 40 * kPitchX;
    wall().UpdateVisibleRange();
    const int c = wall().visibleFirst, m = wall().visibleEnd - 1;
    ASSERT_GT(c, 0);
    const int centre = (c + m) / 2;
    std::vector<int> order{centre};
    // Takes the centre, then one right, one left, two right and so on. Twelve slots make an uneven
    // split, five to the left and six to the right: a view of cells 120 to 140 has its centre at
    // 130 and is served from 125 to 136. The inner check stops the left step from adding a
    // thirteenth.
    for (int j = 1; order.size() < WallLayer::kMaxThumbnailLoads; ++j) {
      order.push_back(centre + j);
      if (order.size() < WallLayer::kMaxThumbnailLoads)
        order.push_back(centre - j);
    }
    std::set<int> served;
    // Read in the same callback that filled the slots, so no frame comes between to hand them to
    // other cells.
    for (const auto& slot : wall().thumbnailLoaders) {
      ASSERT_TRUE(slot.cell);
      served.insert(IndexOf(slot.cell));
    }
    EXPECT_EQ(served, std::set<int>(order.begin(), order.end()));
    EXPECT_FALSE(wall().RequestThumbnail(wall().cell(static_cast<size_t>(m + 5))))
        << "all slots busy";
    EXPECT_EQ(wall().cell(static_cast<size_t>(centre))->displayState,
              OvLayoutLayer::kDisplayPlaceholder);
  });
  ASSERT_TRUE(SettleThumbnails());
  OnApp([&] {
    const int c = wall().visibleFirst, m = wall().visibleEnd - 1;
    // Loading goes on past the view into the nine columns on each side, cut here to the cells that
    // exist.
    for (int i = std::max(c - 27, 0); i <= std::min(m + 27, kItems - 1); ++i) {
      SCOPED_TRACE(i);
      WallCell* cell = wall().cell(static_cast<size_t>(i));
      ASSERT_TRUE(cell->thumbnail);
      EXPECT_EQ(cell->displayState, OvLayoutLayer::kDisplayThumbnail);
    }
  });
  EXPECT_LE(server.MaxInFlight(), 12);
  const auto requests = server.RequestsFor("/thumb.png");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().Header("Referer"), "http://photos.example/feed.xml");
}

TEST_F(WallTest, FarCellsGiveTheirBitmapsBack) {
  ASSERT_TRUE(SettleThumbnails());
  OnApp([&] {
    ASSERT_TRUE(wall().cell(0)->thumbnail);
    // The wall is 17120 units long, which leaves cell 0 far enough behind. A 100-item feed would
    // be only 8672 long and could not reach the 15000-unit limit.
    wall().targetScrollX = wall().contentWidth;
  });
  ASSERT_TRUE(SettleThumbnails());
  OnApp([&] {
    WallCell* first = wall().cell(0);
    EXPECT_FALSE(first->thumbnail) << "more than 15000 units left of the view";
    EXPECT_EQ(first->displayState, OvLayoutLayer::kDisplayNone);
    EXPECT_TRUE(wall().cell(kItems - 1)->thumbnail);
  });
}

TEST_F(WallTest, AFailedThumbnailStillLeavesThePlaceholder) {
  OnApp([&] {
    // Cell 90 is the top cell of the column that begins at 30 * 256 = 7680, which puts it at the
    // middle of the view.
    wall().targetScrollX = 30 * kPitchX;
    wall().cell(90)->item->thumbnails = {MediaContent{Utf8ToWideString(server.Url("/missing.png"))}};
  });
  ASSERT_TRUE(SettleThumbnails());
  OnApp([&] {
    WallCell* cell = wall().cell(90);
    // A cell keeps its bitmap object even when the load failed, so a pointer that is set does not
    // mean there is a picture; the bitmap's state has to be asked for that.
    ASSERT_TRUE(cell->thumbnail) << "a failed bitmap";
    EXPECT_EQ(cell->displayState, OvLayoutLayer::kDisplayThumbnail);
  });
}

TEST_F(WallTest, ACellWithoutAThumbnailShowsItsPictureAtTheThumbnailSize) {
  // A camera-sized picture: fetched once, kept no larger than a thumbnail.
  server.Route("/photo.jpg",
               TestHttpServer::Response::Text(
                   ovtest::EncodeJpeg(1600, 1200,
                                      [](int x, int y) {
                                        // The divisors keep both channels within a byte: 1599 / 7
                                        // is 228 and 1199 / 5 is 239.
                                        return ovtest::Rgba{static_cast<uint8_t>(x / 7),
                                                            static_cast<uint8_t>(y / 5), 90};
                                      }),
                   "image/jpeg"));
  OnApp([&] {
    wall().targetScrollX = 30 * kPitchX;
    ContentItem& item = *wall().cell(90)->item;
    // With the thumbnail list empty, the picture has to come from the item's contents.
    item.thumbnails.clear();
    item.contents = {MediaContent{Utf8ToWideString(server.Url("/photo.jpg")), {}, u"image/jpeg",
                                  1600, 1200}};
  });
  ASSERT_TRUE(SettleThumbnails());
  OnApp([&] {
    WallCell* cell = wall().cell(90);
    ASSERT_TRUE(cell->thumbnail);
    EXPECT_EQ(cell->thumbnail->state(), Bitmap::kLoaded);
    EXPECT_EQ(cell->displayState, OvLayoutLayer::kDisplayThumbnail);
    const BitmapSize most = Bitmap::GetMaxThumbnailSize();
    EXPECT_GT(cell->thumbnail->width(), 0);
    EXPECT_LE(cell->thumbnail->width(), most.width);
    EXPECT_LE(cell->thumbnail->height(), most.height);
  });
  EXPECT_EQ(server.RequestsFor("/photo.jpg").size(), 1u);
}

TEST_F(WallTest, TheLastRowMirrorsItsThumbnails) {
  ASSERT_TRUE(SettleThumbnails());
  OnApp([&] {
    ovtest::RecordingWindow* shown = window();
    // Drops the calls recorded in earlier frames, so the mirrors counted below belong to this one
    // paint.
    shown->ClearCalls();
    shown->Paint();
    WallCell* bottom = wall().cell(2);
    ASSERT_TRUE(bottom->lastRow);
    ASSERT_TRUE(bottom->thumbnail);
    size_t mirrored = 0;
    const ovtest::RecordingWindow::Call* call = nullptr;
    const auto mirrors = shown->CallsOf(ovtest::RecordingWindow::Op::kDrawImageQuadColored);
    for (const auto& c : mirrors) {
      ++mirrored;
      if (c.image == bottom->thumbnail.get())
        call = &c;
    }
    size_t expected = 0;
    for (size_t i = 0; i < wall().cell_count(); ++i)
      expected += wall().cell(i)->lastRow && wall().cell(i)->thumbnail && !wall().cell(i)->hidden;
    EXPECT_EQ(mirrored, expected) << "one mirror per bottom cell in view with a thumbnail";
    ASSERT_TRUE(call);
    const float h = bottom->bounds.height;
    // The quad is in the cell's own coordinates, from its top edge down. The bottom row's centre
    // is at 484 in a wall 568 high, so (568 - 484) * 2 = 168 is the cell's lower edge and the
    // mirror starts 20 below it, at 188. Its height grows with the camera distance: at distance 1
    // it is 0.62 * 168 = 104.16.
    const float top = (wall().contentHeight - bottom->position_y) * 2 + 20;
    const float base = top + (0.5f + 0.12f * wall().distance) * h;
    EXPECT_FLOAT_EQ(call->quad.v[1], base) << "lower corners first";
    EXPECT_FLOAT_EQ(call->quad.v[7], top);
    // The mirror fades out downward, from 0.3 along its upper edge to fully transparent at its
    // lower one.
    EXPECT_EQ(call->colors[0], (Color{0, 0, 0, 0}));
    EXPECT_EQ(call->colors[2], (Color{0.3f, 0.3f, 0.3f, 0.3f}));
    // Upside down: the lower corners sample the image's top row.
    const float th = bottom->thumbnail->height();
    EXPECT_FLOAT_EQ(call->tex.uv[1], 0);
    EXPECT_FLOAT_EQ(call->tex.uv[5], th);
  });
}

TEST_F(WallTest, TheDetailViewsReturnLandsOnTheUntiltedWall) {
  OnApp([&] {
    feeds()->SelectItem(wall().cell(7)->item);
    LmRect level;
    // Measured first on the level wall, as the rectangle the swung wall must also give.
    wall().GetTransitionTarget(nullptr, level);
    ASSERT_GT(level.width, 0);
    // Still swinging when the detail view hands the item back: the landing
    // place is measured as the wall will stand, without the swing.
    wall().tilt = 0.3f;
    LmRect landing;
    // The call also sets the tilt to 0 and does not just ignore it for the sum; otherwise the wall
    // would still be swinging around the place it had reported.
    wall().GetTransitionTarget(nullptr, landing);
    EXPECT_EQ(wall().tilt, 0);
    EXPECT_NEAR(landing.x, level.x, 0.01f);
    EXPECT_NEAR(landing.y, level.y, 0.01f);
    EXPECT_NEAR(landing.width, level.width, 0.01f);
    EXPECT_NEAR(landing.height, level.height, 0.01f);
  });
}

TEST_F(WallTest, ANewFeedStartsUntiltedWithNoSpanKept) {
  OnApp([&] {
    // Leftovers from the old feed are planted by hand and must be gone when SetFeed returns, with
    // no frame in between.
    wall().tilt = 0.4f;
    wall().cellsSpan = 5000;
    auto next = std::make_shared<RangeFeed>();
    next->Initialize();
    feeds()->SetFeed(next);
    EXPECT_EQ(wall().feed, next);
    EXPECT_EQ(wall().tilt, 0);
    EXPECT_EQ(wall().cellsSpan, 0);
  });
}

TEST_F(WallTest, AContentAreaSqueezedFlatKeepsTheCameraFinite) {
  OnApp([&] {
    Window* shown = ui->GetWindow();
    ASSERT_TRUE(shown);
    // A height of 0 is the hard case: a camera distance divided by it would become infinite or NaN
    // and spread into the scroll targets.
    for (float height : {1.0f, 0.0f}) {
      SCOPED_TRACE(height);
      shown->Resize(1000, height);
      // The main layer is laid out before the wall, so that the wall works from the squeezed
      // content area and not from the old one.
      ui->GetMainLayer()->SetNeedsLayout();
      ui->GetMainLayer()->LayoutIfNeeded();
      wall().SetNeedsLayout();
      wall().LayoutIfNeeded();
      feeds()->SelectItem(wall().cell(4)->item);
      wall().UpdateVisibleRange();
      for (float v : {wall().baseDistance, wall().maxDistance, wall().targetDistance,
                      wall().targetScrollX, wall().targetScrollY, wall().targetOffsetX,
                      wall().thumbnailScale}) {
        EXPECT_TRUE(std::isfinite(v)) << v;
      }
      // Clears the selection so that the next height selects the item afresh and works out the
      // camera again.
      feeds()->DeselectAll();
    }
  });
}

// Every third column of a 3-row wall is wholly ads; the ad service is a
// stand-in that answers when the test says so.
class WallAdsTest : public WallTest {
 protected:
  // The placement and the ad source are set before the base SetUp, because showing the feed there
  // already sends the first ad request. The request is kept as a weak pointer, so the test does
  // not hold it alive.
  void SetUp() override {
    placement.set_placement_mode(AdPlacement::kAllRows);
    placement.set_column_spacing(3);
    placement.set_ad_column_margin_pixels(10);
    AdRequest::SetAdSource([this](std::weak_ptr<AdRequest> request, int32_t count) {
      sent.push_back({std::move(request), count});
    });
    WallTest::SetUp();
  }
  // The ad source captures this fixture, so it is removed before the fixture goes away, but only
  // after the UI that may call it has closed.
  void TearDown() override {
    WallTest::TearDown();
    AdRequest::SetAdSource(nullptr);
  }
  // Answers the latest request with |count| ads.
  void Answer(int count) {
    OnApp([&] {
      ASSERT_FALSE(sent.empty());
      // Works only while the wall still holds the request; a released one fails the test here
      // instead of being answered.
      auto request = sent.back().request.lock();
      ASSERT_TRUE(request);
      std::vector<ContentItemPtr> ads;
      for (int i = 0; i < count; ++i) {
        auto ad = std::make_shared<ContentItem>();
        ad->guid = u"ad" + IntToWString(i);
        ad->link = u"http://ads.example/" + IntToWString(i);
        ads.push_back(ad);
      }
      request->HandleAds(std::move(ads));
    });
    // The frame lets the wall lay out the ads it was just given.
    Tick(0.016);
  }
  struct Sent {
    std::weak_ptr<AdRequest> request;
    int32_t count;
  };
  std::vector<Sent> sent;
};

TEST_F(WallAdsTest, ShowsNothingUntilTheFirstAdColumn) {
  OnApp([&] {
    // Of every three columns two carry feed items, so a period is 2 * 3 = 6 items. The 200 items
    // make 33 whole periods, each with one column of 3 ads, so 99 ads are asked for.
    EXPECT_EQ(wall().ItemsPerAdPeriod(), 6);
    EXPECT_EQ(wall().cell_count(), 0u);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].count, kItems / 6 * 3) << "whole columns for the loaded range";
  });
}

TEST_F(WallAdsTest, EachAdColumnRevealsOnePeriod) {
  Answer(sent.back().count);
  OnApp([&] {
    const int columns = kItems / 6;
    EXPECT_EQ(wall().shownEnd, columns * 6);
    // The walk stops with the last feed item: the final ad column waits.
    ASSERT_EQ(wall().cell_count(), static_cast<size_t>(columns * 6 + (columns - 1) * 3));
    for (size_t i = 0; i < wall().cell_count(); ++i) {
      SCOPED_TRACE(i);
      // Cells 6, 7 and 8 are the first ad column, as 6 / 3 = 2; cell 9 begins the next period with
      // feed item 6.
      const bool adColumn = (i / 3) % 3 == 2;
      EXPECT_EQ(wall().cell(i)->item->advertisement == 1, adColumn);
    }
    EXPECT_EQ(wall().cell(9)->item->guid, u"6") << "feed order resumes after the ads";
    // The ad column and the one after it each move 10 units right.
    EXPECT_FLOAT_EQ(wall().cell(6)->position_x, 112 + 2 * kPitchX + 10);
    // The margins add up along the wall: cell 6 is centred at 112 + 512 + 10 = 634 and cell 9 at
    // 112 + 768 + 20 = 900.
    EXPECT_FLOAT_EQ(wall().cell(9)->position_x, 112 + 3 * kPitchX + 20);
  });
}

TEST_F(WallAdsTest, TheAdsTimeoutShowsTheFeedWithoutAds) {
  OnApp([&] { ASSERT_EQ(wall().cell_count(), 0u); });
  // The tenth of a second puts the test clock clearly past the limit. The loop's own deadline uses
  // real time, which this step does not move.
  clock.AdvanceSeconds(AdRequest::kTimeoutSeconds + 0.1);
  const auto until = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
  size_t shown = 0;
  while (shown == 0 && std::chrono::steady_clock::now() < until) {
    Tick(0);
    OnApp([&] { shown = wall().cell_count(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  OnApp([&] {
    ASSERT_TRUE(wall().adRequest);
    EXPECT_TRUE(wall().adRequest->exhausted());
    EXPECT_EQ(wall().cell_count(), static_cast<size_t>(kItems));
  });
  // The wall still holds the exhausted request, so Answer can reach it; its ads must not be
  // queued, or they would turn up in a wall already shown without them.
  Answer(3);  // too late: ignored
  OnApp([&] { EXPECT_EQ(wall().adRequest->queued(), 0u); });
}

class WallFewItemsAdsTest : public WallAdsTest {
 protected:
  void SetUp() override {
    // Five items are one short of a period of 6, so no ad column could follow them. Waiting for
    // ads would hide the feed for nothing, and no request is sent.
    itemCount = 5;
    WallAdsTest::SetUp();
  }
};

TEST_F(WallFewItemsAdsTest, LessThanAPeriodIsShownAtOnce) {
  OnApp([&] {
    EXPECT_EQ(wall().cell_count(), 5u);
    EXPECT_TRUE(sent.empty());
  });
}

TEST(ComputeAdRows, FollowsThePlacementMode) {
  AdPlacement all;
  all.set_placement_mode(AdPlacement::kAllRows);
  EXPECT_EQ(ComputeAdRows(all, 4, 3), (std::vector<int32_t>{0, 1, 2}));
  AdPlacement random;
  random.set_placement_mode(AdPlacement::kRandomRow);
  // The random row is repeatable: the same arguments give the same row, so with 5 rows column
  // argument 0 gives 3 and 1 gives 0.
  EXPECT_EQ(ComputeAdRows(random, 0, 5), std::vector<int32_t>{3});
  EXPECT_EQ(ComputeAdRows(random, 1, 5), std::vector<int32_t>{0});
  AdPlacement indexed;
  indexed.set_placement_mode(AdPlacement::kIndexedRows);
  for (int r : {7, 2, 7})
    indexed.add_rows(r);
  // Indexed rows come back in the order given, with duplicates kept and 7 not dropped though there
  // are only 4 rows, so code that uses the list must expect both.
  EXPECT_EQ(ComputeAdRows(indexed, 0, 4), (std::vector<int32_t>{7, 2, 7}));
  EXPECT_TRUE(ComputeAdRows(AdPlacement(), 0, 3).empty());
}

}  // namespace
}  // namespace lumetra
