// A row of wall cells in their states, drawn by the OpenGL back end
// (llvmpipe) against a golden image: normal (shadow), hovered, marked (the
// veil), selected (grown, with the glow), loading (the filling bar under it)
// and selected with a failed layout (glow and the "not found" badge). A
// gradient image layer stands in for each cell's layout face.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/utf.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/matrix4.h"
#include "src/core/toolkit/image_layer.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/wall_cell.h"
#include "src/core/views/wall_layer.h"
#include "src/win/window_win_gl.h"
#include "tests/support/gl_window_scene.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_resource_folder.h"

namespace lumetra {
namespace {

using ovtest::GlWindowScene;
using ovtest::RgbaImage;

constexpr int kWidth = 920;
constexpr int kHeight = 150;
// Wall units of a cell, drawn at kPixelsPerUnit: large enough that the thin
// loading bar shows.
constexpr float kCellWidth = 48;
constexpr float kCellHeight = 36;
constexpr float kPixelsPerUnit = 2.5f;
constexpr float kSlot = 60;  // wall units from one cell's centre to the next

// A face that reads as a picture: a diagonal blue-to-teal ramp, opaque.
BitmapPtr Face() {
  constexpr int w = 64, h = 48;
  auto buffer = BitmapBufferBase::Create(w, h);
  buffer->ClearPadding();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t g = static_cast<uint32_t>(60 + 120 * x / w);
      const uint32_t b = static_cast<uint32_t>(200 - 80 * y / h);
      buffer->Row(y)[x] = 0xFF000000u | (40u << 16) | (g << 8) | b;
    }
  }
  return BitmapPtr(new Bitmap(buffer, 0));
}

// One cell on a wall of its own (a wall has one selected cell).
struct Shown {
  std::unique_ptr<WallLayer> wall;
  WallCell* cell = nullptr;
  std::unique_ptr<ImageLayer> face;
};

TEST(GlWallCell, CellStatesMatchTheirGolden) {
  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
  auto scene = std::make_unique<GlWindowScene>(kWidth, kHeight);
  ASSERT_TRUE(scene->ok());
  std::vector<Shown> row(6);
  scene->OnApp([&] {
    UIParts::Instance().ResetPath();
    ASSERT_TRUE(UIParts::Instance().Load());
    const BitmapPtr face = Face();
    for (size_t i = 0; i < row.size(); ++i) {
      Shown& s = row[i];
      s.wall = std::make_unique<WallLayer>(nullptr, nullptr);
      s.cell = s.wall->AddCell(std::make_shared<ContentItem>());
      s.cell->DetachLayout();
      s.cell->SetBounds(LmRect{0, 0, kCellWidth, kCellHeight});
      s.cell->position_x = kSlot * (static_cast<float>(i) + 0.5f);
      s.cell->position_y = 28;
      s.cell->opacity = 1;
      s.cell->hidden = false;  // no wall culling here: shown by hand
      s.face = std::make_unique<ImageLayer>(BitmapImage(face));
      s.face->SetBounds(LmRect{0, 0, kCellWidth, kCellHeight});
      s.cell->AddChild(s.face.get());
    }
    // 1: hovered (its layout would show the hover; the cell draws alike).
    row[1].cell->displayState = OvLayoutLayer::kDisplayThumbnailHover;
    // 2: marked, the veil fully in.
    row[2].cell->highlight.to = WallCell::kHighlightOpacity;
    // 3: selected, grown and glowing.
    row[3].wall->SelectCell(row[3].cell);
    row[3].cell->selectionAmount = 1;
    row[3].cell->ApplySelectionScale();
    // 4: selected while its media loads: the bar, its fade finished.
    auto loading = std::make_unique<OvLayoutLayer>(nullptr);
    loading->media_progress = 0.6f;
    loading->display_state = OvLayoutLayer::kDisplaySelected;
    row[4].cell->AdoptLayout(std::move(loading));
    row[4].wall->SelectCell(row[4].cell);
    row[4].cell->displayState = OvLayoutLayer::kDisplaySelected;
    row[4].cell->layoutProgressChanged(row[4].cell->layoutLayer.get());
    row[4].cell->determinateBar.SetTarget(1, false, 0);
    // 5: selected, its layout failed.
    auto failed = std::make_unique<OvLayoutLayer>(nullptr);
    failed->layout_state = OvLayoutLayer::kLayoutFailed;
    row[5].cell->AdoptLayout(std::move(failed));
    row[5].wall->SelectCell(row[5].cell);
  });
  const RgbaImage frame = scene->Frame([&](WindowWinGL& w) {
    w.Clear(0.36f, 0.38f, 0.42f, 1);
    Matrix4 units;
    Matrix4::SetScaleTranslate(units, w.pixels_per_unit / kPixelsPerUnit, -w.aspect, -1);
    w.PushMatrix(units);
    for (Shown& s : row)
      w.DrawLayer(s.cell);
    w.PopMatrix();
  });
  EXPECT_TRUE(ovtest::MatchesGolden("gl_wall_cells", frame));
  scene->OnApp([&] {
    for (Shown& s : row) {
      s.face.reset();
      s.wall->SelectCell(nullptr);
      s.wall.reset();
    }
  });
  scene.reset();
}

}  // namespace
}  // namespace lumetra
