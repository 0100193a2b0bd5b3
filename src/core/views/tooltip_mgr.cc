/*
 * Shows, moves and hides the one label that the heads-up layer owns. The hover clock is kept on
 * the layers: HoverChanged stamps hover_start_time, CheckHoverDelay measures it against the
 * window's last tick, and showing or hiding sets it back to zero, which means no hover is being
 * timed. The shown flag and currentLayer are set and cleared together. Closing the window also
 * hides the label, through the controller's openedOrClosed signal.
 */
#include "src/core/views/tooltip_mgr.h"

#include <cmath>

#include "src/core/app/application_thread.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/layer.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/toolkit/tooltip.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

Tooltip* LabelOf(UIController* controller) {
  HudLayer* hud = controller->GetHudLayer();
  return hud ? &hud->tooltip : nullptr;
}

}  // namespace

TooltipMgr::TooltipMgr(UIController* owner) : controller(owner) {
  controller->openedOrClosed.connect(this, &TooltipMgr::uiOpenedOrClosed);
}

TooltipMgr::~TooltipMgr() = default;

void TooltipMgr::uiOpenedOrClosed(UIController* /*ui*/) {
  Window* window = controller->GetWindow();
  if (window && window->IsShown())
    return;
  // A window opened again starts without a tooltip.
  HideTooltip(nullptr);
}

void TooltipMgr::CheckHoverDelay(Layer* layer, Window* window) {
  if (!layer || !window || window->hovered_layer != layer || window->captured_layer ||
      layer->hover_start_time == 0)
    return;
  if (window->last_tick_time - layer->hover_start_time >= kHoverDelay)
    ShowTooltip(layer, true);
}

void TooltipMgr::HoverChanged(double time, Layer* old_layer, Layer* new_layer) {
  if (shown && old_layer && new_layer && !old_layer->tooltip.empty() &&
      !new_layer->tooltip.empty()) {
    // With a label already up, moving to another layer that has text swaps it at once, without the
    // delay or the fade.
    ShowTooltip(new_layer, false);
    return;
  }
  if (old_layer)
    HideTooltip(old_layer);
  if (new_layer)
    new_layer->hover_start_time = time;
}

void TooltipMgr::HideTooltip(Layer* layer) {
  Tooltip* label = LabelOf(controller);
  if (label && !label->hidden) {
    label->hidden = true;
    // A fade-in stops where it is.
    label->fade.duration = 0;
    if (Window* window = controller->GetWindow())
      window->redraw_needed = true;
  }
  if (layer)
    layer->hover_start_time = 0;
  currentLayer = nullptr;
  shown = false;
}

void TooltipMgr::ShowTooltip(Layer* layer, bool animate) {
  DCHECK_ON_APPLICATION_THREAD();
  Window* window = controller->GetWindow();
  auto* target = dynamic_cast<Layer2D*>(layer);
  HudLayer* hud = controller->GetHudLayer();
  if (!window || !window->IsShown() || !target || !hud)
    return;
  Tooltip& label = hud->tooltip;
  label.SetText(layer->tooltip);
  label.layout();
  const float tw = label.bounds.width, th = label.bounds.height;

  // Window pixels, y downward from the window's top.
  const float s = window->pixels_per_unit, a = window->aspect;
  const LmRect& b = window->bounds;
  const PlanePoint top_left = target->ConvertToWindow(target->bounds.x, target->bounds.y);
  // Pointer coordinates start at -aspect on the left, so adding the aspect and scaling gives
  // pixels; the ConvertFromWindow call below undoes the same shift.
  const float px = (window->pointer_x + a) * s;
  const float ly = (top_left.y + 1) * s;
  const float lh = target->bounds.height;
  const float right = b.x + b.width - kMargin;
  const float top = b.y + kMargin;
  const float bottom = b.y + b.height - kMargin;

  float x = px;
  if (px + tw + kGap > right)
    x = right - tw - kGap;
  float y;
  // The upper half prefers the space below the layer, the lower half the space above. With bottom
  // 589, a layer top at 100 and height 30, a label 20 high lands at 132; a layer top at 500 puts
  // it at 478.
  if (bottom / 2 > ly)
    y = bottom > ly + lh + th + kGap ? ly + lh + kGap : ly - th - kGap;
  else
    y = ly - th - kGap > top ? ly - th - kGap : ly + lh + kGap;

  const PlanePoint at = hud->ConvertFromWindow(x / s - a, y / s - 1);
  label.position_x = std::floor(at.x + 0.5f);
  label.position_y = std::floor(at.y + 0.5f);
  label.Show(animate);
  layer->hover_start_time = 0;
  shown = true;
  currentLayer = layer;
}

}  // namespace lumetra
