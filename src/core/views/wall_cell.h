#pragma once

// One cell of the wall, showing one content item through a layout layer in
// a display state: none until the wall asks for its thumbnail, then
// "placeholder" while it loads, "thumbnail" once it is there, "selected"
// once the selection settles. A cell far outside the view goes back to none
// and gives its bitmap back. Around its layout it draws a frame (glow when
// selected, shadow otherwise), the mirrored reflection under the last row,
// loading bars under the selected item, the "not found" badge of a failed
// layout and a dimming veil; it fades in once its layout has a size and
// grows and comes forward while selected. A selected item with interactive
// media takes the mouse and keyboard itself once the interactive mode is on.
//
// Threading: the application thread only.

#include <memory>

#include "src/core/app/lm_rect.h"
#include "src/core/app/signals.h"
#include "src/core/feeds/content_item.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/input_event.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/layer_2d.h"

namespace lumetra {

class InteractiveModeMgr;
class WallLayer;

class WallCell : public Layer2D,
                 public OvLayoutLayer::LayoutListener,
                 public WindowEventListener,
                 public has_slots {
 public:
  static constexpr float kStartOpacity = 0.03f;
  static constexpr float kSelectedScale = 1.4f;
  static constexpr float kSelectedLift = 0.05f;
  static constexpr float kHighlightOpacity = 0.4f;
  // A press dragged further than this many pixels drags the item out.
  static constexpr float kDragStartPixels = 9;

  // Adds itself to |wall| (which may be null for a cell on its own).
  WallCell(WallLayer* wall, ContentItemPtr shown);
  ~WallCell() override;

  // Veils the cell (marked items): on fades in over 0.7 s, off out over
  // 0.3 s.
  void SetHighlight(bool on);
  bool is_highlighted() const { return highlight.to > 0; }

  // The display state the cell asks its layout for (OvLayoutLayer's
  // numbering, 0 to 4).
  void SetDisplayState(int state);
  // Swaps the thumbnail; a null one sends the layout back to the
  // placeholder, a bitmap moves a waiting placeholder on to "thumbnail".
  void SetThumbnail(const BitmapPtr& bitmap);
  // Position and size in wall units; the selected cell counts 1.4 times.
  LmRect GetRect() const;
  // Ends every animation: the layout's, the fade-in and the selection.
  void SnapToRest();
  // Scale and lift for the current selection amount.
  void ApplySelectionScale();

  // Gives up the layout layer (the cell shows none until it gets one back).
  std::unique_ptr<OvLayoutLayer> DetachLayout();
  void AdoptLayout(std::unique_ptr<OvLayoutLayer> taken);
  // Replaces the layout layer with a new one for the item.
  void MakeLayout();

  // Layer.
  FocusBehavior* focusBehavior() override;
  void update(Window* window) override;
  void layout() override;
  void draw(Window* window) override;
  void postDraw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;
  bool keyDown(const InputEvent& event) override;
  bool keyUp(const InputEvent& event) override;
  void detachedFromWindow(Window* new_window) override;

  // OvLayoutLayer::LayoutListener.
  void layoutStateChanged(OvLayoutLayer* layer) override;
  void mediaProgressChanged(OvLayoutLayer* layer) override { layoutProgressChanged(layer); }
  // The loading bars follow the layout's media progress; a selected item
  // whose media is complete may turn interactive.
  void layoutProgressChanged(OvLayoutLayer* layer);

  // WindowEventListener: presses anywhere inside the cell's subtree reach
  // the cell while it is registered for the interactive mode.
  void handleEvent(const InputEvent& event) override;

  void OnSelectedAndProgressComplete();
  void OnDeselected();
  void interactiveModeChanged(bool on);

  WallLayer* const wall;
  const ContentItemPtr item;
  std::unique_ptr<OvLayoutLayer> layoutLayer;
  // One-based place in the grid, set by the wall's layout.
  int32_t row = 0;
  int32_t column = 0;
  bool lastRow = false;
  BitmapPtr thumbnail;
  int32_t displayState = OvLayoutLayer::kDisplayNone;
  // 0 to 1, eased toward 1 while the cell is selected.
  float selectionAmount = 0;
  bool awaitingFirstLayout = true;
  float inverseScale = 1;
  // The layout document's frame: none, automatic, glow or shadow.
  int32_t frameStyle = orvella_layout::kWindowFrameAuto;
  bool interactive = false;
  ControlFocusBehavior controlFocusBehavior{this};
  AnimatedFloat indeterminateBar;
  double indeterminateSweepStart = 0;
  AnimatedFloat determinateBar;
  bool interactiveRegistered = false;
  // Opacity of the black veil over the cell.
  AnimatedFloat highlight;

 private:
  void DrawThumbnailFace(Window* window);
  bool IsSelected() const;
  // The interactive-mode manager of the wall's controller, or null.
  InteractiveModeMgr* ModeManager() const;
  bool ModeActive() const;
  bool LayoutIsInteractive() const { return layoutLayer && layoutLayer->interactive_mode; }
  void DrawFrame(Window* window, float x, float y, float w, float h);
  void DrawReflection(Window* window, float x, float w, float h);
  void DrawProgress(Window* window, float w, float h);
};

}  // namespace lumetra
