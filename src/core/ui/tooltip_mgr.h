#pragma once

// Decides when a layer's tooltip shows: after the pointer rested on it for
// kHoverDelay seconds with no button held, until the hover moves, a button
// is pressed or the window closes. One per UI controller; the window's frame
// loop calls it through the controller.
//
// A first form: it runs the hover delay and keeps which layer's tooltip is
// up; the label that shows the text (and where it goes) comes with the
// tooltips' own issue.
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
