#pragma once

// The row of small item thumbnails in the lower bar of the detail view: the
// loaded items of the current feed in feed order (ads left out), with a
// page-back button at the left end and a page-forward one at the right.
// The selected item's thumbnail glows; a click selects an item, the wheel
// steps the selection, and dragging the selected thumbnail drags the item
// out. The strip also paces the feed: it asks for 15 items beyond each end
// of the visible slots and gives back the pictures of cells more than 15
// slots outside them, so a long feed keeps only a few dozen loaded.
//
// Slots are numbered from the feed's loaded-range start, so scroll offsets
// are absolute: the strip's content starts at pitch * first index.
//
// Threading: the application thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "src/core/feeds/content_feed.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/button.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/views/thumbstrip_cell.h"

namespace lumetra {

class UIController;

class ThumbstripLayer : public Layer2D {
 public:
  static constexpr float kStripLeft = 50;
  static constexpr float kStripTop = 10;
  static constexpr float kStripHeight = 80;
  static constexpr float kCellHeight = 80;
  static constexpr float kCellAspect = 1.3333334f;
  // The least gap between two slots when the slots per page are counted.
  static constexpr float kMinSpacing = 14;
  static constexpr float kPageButtonInset = 41;
  static constexpr float kScrollSeconds = 0.5f;
  // Items asked for, and pictures kept, beyond each end of the view.
  static constexpr int32_t kMargin = 15;
  static constexpr float kDragStartPixels = 9;
  // Wheel delta per selection step (one notch).
  static constexpr float kWheelStep = 5;

  explicit ThumbstripLayer(UIController* controller);
  ~ThumbstripLayer() override;

  // Layer.
  void update(Window* window) override;
  void layout() override;
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  bool scrollWheel(const InputEvent& event) override;

  void SetFeed(const ContentFeedPtr& feed);
  void SelectItem(const ContentItemPtr& item);
  void PageBack();
  void PageForward();
  void ScrollTo(float x, bool animate);
  void SelectCell(ThumbstripCell* cell);
  void PositionCells();
  // The visible cell drawn under (x, y), in the layer's coordinates.
  ThumbstripCell* CellAt(float x, float y);

  float pitch() const { return cell_width + spacing; }
  ThumbstripCell* FindCell(const ContentItemPtr& item) const;

  UIController* const controller;
  ThumbstripCell* selectedCell = nullptr;
  std::vector<std::unique_ptr<ThumbstripCell>> cells;
  int32_t first_index = 0;
  int32_t first_visible = 0;
  int32_t end_visible = 0;
  float strip_left = 0;
  float strip_top = 0;
  float visible_width = 0;
  float strip_height = 0;
  AnimatedFloat scroll;
  float content_width = 0;
  float cell_width = 0;
  float cell_height = 0;
  float spacing = 0;
  float wheel_dx = 0;
  float wheel_dy = 0;
  Button pageBackButton;
  Button pageForwardButton;

 private:
  void UpdatePageButtons(float x);
  bool IsShown() const;
};

}  // namespace lumetra
