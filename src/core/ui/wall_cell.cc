/*
 * Keeps a cell's layout layer, display state and thumbnail in step and draws the thumbnail, with a
 * reflection for the last row. The wall sets states and thumbnails; the cell passes them to its
 * layout layer and takes its own size back from it. The layer can be detached and returned, so the
 * methods here allow for having none.
 */
#include "src/core/ui/wall_cell.h"

#include <algorithm>
#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/window.h"
#include "src/core/ui/wall_layer.h"

namespace lumetra {

namespace {

constexpr float kSelectedScale = 1.4f;
constexpr float kTiny = 1.0f / (1 << 23);
constexpr float kReflectionGap = 20;
constexpr float kReflectionTop = 0.3f;

}  // namespace

WallCell::WallCell(WallLayer* owner, ContentItemPtr shown) : wall(owner), item(std::move(shown)) {
  anchor_x = anchor_y = 0.5f;
  // Shown by the wall's culling once it is in view.
  hidden = true;
  // Set before MakeLayout, which requests the layout at this size.
  bounds = LmRect{0, 0, WallLayer::kDefaultCellWidth, WallLayer::kDefaultCellHeight};
  if (wall) {
    wall->AddChild(this);
    MakeLayout();
  }
}

WallCell::~WallCell() = default;

void WallCell::MakeLayout() {
  // The old layer leaves its parent before the assignment below destroys it.
  if (layoutLayer)
    layoutLayer->RemoveFromParent();
  layoutLayer = std::make_unique<OvLayoutLayer>(wall ? wall->controller : nullptr);
  layoutLayer->listener = this;
  layoutLayer->requested_width = bounds.width;
  layoutLayer->requested_height = bounds.height;
  layoutLayer->SetPropertyGroup(item);
  layoutLayer->SetDisplayState(displayState);
  layoutLayer->ActivateMedia();
  AddChild(layoutLayer.get());
}

void WallCell::SetDisplayState(int state) {
  DCHECK_ON_APPLICATION_THREAD();
  if (state == displayState)
    return;
  // Stored even with no layout layer, because MakeLayout applies it to the next one it builds.
  displayState = state;
  if (!layoutLayer)
    return;
  layoutLayer->SetDisplayState(state);
  // The geometry for the new state is held back while a wall transition is pending.
  if (wall && !wall->transitionPending)
    wall->ApplyDisplayStateGeometry(layoutLayer.get(), state);
}

void WallCell::SetThumbnail(const BitmapPtr& bitmap) {
  thumbnail = bitmap;
  if (!layoutLayer)
    return;
  if (!bitmap) {
    SetDisplayState(OvLayoutLayer::kDisplayPlaceholder);
  } else if (layoutLayer->display_state == OvLayoutLayer::kDisplayPlaceholder &&
             layoutLayer->committed_display_state == OvLayoutLayer::kDisplayPlaceholder) {
    // Needs both state fields at placeholder, so a late bitmap does not pull a selected cell back
    // to the thumbnail state.
    SetDisplayState(OvLayoutLayer::kDisplayThumbnail);
  }
}

LmRect WallCell::GetRect() const {
  float w = bounds.width, h = bounds.height;
  if (layoutLayer)
    layoutLayer->getSize(&w, &h);
  if (wall && wall->selectedCell == this) {
    w *= kSelectedScale;
    h *= kSelectedScale;
  }
  // The position is the centre. A selected 100 by 80 cell at (200, 150) grows to 140 by 112, with
  // its top left at (130, 94).
  return LmRect{position_x - w * 0.5f, position_y - h * 0.5f, w, h};
}

void WallCell::SnapToRest() {
  if (layoutLayer)
    layoutLayer->FinishAnimations();
  opacity = 1;
}

std::unique_ptr<OvLayoutLayer> WallCell::DetachLayout() {
  if (layoutLayer) {
    // Stops state changes from reaching this cell while another owner holds the layer.
    layoutLayer->listener = nullptr;
    layoutLayer->RemoveFromParent();
  }
  // The move leaves the member null, which the other methods test for.
  return std::move(layoutLayer);
}

void WallCell::TakeLayout(std::unique_ptr<OvLayoutLayer> taken) {
  if (layoutLayer && layoutLayer != taken)
    layoutLayer->RemoveFromParent();
  layoutLayer = std::move(taken);
  if (!layoutLayer)
    return;
  // The layer may have been moved while it was away, so it goes back to the cell's origin.
  layoutLayer->position_x = 0;
  layoutLayer->position_y = 0;
  layoutLayer->listener = this;
  AddChild(layoutLayer.get());
}

void WallCell::layout() {
  if (!layoutLayer)
    return;
  float w = 0, h = 0;
  layoutLayer->getSize(&w, &h);
  // The layout decides the size here, and the thumbnail is then fitted into these bounds.
  SetBounds(LmRect{0, 0, w, h});
}

void WallCell::draw(Window* window) {
  const float x = bounds.x, w = bounds.width, h = bounds.height;
  if (w < kTiny || h < kTiny || !wall || !thumbnail)
    return;
  DrawThumbnailFace(window);
  if (!lastRow)
    return;
  window->SetAlpha(1);
  // The mirror starts below the wall's bottom edge and grows as the camera
  // moves away.
  const float top = (wall->contentHeight - position_y) * 2 + kReflectionGap;
  // With contentHeight 300 and position_y 250, top is 120. A height of 100 at distance 5 then
  // gives a mirror 110 tall, ending at 230.
  const float bottom = top + (0.5f + 0.12f * wall->distance) * h;
  const Quad quad{{x, bottom, 0, x + w, bottom, 0, x + w, top, 0, x, top, 0}};
  TextureQuad tex = BitmapImage(thumbnail).quad;
  // Upside down: corners 1 and 4, 2 and 3 exchanged.
  std::swap(tex.uv[0], tex.uv[6]);
  std::swap(tex.uv[1], tex.uv[7]);
  std::swap(tex.uv[2], tex.uv[4]);
  std::swap(tex.uv[3], tex.uv[5]);
  const Color clear{0, 0, 0, 0};
  const Color lit{kReflectionTop, kReflectionTop, kReflectionTop, kReflectionTop};
  // The quad lists its bottom corners first, so the mirror starts at 0.3 along its top edge and
  // fades to nothing at the bottom.
  const Color colors[4] = {clear, clear, lit, lit};
  window->DrawImageQuadColored(quad, thumbnail.get(), tex, colors);
}

void WallCell::DrawThumbnailFace(Window* window) {
  // The layout engine's image element does not draw yet, so the cell shows
  // its thumbnail itself, fitted into its bounds.
  const float tw = thumbnail->width(), th = thumbnail->height();
  if (tw < Bitmap::kMinDrawnSize || th < Bitmap::kMinDrawnSize)
    return;
  // The smaller ratio keeps the whole image visible: 200 by 100 in a 100 by 100 cell gives 0.5, so
  // it is drawn 100 by 50 with 25 left above and below. Small thumbnails are enlarged the same
  // way.
  const float k = std::min(bounds.width / tw, bounds.height / th);
  const float w = tw * k, h = th * k;
  window->SetAlpha(1);
  window->DrawImage(Quad::FromRect(bounds.x + (bounds.width - w) * 0.5f,
                                   bounds.y + (bounds.height - h) * 0.5f, w, h),
                    thumbnail.get());
}

void WallCell::layoutStateChanged(OvLayoutLayer* layer) {
  // Only the selected cell passes its layout's changes on to the wall.
  if (wall && wall->selectedCell == this)
    wall->selectedLayoutStateChanged(layer);
}

}  // namespace lumetra
