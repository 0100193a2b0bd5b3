#pragma once

// The grid of items attached to a send panel. This first form keeps the
// items in order; the grid cells and their drawing come with the panels.

#include "src/core/feeds/content_item.h"

namespace lumetra {

class ContentGridView {
 public:
  void AddItem(const ContentItemPtr& item) { items.push_back(item); }
  const ContentItemList& GetItems() const { return items; }

 private:
  ContentItemList items;
};

}  // namespace lumetra
