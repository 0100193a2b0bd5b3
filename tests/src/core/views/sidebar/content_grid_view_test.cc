/*
 * Tests a grid of thumbnails through placing, loading, hovering, removing and dragging out. The
 * fixture makes the grid on the app thread, hangs it on the heads-up layer and records its
 * callbacks in a listener. Pictures arrive asynchronously, so a test adds items, waits for their
 * loaders and only then checks sizes or sends pointer input. Work on the grid goes through OnApp,
 * and effects that are put off show in a later OnApp call or after a wait.
 */
#include "src/core/views/sidebar/content_grid_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/drag_pane.h"
#include "src/core/views/hud_layer.h"
#include "tests/support/image_files.h"
#include "tests/support/panel_view.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

class Changes : public ContentGridView::Listener {
 public:
  void contentChanged(ContentGridView* /*grid*/) override { ++changed; }
  void itemClicked(ContentGridView* /*grid*/, const ContentItemPtr& item) override {
    clicked.push_back(item);
  }
  int changed = 0;
  ContentItemList clicked;
};

// A grid 231 pixels wide (three 67 x 55 cells to a row) at (100, 100) in
// the heads-up layer, with thumbnails from the loopback server.
class ContentGridTest : public ovtest::PanelView {
 protected:
  void SetUp() override {
    PanelView::SetUp();
    server.Route("/t.png", TestHttpServer::Response::Text(
                               ovtest::SolidPng(40, 20, {40, 120, 200, 255}), "image/png"));
    Open();
    OnApp([this] {
      grid = std::make_unique<ContentGridView>();
      grid->listener = &changes;
      grid->SetCellSize(67, 55);
      grid->SetFrame(100, 100, 231, 300);
      hud().AddChild(grid.get());
    });
  }
  void TearDown() override {
    // The heads-up layer was given a raw pointer and the fixture owns the grid, so it is destroyed
    // on the app thread before the panel is torn down.
    OnApp([this] { grid.reset(); });
    PanelView::TearDown();
  }
  ContentItemPtr Item(const std::string& path) {
    auto item = std::make_shared<ContentItem>();
    item->guid = Utf8ToWideString(path);
    if (!path.empty())
      item->thumbnails.push_back(MediaContent{Utf8ToWideString(server.Url(path)), {}, {}, -1, -1});
    return item;
  }
  bool AllLoaded() {
    return WaitUntil([this] {
      // An empty grid passes at once, so items have to be added before waiting.
      for (size_t i = 0; i < grid->cell_count(); ++i) {
        if (grid->cell(i)->loader.state() != ImageLoaderBase::kLoaded)
          return false;
      }
      return true;
    });
  }

  TestHttpServer server;
  Changes changes;
  std::unique_ptr<ContentGridView> grid;
};

