/*
 * Carries a picture with the pointer and tells the layers beneath about the drag. BeginDrag takes
 * ownership of picture and payload and shows the pane; update then moves the picture, advances its
 * fade and tracks the target. mouseUp delivers the drop, announces the end and clears up through
 * CancelDrag. A non-null |dragInfo| marks a drag as running.
 */
#include "src/core/toolkit/drag_pane.h"

#include <algorithm>
#include <cfloat>

#include "src/core/app/application_thread.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/cell_frames.h"

namespace lumetra {

void ApplyWindowPixelTransform(Window* window, Matrix4& m) {
  if (!window)
    return;
  const float x0 = window->view_rect.x, y0 = window->view_rect.y;
  // Translates by (x0, y0, -1) along the axes as they are before scaling, because the view's
  // corner is given in units, not pixels.
  for (int j = 0; j < 4; ++j)
    m.at(3, j) += x0 * m.at(0, j) + y0 * m.at(1, j) - m.at(2, j);
  const float s = window->pixels_per_unit;
  // At 2 pixels per unit the axes are halved, so 10 pixels span 5 units.
  if (s != 0 && 1 / s != 1)
    Matrix4::ScaleAxes(m, 1 / s, 1 / s, 1 / s);
}

void DragImageLayer::draw(Window* window) {
  if (!bitmap || bitmap->state() != Bitmap::kLoaded)
    return;
  const float bw = bitmap->width(), bh = bitmap->height();
  if (bw < Bitmap::kMinDrawnSize || bh < Bitmap::kMinDrawnSize)
    return;
  // The smaller ratio keeps the whole bitmap inside: 200 by 100 in bounds of 100 by 100 gives 0.5,
  // so it is drawn 100 by 50, 25 down.
  const float k = std::min(std::min(bounds.width / bw, bounds.height / bh), FLT_MAX);
  const float w = bw * k, h = bh * k;
  const float x = bounds.x + (bounds.width - w) * 0.5f;
  const float y = bounds.y + (bounds.height - h) * 0.5f;
  DrawCellFrame(GetCellShadowImage(), window, x, y, w, h);
  window->DrawImage(Quad::FromRect(x, y, w, h), bitmap.get());
}

DragPane::DragPane() {
  hidden = true;
}

DragPane::~DragPane() = default;

void DragPane::applyTransform(Matrix4& m) {
  ApplyWindowPixelTransform(window, m);
}

namespace {

// Compares addresses and never reads through |layer|, so it can be asked about a layer that no
// longer exists.
bool IsInTree(const Layer* root, const Layer* layer) {
  if (root == layer)
    return true;
  for (const Layer* child : root->children) {
    if (IsInTree(child, layer))
      return true;
  }
  return false;
}

}  // namespace

void DragPane::update(Window* target) {
  if (!dragInfo)
    return;
  if (imageLayer) {
    const PlanePoint at = ConvertFromWindow(target->pointer_x, target->pointer_y);
    // The frame that ends the fade still enters here, since Value clears the duration, so the
    // opacity lands on 0.75.
    if (fade.IsRunning()) {
      imageLayer->opacity = kImageOpacity * fade.Value();
      target->redraw_needed = true;
    }
    if (imageLayer->position_x != at.x || imageLayer->position_y != at.y) {
      imageLayer->position_x = at.x;
      imageLayer->position_y = at.y;
      target->redraw_needed = true;
    }
  }
  TrackDestination(target);
}

void DragPane::TrackDestination(Window* target) {
  DragDestination* found = nullptr;
  Layer* found_layer = nullptr;
  for (Layer* layer = target->hovered_layer; layer; layer = layer->parent) {
    if ((found = dynamic_cast<DragDestination*>(layer))) {
      found_layer = layer;
      break;
    }
  }
  // A target taken out of the tree during the drag (a panel that closed)
  // may be gone: it is forgotten without a call.
  if (destinationLayer && target->root_layer && !IsInTree(target->root_layer, destinationLayer)) {
    destination = nullptr;
    destinationLayer = nullptr;
  }
  if (found != destination) {
    // The new target is stored before either call, and the old one hears of the exit before the
    // new one hears of the entry.
    DragDestination* old = destination;
    destination = found;
    destinationLayer = found_layer;
    if (old)
      old->draggingExited(*dragInfo);
    if (found)
      found->draggingEntered(*dragInfo);
  } else if (found) {
    found->draggingUpdated(*dragInfo);
  }
}

void DragPane::mouseUp(const InputEvent& /*event*/) {
  if (!dragInfo)
    return;
  // The tree may have changed since the last update, so the target is looked up again.
  if (destination && window && window->root_layer &&
      IsInTree(window->root_layer, destinationLayer))
    destination->performDrop(*dragInfo);
  // Comes before CancelDrag, which destroys the DragInfo handed to the listeners.
  dragEvent(*dragInfo, kDragEnded);
  CancelDrag();
}

void DragPane::BeginDrag(std::unique_ptr<DragImageLayer> image, std::unique_ptr<DragInfo> info) {
  DCHECK_ON_APPLICATION_THREAD();
  CancelDrag();
  imageLayer = std::move(image);
  // An empty DragInfo stands in for null, as the pane would otherwise count as idle.
  dragInfo = info ? std::move(info) : std::make_unique<DragInfo>();
  // After an earlier drag the target is already 1 and the fade would not start without this jump
  // to 0.
  fade.SetTarget(0, false, 0);
  fade.SetTarget(1, true, kFadeSeconds);
  if (imageLayer) {
    imageLayer->opacity = 0;
    AddChild(imageLayer.get());
  }
  // Has to follow CancelDrag above, which hides the pane.
  hidden = false;
  dragEvent(*dragInfo, kDragBegan);
}

void DragPane::CancelDrag() {
  DCHECK_ON_APPLICATION_THREAD();
  imageLayer.reset();
  dragInfo.reset();
  // The target is forgotten without a draggingExited call.
  destination = nullptr;
  destinationLayer = nullptr;
  hidden = true;
  if (window)
    window->redraw_needed = true;
}

}  // namespace lumetra
