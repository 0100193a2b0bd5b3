#pragma once

// The grid of items attached to a message: one thumbnail cell per item,
// laid out in rows of equal gaps. Cells load their thumbnails themselves,
// fade them in, show a remove button while the pointer is over them and
// can be dragged out again (the attachment then leaves the grid at once).
// A cell whose thumbnail cannot be loaded leaves the grid.
//
// MiniImageCell is the thumbnail cell underneath: an image loader, a
// placeholder until the picture arrives, and the fade.
//
// Threading: the application thread only. Removals a cell asks for from
// its own button are posted, so the cell is not deleted inside its click.

#include <memory>
#include <string>
#include <vector>

#include "src/core/app/signals.h"
#include "src/core/feeds/content_item.h"
#include "src/core/render/image_loader.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/animated_rect.h"
#include "src/core/toolkit/button.h"
#include "src/core/toolkit/layer_2d.h"

namespace lumetra {

class ContentGridView;

class MiniImageCell : public Layer2D, public has_slots {
 public:
  static constexpr float kFadeSeconds = 0.2f;
  // Below this the placeholder or the picture is not drawn.
  static constexpr float kFaintest = 0.004f;

  MiniImageCell();
  ~MiniImageCell() override;

  void update(Window* window) override;
  void draw(Window* window) override;

  // The loader's end: a loaded picture shows (at once before the first
  // draw, else fading in).
  virtual void imageLoaderChanged(ImageLoaderBase* loader);
  virtual void drawFrame(Window* window, float x, float y, float width, float height);

  void LoadImage(const std::vector<std::u16string>& candidates);
  // The picture fitted into the bounds, centred; kept while the bounds
  // stay as they were.
  LmRect GetImageRect();

  ImageLoader loader;
  bool draw_placeholder = true;
  bool drawn_once = false;
  AnimatedFloat fade;

 private:
  LmRect image_rect_;
  // The bounds |image_rect_| was fitted into.
  LmRect image_rect_bounds_;
  bool image_rect_known_ = false;
};

class ContentGridCell : public MiniImageCell {
 public:
  static constexpr float kDragStartPixels = 9;

  ContentGridCell(ContentGridView* grid, ContentItemPtr item);
  ~ContentGridCell() override;

  void update(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  void imageLoaderChanged(ImageLoaderBase* loader) override;
  void drawFrame(Window* window, float x, float y, float width, float height) override;
  // A failed load takes the cell out of its grid.
  virtual void loadingEnded();

  void SetTargetFrame(float x, float y, float width, float height);
  void RemoveClicked();

  ContentGridView* const grid;
  const ContentItemPtr item;
  AnimatedRect target_frame;
  std::unique_ptr<Button> remove_button;

 private:
  void PlaceRemoveButton();
};

class ContentGridView : public Layer2D {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void contentChanged(ContentGridView* grid) = 0;
    virtual void itemClicked(ContentGridView* grid, const ContentItemPtr& item) = 0;
  };

  static constexpr float kGap = 10;
  static constexpr float kDragImageSize = 120;

  ContentGridView();
  ~ContentGridView() override;

  void getSize(float* width, float* height) override;
  void layout() override;

  // An item without a usable thumbnail is not added.
  void AddItem(const ContentItemPtr& item);
  ContentItemList GetItems() const;
  void RemoveCell(ContentGridCell* cell, bool defer);
  void CellPressed(ContentGridCell* cell);
  // Picks the cell's item up into a drag; a removable cell leaves the grid.
  void StartDrag(ContentGridCell* cell);
  void SetCellSize(float width, float height) {
    cell_width = width;
    cell_height = height;
    SetNeedsLayout();
  }
  size_t cell_count() const { return cells.size(); }
  ContentGridCell* cell(size_t index) const { return cells[index].get(); }

  bool cells_removable = true;
  Listener* listener = nullptr;
  float cell_width = 80;
  float cell_height = 60;
  bool wrap = true;

 private:
  void RequestRedraw();

  std::vector<std::unique_ptr<ContentGridCell>> cells;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumetra
