#pragma once

// One cell of the wall, showing one content item. This first form keeps the
// item and the highlight state that the favourites flow switches; drawing
// and the highlight fade come with the wall.

#include "src/core/feeds/content_item.h"

namespace lumetra {

class WallCell {
 public:
  explicit WallCell(ContentItemPtr shown) : item(std::move(shown)) {}

  void SetHighlight(bool on) { highlighted = on; }
  bool is_highlighted() const { return highlighted; }

  const ContentItemPtr item;

 private:
  bool highlighted = false;
};

}  // namespace lumetra
