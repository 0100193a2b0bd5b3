/*
 * Shows one media cell inside a layout element and fades from the old cell to the new when SetCell
 * swaps them. The old one stays as outgoing until update finds the transition over or
 * FinishAnimations cuts it short. ShowFailure sets a flag that makes postDraw paint an icon over
 * the element, and the next change of cell clears it.
 */
#include "src/core/layout/ov_layout_media_cell.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "src/core/app/utf.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/uiparts/ui_parts.h"

namespace lumetra {

namespace {

constexpr char kNotFoundIconPart[] = "icon.notfound";

void DropCell(MediaCellPtr& cell) {
  if (cell)
    cell->RemoveFromParent();
  cell.reset();
}

}  // namespace

OvLayoutMediaCell::~OvLayoutMediaCell() {
  DropCell(outgoing);
  DropCell(cell);
}

std::string OvLayoutMediaCell::GetDebugName() {
  return "OvLayoutMediaCell: " + (cell ? WideToUtf8String(cell->GetUrl()) : std::string("(no cell)"));
}

void OvLayoutMediaCell::SetCell(const MediaCellPtr& next) {
  if (next == cell)
    return;
  // A swap during a fade drops the oldest cell at once, so there are never more than two.
  DropCell(outgoing);
  if (cell && !cross_fade)
    cell->opacity = 1;
  outgoing = std::move(cell);
  cell = next;
  if (cell)
    AddChild(cell.get());
  MarkRedraw();
  switch_time = outgoing ? GetFrameClock() : 0;
  // The fade starts from the opacity reached so far, so an interrupted cross-fade doesn't jump.
  outgoing_opacity = outgoing ? outgoing->opacity : 1;
  if (cell && owner && owner->media_activated)
    cell->Activate();
  failed = false;
  SetNeedsLayout();
}

void OvLayoutMediaCell::ShowFailure() {
  if (cell && cell->GetMediaType() != MediaCell::kMediaImage)
    SetCell(nullptr);
  // Set after SetCell, which clears it. A picture already shown stays under the icon.
  failed = true;
  MarkRedraw();
}

void OvLayoutMediaCell::FinishAnimations() {
  OvLayoutElement::FinishAnimations();
  DropCell(outgoing);
  switch_time = 0;
  if (cell)
    cell->opacity = 1;
}

void OvLayoutMediaCell::getSize(float* width, float* height) {
  *width = 0;
  *height = 0;
  if (cell)
    cell->GetNativeSize(width, height);
}

void OvLayoutMediaCell::update(Window* shown) {
  OvLayoutElement::update(shown);
  if (!outgoing)
    return;
  const float duration = TransitionDuration();
  // A duration of zero ends the transition on the first update.
  const double t = duration > 0 ? (GetFrameClock() - switch_time) / duration : 1;
  if (t >= 1) {
    DropCell(outgoing);
    if (cell)
      cell->opacity = 1;
  } else {
    // Eases in and out: a quarter of the way through, the new cell is at about 0.15. Without
    // cross_fade the old one keeps its opacity.
    const float e = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * std::max(t, 0.0)));
    if (cell)
      cell->opacity = e;
    if (cross_fade)
      outgoing->opacity = outgoing_opacity * (1 - e);
  }
  if (shown)
    shown->redraw_needed = true;
}

void OvLayoutMediaCell::layout() {
  for (MediaCell* shown : {cell.get(), outgoing.get()}) {
    if (shown)
      shown->SetFrame(bounds.x, bounds.y, bounds.width, bounds.height);
  }
}

void OvLayoutMediaCell::postDraw(Window* target) {
  if (!failed || !target)
    return;
  const BitmapImage icon = UIParts::Instance().GetPart(kNotFoundIconPart);
  if (!icon.bitmap || icon.width <= 0 || icon.height <= 0)
    return;
  // Within half the element, never enlarged.
  const float fit = std::min({1.0f, bounds.width / 2 / icon.width, bounds.height / 2 / icon.height});
  // An 80 by 80 icon in a 100 by 60 element gets the factor 0.375 and is drawn 30 by 30.
  const float w = icon.width * fit, h = icon.height * fit;
  const float x = bounds.x + (bounds.width - w) / 2, y = bounds.y + (bounds.height - h) / 2;
  target->SetAlpha(0.5f);
  target->DrawImageQuad(Quad::FromRect(x, y, w, h), icon.bitmap.get(), icon.quad);
  target->SetAlpha(1);
}

}  // namespace lumetra
