/*
 * Cuts a mipmapped bitmap into a fixed grid of glyph cells and hands them out in order. GridFor
 * derives the grid from the largest glyph size and the constructor places the cells on it. The
 * caller takes a cell from FirstFreeCell, draws into it and reports it with MarkUsed; FlushDirty
 * later passes the gathered area on to the textures.
 */
#include "src/core/render/atlas_page.h"

#include <algorithm>
#include <cmath>

namespace lumetra {

namespace {

// The next multiple of 16 strictly above |side|, doubled: atlas pixels.
int CellPitch(int side) {
  // A multiple of 16 still grows, which leaves a gap between neighbours: 16 and 20 both give 64.
  // Side 0 gives 32, so GridFor never divides by zero.
  return (side + 16 - side % 16) * 2;
}

}  // namespace

std::optional<AtlasPage::Grid> AtlasPage::GridFor(float max_glyph_width,
                                                  float max_glyph_height) {
  // The negated tests also refuse NaN, and the upper limit keeps the int casts below in range.
  if (!(max_glyph_width >= 0) || !(max_glyph_height >= 0) ||
      max_glyph_width > kMaxCellPitch || max_glyph_height > kMaxCellPitch)
    return std::nullopt;
  Grid grid;
  grid.cell_width = static_cast<int>(std::ceil(max_glyph_width));
  grid.cell_height = static_cast<int>(std::ceil(max_glyph_height));
  grid.pitch_x = CellPitch(grid.cell_width);
  grid.pitch_y = CellPitch(grid.cell_height);
  if (grid.pitch_x > kMaxCellPitch || grid.pitch_y > kMaxCellPitch)
    return std::nullopt;
  grid.columns = std::max(1, kPageSide / grid.pitch_x);
  // Glyphs of 30 x 40 units have pitches of 64 and 96: 16 columns and 25 wanted rows, of which 10
  // fit.
  const int rows_for_glyphs = (kGlyphsPerPage + grid.columns - 1) / grid.columns;
  grid.rows = std::max(1, std::min(rows_for_glyphs, kPageSide / grid.pitch_y));
  return grid;
}

AtlasPage::AtlasPage(const AtlasFont* font, const Grid& grid)
    : font_(font),
      grid_(grid),
      cells_(static_cast<size_t>(grid.columns) * grid.rows),
      bitmap_(Bitmap::CreateBlank(static_cast<float>(grid.pitch_x * grid.columns),
                                  static_cast<float>(grid.pitch_y * grid.rows),
                                  Bitmap::kMipmapped | Bitmap::kTextureOption)) {
  for (size_t k = 0; k < cells_.size(); ++k) {
    AtlasGlyph& cell = cells_[k];
    const int column = static_cast<int>(k) % grid.columns;
    const int row = static_cast<int>(k) / grid.columns;
    cell.page = this;
    cell.area = LmRect{static_cast<float>(column * grid.pitch_x),
                       static_cast<float>(row * grid.pitch_y),
                       static_cast<float>(2 * grid.cell_width),
                       static_cast<float>(2 * grid.cell_height)};
  }
}

AtlasGlyph* AtlasPage::FirstFreeCell() {
  // Cells are taken in order and a failed glyph leaves its cell free, so the
  // first free cell is the one after the used ones.
  return used_ < cell_count() ? &cells_[used_] : nullptr;
}

void AtlasPage::MarkUsed(AtlasGlyph* cell) {
  // This must be the cell FirstFreeCell just returned, since the count alone decides which comes
  // next.
  cell->used = true;
  ++used_;
  dirty_ = LmRect::Union(dirty_, cell->area);
}

void AtlasPage::FlushDirty() {
  if (dirty_.IsEmpty())
    return;
  bitmap_->mip_textures().MarkDirty(dirty_);
  dirty_ = LmRect{};
}

}  // namespace lumetra
