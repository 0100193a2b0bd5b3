/*
 * Runs the tooltip delay from a start time kept on the hovered layer itself. HoverChanged stamps
 * that time, CheckHoverDelay compares it with the window's last tick, and showing or hiding sets
 * it back to zero, which means no wait is pending.
 */
#include "src/core/ui/tooltip_mgr.h"

#include "src/core/app/application_thread.h"
#include "src/core/render/window.h"
#include "src/core/ui/layer.h"
#include "src/core/ui/layer_2d.h"
#include "src/core/ui/ui_controller.h"

namespace lumetra {

TooltipMgr::TooltipMgr(UIController* owner) : controller(owner) {
  controller->openedOrClosed.connect(this, &TooltipMgr::uiOpenedOrClosed);
}

TooltipMgr::~TooltipMgr() = default;

void TooltipMgr::uiOpenedOrClosed(UIController* /*ui*/) {
  if (controller->IsOpen())
    return;
  shown = false;
  currentLayer = nullptr;
}

void TooltipMgr::CheckHoverDelay(Layer* layer, Window* window) {
  if (!layer || !window || window->hovered_layer != layer || window->captured_layer ||
      layer->hover_start_time == 0)
    return;
  // A hover stamped at 10.0 still waits at a tick of 10.5 and shows at 10.8.
  if (window->last_tick_time - layer->hover_start_time >= kHoverDelay)
    ShowTooltip(layer, true);
}

void TooltipMgr::HoverChanged(double time, Layer* old_layer, Layer* new_layer) {
  // While a tooltip is up, moving straight to another layer with text skips the delay.
  if (shown && old_layer && new_layer && !old_layer->tooltip.empty() &&
      !new_layer->tooltip.empty()) {
    ShowTooltip(new_layer, false);
    return;
  }
  if (old_layer)
    HideTooltip(old_layer);
  if (new_layer)
    new_layer->hover_start_time = time;
}

void TooltipMgr::HideTooltip(Layer* layer) {
  if (shown) {
    if (Window* window = controller->GetWindow())
      window->redraw_needed = true;
  }
  if (layer)
    layer->hover_start_time = 0;
  currentLayer = nullptr;
  shown = false;
}

void TooltipMgr::ShowTooltip(Layer* layer, bool /*animate*/) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!controller->IsOpen() || !dynamic_cast<Layer2D*>(layer))
    return;
  // Without this, CheckHoverDelay would show the same tooltip again on later ticks.
  layer->hover_start_time = 0;
  shown = true;
  currentLayer = layer;
}

}  // namespace lumetra