// Two cells sit at x 10 and 10 + 67 + 10 = 87. Four cells fill a row with gaps of 7.5, giving x
// 7.5, 82 and 156.5, and the fourth wraps to y 10 + 55 + 10 = 75.
TEST_F(ContentGridTest, CellsFillRowsWithEvenGaps) {
  struct Case {
    int count;
    std::vector<std::pair<float, float>> places;  // of the first cells
  } cases[] = {
      // Fewer cells than fit a row: gaps of 10.
      {2, {{10, 10}, {87, 10}}},
      // A full row: (231 - 3 * 67) / 4 = 7.5 between.
      {4, {{7.5f, 10}, {82, 10}, {156.5f, 10}, {7.5f, 75}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    OnApp([&] {
      // Cells left from the case before would shift the places. Taking cell 0 each time empties
      // the grid whatever its size.
      while (grid->cell_count())
        grid->RemoveCell(grid->cell(0), false);
      for (int i = 0; i < c.count; ++i)
        grid->AddItem(Item("/t.png?" + std::to_string(i)));
      grid->layout();
      for (size_t i = 0; i < c.places.size(); ++i) {
        EXPECT_FLOAT_EQ(grid->cell(i)->position_x, c.places[i].first) << i;
        EXPECT_FLOAT_EQ(grid->cell(i)->position_y, c.places[i].second) << i;
      }
      float w = 0, h = 0;
      grid->getSize(&w, &h);
      // One row ends at 10 + 55 = 65, two rows at 75 + 55 = 130; no gap is added below.
      EXPECT_FLOAT_EQ(h, c.places.back().second + 55) << "down to the last cell";
    });
  }
  EXPECT_GT(changes.changed, 0);
}

TEST_F(ContentGridTest, ItemsWithoutAThumbnailOrWithABrokenOneLeave) {
  OnApp([&] {
    grid->AddItem(Item(""));
    EXPECT_EQ(grid->cell_count(), 0u) << "nothing to show: not added";
    // Both items are accepted at first, since a bad thumbnail is known only once the server has
    // answered. The wait below sees that cell leave.
    grid->AddItem(Item("/missing.png"));
    grid->AddItem(Item("/t.png"));
    EXPECT_EQ(grid->cell_count(), 2u) << "loading";
  });
  ASSERT_TRUE(WaitUntil([&] { return grid->cell_count() == 1; }));
  OnApp([&] { EXPECT_EQ(grid->GetItems()[0]->guid, u"/t.png"); });
}

TEST_F(ContentGridTest, ThePictureFadesInOnceTheCellWasDrawn) {
  OnApp([&] {
    grid->AddItem(Item("/t.png"));
    grid->layout();
  });
  ASSERT_TRUE(AllLoaded());
  OnApp([&] {
    ContentGridCell& cell = *grid->cell(0);
    EXPECT_FALSE(cell.fade.IsRunning()) << "arrived before any draw: shown at once";
    EXPECT_EQ(cell.fade.to, 1);
    // The width sets the scale, 67 / 40 = 1.675 against 55 / 20 = 2.75, so the height is 20 *
    // 1.675 = 33.5. The picture is centred and starts at y 10.75.
    const LmRect r = cell.GetImageRect();
    EXPECT_FLOAT_EQ(r.width, 67) << "40 x 20 fitted into 67 x 55";
    EXPECT_FLOAT_EQ(r.height, 33.5f);
    // The remove button at the picture's top right corner.
    EXPECT_FLOAT_EQ(cell.remove_button->position_x, 67 - 15);
    EXPECT_FLOAT_EQ(cell.remove_button->position_y, (55 - 33.5f) / 2 - 13);

    // The drawn flag is set by hand, the fade put back to 0 and the loader's callback called
    // directly, which replays the arrival of a picture in a cell already drawn.
    cell.drawn_once = true;
    cell.fade.SetTarget(0, false, 0);
    cell.imageLoaderChanged(&cell.loader);
    EXPECT_TRUE(cell.fade.IsRunning()) << "drawn before: fades in";
    EXPECT_FLOAT_EQ(cell.fade.duration, MiniImageCell::kFadeSeconds);
  });
}

TEST_F(ContentGridTest, APictureLoadedBeforeTheCellIsPlacedFitsItsPlace) {
  OnApp([&] { grid->AddItem(Item("/t.png")); });
  ASSERT_TRUE(AllLoaded());
  OnApp([&] {
    // The same thumbnail again: shared from the cache, loaded at once,
    // while the new cell has no size yet.
    grid->AddItem(Item("/t.png"));
    ContentGridCell& cell = *grid->cell(1);
    ASSERT_EQ(cell.loader.state(), ImageLoaderBase::kLoaded);
    EXPECT_FLOAT_EQ(cell.GetImageRect().width, 0) << "nothing to fit into yet";
    grid->layout();
    const LmRect r = cell.GetImageRect();
    EXPECT_FLOAT_EQ(r.width, 67) << "fitted again into its place";
    EXPECT_FLOAT_EQ(r.height, 33.5f);
  });
}

TEST_F(ContentGridTest, TheRemoveButtonShowsOnHoverAndRemovesLater) {
  OnApp([&] {
    grid->AddItem(Item("/t.png"));
    grid->layout();
  });
  ASSERT_TRUE(AllLoaded());
  // The pointer starts outside the grid, whose right edge is at x 331. (140, 130) is later (40,
  // 30) within the grid, over the first cell.
  Move(500, 500);
  Tick(0.016);
  OnApp([&] { EXPECT_TRUE(grid->cell(0)->remove_button->hidden); });
  Move(140, 130);
  Tick(0.016);
  OnApp([&] {
    ContentGridCell& cell = *grid->cell(0);
    EXPECT_FALSE(cell.remove_button->hidden);
    // The button belongs to the cell it removes, so the cell outlives the click and is gone by the
    // next OnApp call.
    cell.remove_button->Activate(true);
    EXPECT_EQ(grid->cell_count(), 1u) << "not inside its own click";
  });
  OnApp([&] {
    EXPECT_EQ(grid->cell_count(), 0u);
    const auto& events = ui->GetStatsLog()->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().id, kButtonMessagePopupRemoveMedia);
  });
}

TEST_F(ContentGridTest, ADragPastNinePixelsPicksTheAttachmentOut) {
  OnApp([&] {
    grid->AddItem(Item("/t.png"));
    grid->AddItem(Item("/t.png?b"));
    grid->layout();
  });
  ASSERT_TRUE(AllLoaded());
  ContentItemPtr first;
  OnApp([&] { first = grid->cell(0)->item; });
  Press(140, 130);
  EXPECT_EQ(changes.clicked, ContentItemList{first});
  Move(146, 136);  // 8.5 pixels
  OnApp([&] {
    EXPECT_FALSE(ui->GetDragPane()->IsDragging());
    EXPECT_EQ(grid->cell_count(), 2u);
  });
  // This is 8 across and 7 down from the press, about 10.6 pixels, so the drag begins here and not
  // at the move before.
  Move(148, 137);
  OnApp([&] {
    DragPane* pane = ui->GetDragPane();
    ASSERT_TRUE(pane->IsDragging());
    EXPECT_EQ(window()->captured_layer, pane);
    // The attachments are held by a base type. An absent entry or one of another type makes the
    // cast give null, which the assertion catches before the value is read.
    auto item = std::dynamic_pointer_cast<DragAttachmentT<ContentItemPtr>>(
        pane->dragInfo->attachments[kDragTypeContentItem]);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->value, first);
    EXPECT_TRUE(pane->dragInfo->attachments.count(kDragTypeImage));
    EXPECT_EQ(pane->imageLayer->bounds.width, ContentGridView::kDragImageSize);
    ASSERT_EQ(grid->cell_count(), 1u) << "out of the message at once";
    EXPECT_NE(grid->cell(0)->item, first);
  });
  Release(300, 300);
  OnApp([&] { EXPECT_FALSE(ui->GetDragPane()->IsDragging()); });
}

}  // namespace
}  // namespace lumetra
