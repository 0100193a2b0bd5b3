#pragma once

// One cell of the wall, showing one content item through a layout layer in
// a display state ("thumbnail", "selected"). This first form holds the item,
// its layout layer (handed to the detail view and back during the view
// transition), the highlight the favourites flow switches and its place in
// the grid; drawing, the highlight fade and the hover states come with the
// wall cell's own issue.
//
// Threading: the application thread only.

#include <memory>

#include "src/core/feeds/content_item.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/ui/layer_2d.h"

namespace lumetra {

class WallLayer;

class WallCell : public Layer2D, public OvLayoutLayer::LayoutListener {
 public:
  // Adds itself to |wall| (which may be null for a cell on its own).
  WallCell(WallLayer* wall, ContentItemPtr shown);
  ~WallCell() override;

  void SetHighlight(bool on) { highlighted = on; }
  bool is_highlighted() const { return highlighted; }

  void SetDisplayState(int state);
  // Gives up the layout layer (the cell shows none until it gets one back).
  std::unique_ptr<OvLayoutLayer> DetachLayout();
  void TakeLayout(std::unique_ptr<OvLayoutLayer> taken);
  // Replaces the layout layer with a new one for the item.
  void MakeLayout();

  void layoutStateChanged(OvLayoutLayer* layer) override;

  WallLayer* const wall;
  const ContentItemPtr item;
  std::unique_ptr<OvLayoutLayer> layout;
  int32_t row = 0;
  int32_t column = 0;

 private:
  bool highlighted = false;
};

}  // namespace lumetra
