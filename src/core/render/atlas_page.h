#pragma once

// One page of a glyph-atlas font: a mipmapped bitmap cut into fixed-size
// cells on a grid, taken in row-major order, each holding one glyph image
// that every mip level has rasterised from the outline. The cells' area of
// the bitmap that changed since the page was last drawn is its dirty
// rectangle.
//
// Threading: guarded by the font registry's lock (AtlasFont): cells are
// taken and drawn into under the exclusive hold; the dirty rectangle is
// flushed on the application thread under the shared hold.

#include <cstdint>
#include <optional>
#include <vector>

#include "src/core/app/lm_rect.h"
#include "src/core/render/bitmap.h"

namespace lumetra {

class AtlasFont;
class AtlasPage;

// One cell and, once used, its glyph. Positions are atlas pixels (half a
// layout unit); the glyph's metrics are layout units relative to the pen on
// the baseline, y upward.
struct AtlasGlyph {
  AtlasPage* page = nullptr;
  LmRect area;
  // The glyph image's corners, lower-left, lower-right, upper-right,
  // upper-left, as (x, y) pairs; y downward in the bitmap.
  float corners[8] = {};
  bool used = false;
  uint32_t index = 0;
  float advance = 0;
  float x_min = 0;
  float y_min = 0;
  float x_max = 0;
  float y_max = 0;
};

class AtlasPage {
 public:
  // Pages hold about this many glyphs within this many pixels a side.
  static constexpr int kGlyphsPerPage = 400;
  static constexpr int kPageSide = 1024;
  // A font whose cells would be wider or higher than this gets no pages.
  static constexpr int kMaxCellPitch = 2048;

  struct Grid {
    int cell_width = 0;   // W: the widest glyph, layout units, rounded up
    int cell_height = 0;  // H
    int pitch_x = 0;      // atlas pixels from one cell to the next
    int pitch_y = 0;
    int columns = 0;
    int rows = 0;
  };

  // The grid for glyphs of at most the size (layout units): cells of the
  // next multiple of 16 above the size, doubled, as many as fit a page side
  // and about kGlyphsPerPage in all; at least one column and one row, so a
  // face with very wide glyphs gets one glyph per page rather than pages
  // without cells. Nothing when a cell would pass kMaxCellPitch.
  static std::optional<Grid> GridFor(float max_glyph_width, float max_glyph_height);

  AtlasPage(const AtlasFont* font, const Grid& grid);
  AtlasPage(const AtlasPage&) = delete;
  AtlasPage& operator=(const AtlasPage&) = delete;

  // The first free cell, or null when every cell is used.
  AtlasGlyph* FirstFreeCell();
  // Records a glyph drawn into |cell|: it is used and its area dirty.
  void MarkUsed(AtlasGlyph* cell);
  // Hands the dirty rectangle to every window's textures of the page and
  // clears it. Application thread.
  void FlushDirty();

  const AtlasFont* font() const { return font_; }
  Bitmap* bitmap() const { return bitmap_.get(); }
  const Grid& grid() const { return grid_; }
  int cell_count() const { return static_cast<int>(cells_.size()); }
  int used_count() const { return used_; }
  const AtlasGlyph& cell(int i) const { return cells_[i]; }
  const LmRect& dirty_rect() const { return dirty_; }

 private:
  const AtlasFont* font_;
  Grid grid_;
  // Made once at the full count: glyph pointers into it stay valid.
  std::vector<AtlasGlyph> cells_;
  int used_ = 0;
  BitmapPtr bitmap_;
  LmRect dirty_;
};

}  // namespace lumetra
