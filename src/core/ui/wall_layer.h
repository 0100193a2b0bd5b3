#pragma once

// The wall of cells. This first form holds the cells, the wall's bounds and
// the position of its selection, which the panels of the favourites and
// share flows are placed by; layout, scrolling and drawing come with the
// wall.
//
// Threading: the application thread only.

#include <memory>
#include <vector>

#include "src/core/app/lm_rect.h"
#include "src/core/render/matrix4.h"
#include "src/core/ui/wall_cell.h"

namespace lumetra {

class WallLayer {
 public:
  WallCell* AddCell(const ContentItemPtr& item);
  // The cell that shows |item| (by identity), or null.
  WallCell* FindCell(const ContentItemPtr& item) const;

  LmRect bounds;
  PlanePoint selectionPosition;

 private:
  std::vector<std::unique_ptr<WallCell>> cells;
};

}  // namespace lumetra
