#pragma once

// One cell of the wall, showing one content item through a layout layer in
// a display state: none until the wall asks for its thumbnail, then
// "placeholder" while it loads, "thumbnail" once it is there, "selected"
// once the selection settles. A cell far outside the view goes back to none
// and gives its bitmap back. It holds its layout layer (handed to the detail
// view and back during the view transition), the highlight the favourites
// flow switches and its place in the grid.
//
// Threading: the application thread only.

#include <memory>

#include "src/core/app/lm_rect.h"
#include "src/core/feeds/content_item.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/render/bitmap.h"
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

  // The display state the cell asks its layout for (OvLayoutLayer's
  // numbering, 0 to 4).
  void SetDisplayState(int state);
  // Swaps the thumbnail; a null one sends the layout back to the
  // placeholder, a bitmap moves a waiting placeholder on to "thumbnail".
  void SetThumbnail(const BitmapPtr& bitmap);
  // Position and size in wall units; the selected cell counts 1.4 times.
  LmRect GetRect() const;

  // Ends what the cell animates, for a cell leaving the view.
  void SnapToRest();

  // Gives up the layout layer (the cell shows none until it gets one back).
  std::unique_ptr<OvLayoutLayer> DetachLayout();
  void TakeLayout(std::unique_ptr<OvLayoutLayer> taken);
  // Replaces the layout layer with a new one for the item.
  void MakeLayout();

  void layout() override;
  // The thumbnail, and the mirrored reflection under the last row.
  void draw(Window* window) override;
  void layoutStateChanged(OvLayoutLayer* layer) override;

  WallLayer* const wall;
  const ContentItemPtr item;
  std::unique_ptr<OvLayoutLayer> layoutLayer;
  // One-based place in the grid, set by the wall's layout.
  int32_t row = 0;
  int32_t column = 0;
  bool lastRow = false;
  BitmapPtr thumbnail;
  int32_t displayState = OvLayoutLayer::kDisplayNone;

 private:
  void DrawThumbnailFace(Window* window);

  bool highlighted = false;
};

}  // namespace lumetra
