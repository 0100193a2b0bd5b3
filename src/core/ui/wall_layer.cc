#include "src/core/ui/wall_layer.h"

namespace lumetra {

WallCell* WallLayer::AddCell(const ContentItemPtr& item) {
  cells.push_back(std::make_unique<WallCell>(item));
  return cells.back().get();
}

WallCell* WallLayer::FindCell(const ContentItemPtr& item) const {
  for (const auto& cell : cells) {
    if (cell->item == item)
      return cell.get();
  }
  return nullptr;
}

}  // namespace lumetra
