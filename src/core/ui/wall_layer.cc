#include "src/core/ui/wall_layer.h"

#include "src/core/app/application_thread.h"

namespace lumetra {

WallCell* WallLayer::AddCell(const ContentItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  cells.push_back(std::make_unique<WallCell>(item));
  return cells.back().get();
}

WallCell* WallLayer::FindCell(const ContentItemPtr& item) const {
  DCHECK_ON_APPLICATION_THREAD();
  for (const auto& cell : cells) {
    if (cell->item == item)
      return cell.get();
  }
  return nullptr;
}

}  // namespace lumetra
