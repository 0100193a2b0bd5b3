#pragma once

// Decides when a layer's tooltip shows: after the pointer rested on it for
// kHoverDelay seconds with no button held, until the hover moves, a button
// is pressed or the window closes. One per UI controller; the window's frame
// loop calls it through the controller.
//
// It places the label (Tooltip, the heads-up layer's last child) at the
// pointer, below or above the layer, inside the window's margin.
//
// Threading: the application thread only.

#include "src/core/app/signals.h"

namespace lumetra {

class Layer;
class UIController;
class Window;

class TooltipMgr : public has_slots {
 public:
  static constexpr double kHoverDelay = 0.7;
  // Window pixels kept free inside the window's bounds, and between the
  // layer and the label.
  static constexpr float kMargin = 11;
  static constexpr float kGap = 2;

  explicit TooltipMgr(UIController* controller);
  ~TooltipMgr() override;
  TooltipMgr(const TooltipMgr&) = delete;
  TooltipMgr& operator=(const TooltipMgr&) = delete;

  void uiOpenedOrClosed(UIController* controller);
  void CheckHoverDelay(Layer* layer, Window* window);
  void HoverChanged(double time, Layer* old_layer, Layer* new_layer);
  void HideTooltip(Layer* layer);
  void ShowTooltip(Layer* layer, bool animate);
  bool IsShowingTooltipOf(Layer* layer) const { return shown && layer && layer == currentLayer; }

  UIController* const controller;
  bool shown = false;
  Layer* currentLayer = nullptr;
};

}  // namespace lumetra
