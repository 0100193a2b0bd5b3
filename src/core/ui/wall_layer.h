#pragma once

// The wall of cells: the default of the content layer's two displays. It
// shows the items of one feed as cells in columns of rows, keeps one cell
// selected and hands the selected cell's layout to the detail view and back.
//
// This first form holds the cells (reused by item across feed updates),
// places them as a flat grid in window pixels, keeps the selection through
// the feed controller, opens the detail view with Enter or Space, and takes
// its part in the view transition; it owns the fade layer of interactive
// mode. The camera, scrolling, loading around the view, ads and drawing
// come with the wall's own issues. The bounds and selection position are
// what the favourites and share panels are placed by.
//
// Threading: the application thread only.

#include <memory>
#include <vector>

#include "src/core/app/lm_rect.h"
#include "src/core/app/signals.h"
#include "src/core/render/matrix4.h"
#include "src/core/ui/content_display_layer.h"
#include "src/core/ui/fade_layer.h"
#include "src/core/ui/focus_behavior.h"
#include "src/core/ui/layer.h"
#include "src/core/ui/wall_cell.h"

namespace lumetra {

class ContentLayer;
class UIController;

class WallLayer : public Layer, public ContentDisplayLayer, public has_slots {
 public:
  // Cell size and gap in window pixels at the first form's fixed scale.
  static constexpr float kCellWidth = 224;
  static constexpr float kCellHeight = 168;
  static constexpr float kCellGap = 32;

  WallLayer(ContentLayer* owner, UIController* controller);
  ~WallLayer() override;

  // ContentDisplayLayer.
  Layer* GetLayer() override { return this; }
  void VisibleAreaChanged() override {}
  void SetFeed(const ContentFeedPtr& feed) override;
  void SelectItem(const ContentItemPtr& item) override;
  OvLayoutLayer* GetSelectedItemLayout() override;
  void PrepareIncomingLayout(OvLayoutLayer* layout) override;
  void SourceLayoutLoaded(OvLayoutLayer* /*layout*/) override {}
  void BeginTransitionOut() override;
  void CancelTransitionOut() override;
  void TakeTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout, LmRect& rect) override;
  void GetTransitionTarget(OvLayoutLayer* layout, LmRect& rect) override;
  void AdoptTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout) override;

  // Layer.
  FocusBehavior* focusBehavior() override { return &containerFocus; }
  void applyTransform(Matrix4& m) override;
  void layout() override;
  bool keyDown(const InputEvent& event) override;

  // A new cell for |item| at the end of the wall.
  WallCell* AddCell(const ContentItemPtr& item);
  // The cell that shows |item| (by identity), or null.
  WallCell* FindCell(const ContentItemPtr& item) const;
  void SelectCell(WallCell* cell);
  void OpenSelected();
  // 2 rows below 800 pixels of window height, else 3, unless
  // "com.orvella.wall.rows" names a number.
  int32_t GetRowCount() const;
  void LayoutCells();
  void ClearCells();
  // A state change of the selected cell's layout.
  void selectedLayoutStateChanged(OvLayoutLayer* layout);

  size_t cell_count() const { return cells.size(); }
  WallCell* cell(size_t index) const { return cells[index].get(); }

  ContentLayer* const owner;
  UIController* const controller;
  ContentFeedPtr feed;
  WallCell* selectedCell = nullptr;
  int32_t rows = 0;
  bool transitionPending = false;
  FadeLayer fadeLayer;
  ContainerFocusBehavior containerFocus;
  LmRect bounds;
  PlanePoint selectionPosition;

 private:
  std::vector<std::unique_ptr<WallCell>> cells;
};

}  // namespace lumetra
