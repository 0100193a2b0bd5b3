// The wall's camera, input and drawing: the scroll, distance, offset and
// tilt easing toward their targets each frame, culling and the draw order
// of raised cells, whether the wall has settled for a picture, hover and pointer shapes, keys, the wheel and drags, and
// with effects "all" the lit floor and the motion blur.

#include "src/core/views/wall_layer.h"

#include <algorithm>
#include <cmath>

#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/render/approach_value.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/drag_pane.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/interactive_mode_mgr.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr uint16_t kKeySpace = 32;
constexpr float kTiny = 1.0f / (1 << 23);

// Control and an arrow key zoom as one wheel notch does.
constexpr float kZoomKeyStep = 5;

// Camera easing per second of frame time.
constexpr float kDistanceRate = 2;
constexpr float kScrollYRate = 2.5f;
constexpr float kScrollXRate = 1.5f;

// 0.05 degree of tilt per wall unit the scroll lags behind its target.
constexpr float kTiltPerLagUnit = 0.0008726647f;
constexpr float kRadiansPerDegree = 0.017453292519943295f;

// The tilt under which a paused transition layout may run again.
constexpr float kResumeTilt = 0.05f;

// Widening of the culled view, per unit of laid-out width.
constexpr float kCullMarginPerSpan = 5e-6f;
constexpr float kRaisedZ = 0.001f;
constexpr float kFadeBelowSelected = 0.002f;
constexpr float kMotionThreshold = 0.001f;
constexpr float kZoomBase = 1.05f;
constexpr float kWheelScrollUnits = 20;
constexpr float kWheelKeepsSelection = 15;
constexpr float kDragUnitsPerPixel = 5.5f;
constexpr float kClickSlopPixels = 4;

// The lit floor's rectangle around the camera centre, in wall units.
constexpr float kBackgroundHalfWidth = 20000;
constexpr float kBackgroundHalfHeight = 3500;
constexpr float kDragBlendRate = 0.25f;
constexpr float kMaxWallSpeed = 8;
constexpr float kBlurSpeed = 0.05f;
constexpr int32_t kEffectsAll = 3;
constexpr int32_t kTrackShow = UserActivityLog_ItemEvent_ItemEventType_kItemShowThumbnail;
constexpr int32_t kTrackHide = UserActivityLog_ItemEvent_ItemEventType_kItemHideThumbnail;
constexpr int32_t kTrackMouseIn = UserActivityLog_ItemEvent_ItemEventType_kItemMouseIn;
constexpr int32_t kTrackMouseOut = UserActivityLog_ItemEvent_ItemEventType_kItemMouseOut;

}  // namespace

void WallLayer::applyTransform(Matrix4& m) {
  Matrix4::MakeRotation(m, tilt, 0, 1, 0);
  if (pixelsPerUnit != 1 && pixelsPerUnit != 0)
    Matrix4::ScaleAxes(m, 1 / pixelsPerUnit, 1 / pixelsPerUnit, 1);
  const float dx = offsetX - scrollX, dy = -scrollY, dz = -distance;
  for (int j = 0; j < 4; ++j)
    m.at(3, j) += m.at(0, j) * dx + m.at(1, j) * dy + m.at(2, j) * dz;
}

void WallLayer::update(Window* target) {
  if (!target)
    return;
  // The heads-up layer places its bars after the wall's first layout; the
  // base distance follows the room they leave.
  if (thumbnailScale != 0 && GetContentArea(false).height != layoutAreaHeight)
    SetNeedsLayout();
  const float dt = target->frame_delta;
  const float kd = std::min(kDistanceRate * dt, 1.0f);
  const float ky = std::min(kScrollYRate * dt, 1.0f);
  const float kx = std::min(kScrollXRate * dt, 1.0f);
  // The distance eases in logarithmic space, so zooming feels the same
  // near and far.
  if (distance > 0 && targetDistance > 0 && distance != targetDistance) {
    float logDistance = std::log(distance);
    const float logTarget = std::log(targetDistance);
    ApproachValue(logDistance, logTarget, kd);
    distance = logDistance == logTarget ? targetDistance : std::exp(logDistance);
  }
  ApproachValue(scrollX, targetScrollX, kx);
  ApproachValue(scrollY, targetScrollY, ky);
  ApproachValue(offsetX, targetOffsetX, kx);
  const float lag = targetScrollX - scrollX;
  const float limit = std::fabs(maxTilt) * kRadiansPerDegree;
  ApproachValue(tilt, std::clamp(lag * kTiltPerLagUnit, -limit, limit), kx);
  if (transitionPending && std::fabs(tilt) < kResumeTilt) {
    if (OvLayoutLayer* layout = GetSelectedItemLayout())
      layout->SetPaused(false);
  }
  CullCells(target);
  UpdateVisibleRange();
  const float motion = std::fabs(targetScrollY - scrollY) + std::fabs(offsetX - targetOffsetX) +
                       std::fabs(distance - targetDistance) + 2 * std::fabs(tilt) +
                       std::fabs(lag);
  const bool moving = motion > kMotionThreshold;
  if (moving)
    target->redraw_needed = true;
  if (selectedCell && !fadeLayer.hidden) {
    fadeLayer.position_z = selectedCell->position_z - kFadeBelowSelected;
    raised.push_back(&fadeLayer);
  }
  // Raised layers go to the end of the child list, the highest last.
  std::stable_sort(raised.begin(), raised.end(), [](Layer* a, Layer* b) {
    return static_cast<Layer2D*>(a)->position_z < static_cast<Layer2D*>(b)->position_z;
  });
  for (Layer* layer : raised)
    layer->BringToFront();
  if (target->pointer_motion_x != 0 || target->pointer_motion_y != 0 || moving) {
    const HoverResult hover = FindHoveredCell();
    if (hover.cell != hoveredCell) {
      if (hoveredCell)
        CellExited(hoveredCell);
      hoveredCell = hover.cell;
      if (hover.cell) {
        UpdateCursor(hover);
        CellEntered(hover.cell);
      }
    }
    if (!hover.cell && !hover.overBackground)
      UpdateCursor(hover);
  }
}

WallLayer::PlaneSpan WallLayer::CullSpan(Window* target) {
  const float margin = cellsSpan * kCullMarginPerSpan;
  return PlaneSpan{ConvertFromWindow(-target->aspect - margin, 0).x,
                   ConvertFromWindow(target->aspect + margin, 0).x};
}

bool WallLayer::IsCulled(const WallCell* cell, PlaneSpan view) {
  const LmRect r = cell->GetRect();
  return r.x + r.width < view.left || r.x > view.right;
}

void WallLayer::CullCells(Window* target) {
  const PlaneSpan view = CullSpan(target);
  cellsSpan = 0;
  raised.clear();
  // Cells have no place before the first layout; they come into view with it.
  if (thumbnailScale == 0)
    return;
  StatsLog* log = Log();
  float lowest = 0, highest = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    WallCell* cell = cells[i].get();
    if (cell->bounds.width < kTiny || cell->bounds.height < kTiny)
      continue;
    const LmRect r = cell->GetRect();
    lowest = std::min(lowest, r.x);
    highest = std::max(highest, r.x + r.width);
    const bool off = IsCulled(cell, view);
    // A cell whose layout is still animating would finish that in view;
    // the layout layer commits its states at once, so none is.
    if (off != cell->hidden) {
      cell->hidden = off;
      if (!off) {
        if (log) {
          log->LogItemPosition(cell->row, cell->column, cell->item);
          log->TrackItem(kTrackShow, cell->item);
        }
      } else {
        if (log)
          log->TrackItem(kTrackHide, cell->item);
        if (cell == selectedCell)
          SelectCell(nullptr);
        cell->SnapToRest();
      }
    }
    if (!cell->hidden && cell->position_z > kRaisedZ)
      raised.push_back(cell);
  }
  cellsSpan = highest - lowest;
}

WallLayer::Settling WallLayer::GetSettling() {
  // The cells come with the feed's items and, under an ad placement, once
  // the ads have answered; they have places once the wall is laid out.
  if (!window || !feed || cells.empty() || thumbnailScale == 0 || needs_layout ||
      (adRequest && adRequest->in_flight()))
    return Settling{};
  Settling result;
  bool caughtUp = true;
  bool moving = scrollX != targetScrollX || scrollY != targetScrollY ||
                distance != targetDistance || offsetX != targetOffsetX || tilt != 0;
  // In view: the cells the culling shows and those the wall asks thumbnails
  // for first (from where the camera is going).
  const PlaneSpan view = CullSpan(window);
  const IndexRange visible = VisibleCells();
  for (int32_t i = 0; i < static_cast<int32_t>(cells.size()); ++i) {
    const WallCell* cell = cells[static_cast<size_t>(i)].get();
    const bool sized = cell->bounds.width >= kTiny && cell->bounds.height >= kTiny;
    const bool shown = sized ? !IsCulled(cell, view) : !cell->hidden;
    // A size that came with the last tick's layouts: the next tick's
    // culling shows or hides the cell.
    if (cell->needs_layout || shown == cell->hidden)
      caughtUp = false;
    if (!shown && (i < visible.begin || i >= visible.end))
      continue;
    // A cell keeps no thumbnail while its load runs; a failed one leaves
    // a stand-in.
    const OvLayoutLayer* layout = cell->layoutLayer.get();
    if (!cell->thumbnail || (layout && layout->layout_state != OvLayoutLayer::kLayoutDone &&
                             layout->layout_state != OvLayoutLayer::kLayoutFailed)) {
      ++result.waiting;
      continue;
    }
    moving = moving || cell->opacity != 1 ||
             cell->selectionAmount != (cell == selectedCell ? 1.0f : 0.0f) ||
             (layout && layout->IsAnimating());
  }
  if (result.waiting == 0 && caughtUp)
    result.state = moving ? SettleState::kMoving : SettleState::kSettled;
  return result;
}

bool WallLayer::keyDown(const InputEvent& event) {
  switch (event.key) {
    case kKeyEnter:
    case kKeySpace:
      SelectRelative(0);
      if (StatsLog* log = Log()) {
        log->pending_change_mode = event.key == kKeyEnter
                                       ? UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeEnterKey
                                       : UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeSpacebar;
        log->change_mode_pending = true;
      }
      OpenSelected();
      return true;
    case kKeyEscape:
      if (!selectedCell)
        return false;
      if (FeedController* feeds = Feeds())
        feeds->DeselectAll();
      return true;
    case kKeyUpArrow:
    case kKeyDownArrow: {
      const bool up = event.key == kKeyUpArrow;
      if (event.modifiers & kModifierControl)
        ZoomBy(up ? kZoomKeyStep : -kZoomKeyStep);
      else
        SelectRelative(up ? -1 : 1);
      return true;
    }
    case kKeyLeftArrow:
    case kKeyRightArrow:
      // With Alt they go through the history, which the main layer keeps.
      if (event.modifiers & kModifierAlt)
        return false;
      SelectRelative(event.key == kKeyLeftArrow ? -rows : rows);
      return true;
    default:
      return false;
  }
}

float WallLayer::ClampScroll(float x, bool elastic) const {
  if (selectedCell)
    return x;
  const float lo = viewWidth * 0.5f - layoutWindowWidth * 0.5f + columnStartX;
  const float hi = lo + std::max(layoutWindowWidth - viewWidth + contentWidth, 1.0f);
  if (x < lo)
    return elastic ? lo - std::pow(lo - x, 0.75f) : lo;
  if (x > hi)
    return elastic ? hi + std::pow(x - hi, 0.75f) : hi;
  return x;
}

float WallLayer::ClampDistance(float d) const {
  if (selectedCell && contentArea.width >= kTiny && contentArea.height >= kTiny) {
    const LmRect r = selectedCell->GetRect();
    d = std::max(d, std::max(r.height / contentArea.height, r.width / contentArea.width) + 0.05f);
  }
  if (!(d > 0.2f))
    d = 0.2f;
  return std::min(d, maxDistance);
}

void WallLayer::attachedToWindow(Window* /*target*/) {
  effectsNeedCreating = true;
}

void WallLayer::detachedFromWindow(Window* /*target*/) {
  backgroundEffect.reset();
  motionBlurEffect.reset();
  motionBuffer.reset();
  effectsNeedCreating = false;
  blurPassActive = false;
}

void WallLayer::draw(Window* target) {
  if (effectsNeedCreating) {
    effectsNeedCreating = false;
    if (target->effects_level == kEffectsAll) {
      backgroundEffect = ShaderEffect::Create("WallBg", target);
      motionBuffer = target->CreateRenderBuffer(static_cast<int>(target->bounds.width),
                                                static_cast<int>(target->bounds.height), false);
      if (motionBuffer)
        motionBlurEffect = ShaderEffect::Create("WallMotionBlur", target);
    }
  }
  fadeLayer.SetBounds(target->view_rect);
  target->ApplyTransform();
  if (backgroundEffect) {
    std::u16string background;
    if (StoredPropertyGroup* group = SharedServiceMgr::Instance().localConfig.get())
      group->Get(kPrefGfxBackground, background);
    if (background.empty()) {
      backgroundEffect->SetFloat("gAlpha", target->opacity);
      backgroundEffect->SetFloat("gRotateAngle", tilt);
      Matrix4 viewInverse;
      Matrix4::Invert(viewInverse, Matrix4::Transpose(target->TopMatrix()));
      backgroundEffect->SetMatrix("gViewInverse", viewInverse);
      backgroundEffect->SetMatrix(
          "gWorldViewProjection",
          Matrix4::Transpose(
              Matrix4::Multiply(GetAccumulatedTransform(kIdentityMatrix), target->projection)));
      backgroundEffect->Begin();
      target->SetBlendMode(kBlendAlpha);
      target->DrawTextureRect(scrollX - kBackgroundHalfWidth, scrollY - kBackgroundHalfHeight,
                              scrollX + kBackgroundHalfWidth, scrollY + kBackgroundHalfHeight);
      target->SetBlendMode(kBlendPremultiplied);
      backgroundEffect->End();
    }
  }
  ApproachValue(dragBlend, target->buttons_down[0] ? 1.0f : 0.0f,
                std::min(kDragBlendRate * target->frame_delta, 1.0f));
  const float lagPixels = target->pixels_per_unit > 0
                              ? std::fabs(targetScrollX - scrollX) / target->pixels_per_unit
                              : 0;
  wallSpeed = std::min(lagPixels, kMaxWallSpeed) * dragBlend;
  if (motionBlurEffect && motionBuffer && wallSpeed > kBlurSpeed) {
    motionBuffer->Begin();
    target->Clear(0, 0, 0, 0);
    blurPassActive = true;
  }
}

void WallLayer::postDraw(Window* target) {
  if (!blurPassActive)
    return;
  blurPassActive = false;
  motionBuffer->End();
  motionBlurEffect->SetViewportSize(target->bounds.width, target->bounds.height);
  motionBlurEffect->SetFloat("gWallSpeed", wallSpeed);
  motionBlurEffect->Begin();
  // The whole view in clip coordinates, the buffer's top-left first.
  const Quad view{{-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0}};
  target->DrawTexturedArray(view, motionBuffer.get());
  motionBlurEffect->End();
}

bool WallLayer::scrollWheel(const InputEvent& event) {
  ZoomBy(event.wheel_dy);
  ScrollBy(event.wheel_dx);
  return true;
}

void WallLayer::ZoomBy(float dy) {
  if (!zoomEnabled)
    return;
  targetDistance = ClampDistance(targetDistance * std::pow(kZoomBase, -dy));
  StatsLog* log = Log();
  if (log && dy > 0)
    log->LogBackgroundEvent(UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundZoomIn);
  else if (log && dy < 0)
    log->LogBackgroundEvent(UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundZoomOut);
}

void WallLayer::ScrollBy(float dx) {
  if (selectedCell) {
    wheelSinceSelect += dx;
    InteractiveModeMgr* mode = controller ? controller->GetInteractiveModeMgr() : nullptr;
    if ((mode && mode->active) || std::fabs(wheelSinceSelect) < kWheelKeepsSelection) {
      ScrollToSelection();
      return;
    }
    if (FeedController* feeds = Feeds())
      feeds->DeselectAll();
  }
  // A viscosity of (nearly) 0 holds the wall still, as it holds a drag.
  if (dx != 0 && viscosity >= kTiny) {
    if (StatsLog* log = Log())
      log->LogBackgroundEvent(
          UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundHorizontalMouseWheel);
    const float t = dx / viscosity * kWheelScrollUnits + targetScrollX;
    targetScrollX = selectedCell ? t : ClampScroll(t, false);
  }
  ScrollToSelection();
}

bool WallLayer::mouseDown(const InputEvent& /*event*/) {
  dragStartScrollX = targetScrollX;
  if (FocusChain* chain = controller ? controller->GetFocusChain() : nullptr)
    chain->LoseCurrentGroup();
  if (window)
    window->SetFocusedLayer(nullptr);
  UpdateCursor();
  dragging = true;
  return true;
}

void WallLayer::mouseDragged(const InputEvent& event) {
  if (viscosity < kTiny)
    return;
  targetScrollX = ClampScroll(
      dragStartScrollX - pixelsPerUnit / viscosity * event.drag_dx * kDragUnitsPerPixel, true);
  if (selectedCell) {
    if (FeedController* feeds = Feeds())
      feeds->DeselectAll();
  }
}

void WallLayer::mouseUp(const InputEvent& event) {
  // Whole-pixel moves come back through plane units a hair off; a move of
  // exactly 4 pixels is still a click.
  const float pixels = std::round(std::fabs(pixelsPerUnit * event.drag_dx) * 1000) / 1000;
  if (pixels > kClickSlopPixels) {
    if (StatsLog* log = Log())
      log->LogBackgroundEvent(UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundDragWallBg);
  } else if (selectedCell) {
    if (FeedController* feeds = Feeds())
      feeds->DeselectAll();
  } else {
    targetDistance = baseDistance;
  }
  // The rubber band springs back through the easing.
  if (!selectedCell)
    targetScrollX = ClampScroll(targetScrollX, false);
  dragging = false;
  UpdateCursor();
}

void WallLayer::mouseEntered() {
  if (!dragging)
    SetCursorKind(kCursorOpenHand);
}

WallLayer::HoverResult WallLayer::FindHoveredCell() const {
  HoverResult result;
  if (!window)
    return result;
  const IndexRange visible = VisibleCells();
  for (const Layer* l = window->hovered_layer; l; l = l->parent) {
    if (l == this) {
      result.overBackground = true;
      break;
    }
    if (l->parent != this)
      continue;
    for (int32_t i = visible.begin; i < visible.end; ++i) {
      if (cells[static_cast<size_t>(i)].get() == l) {
        result.cell = cells[static_cast<size_t>(i)].get();
        return result;
      }
    }
  }
  return result;
}

void WallLayer::CellEntered(WallCell* cell) {
  if (StatsLog* log = Log())
    log->TrackItem(kTrackMouseIn, cell->item);
  if (cell != selectedCell && cell->layoutLayer &&
      cell->layoutLayer->committed_display_state == OvLayoutLayer::kDisplayThumbnail)
    cell->SetDisplayState(OvLayoutLayer::kDisplayThumbnailHover);
}

void WallLayer::CellExited(WallCell* cell) {
  if (StatsLog* log = Log()) {
    log->LogItemEvent(cell->item, kTrackMouseOut);
    log->ClearHoveredItem();
  }
  if (cell != selectedCell && cell->layoutLayer &&
      cell->layoutLayer->display_state == OvLayoutLayer::kDisplayThumbnailHover)
    cell->SetDisplayState(OvLayoutLayer::kDisplayThumbnail);
}

void WallLayer::UpdateCursor(std::optional<HoverResult> given) {
  if (dragging || !window)
    return;
  const HoverResult hover = given ? *given : FindHoveredCell();
  CursorKind kind = kCursorArrow;
  if (hover.cell) {
    kind = hover.cell == selectedCell ? kCursorArrow : kCursorHand;
  } else if (hover.overBackground) {
    const bool pressed = std::any_of(std::begin(window->buttons_down), std::end(window->buttons_down),
                                     [](bool down) { return down; });
    kind = pressed ? kCursorClosedHand : kCursorOpenHand;
  }
  SetCursorKind(kind);
}

void WallLayer::SetCursorKind(CursorKind kind) {
  if (kind != cursorKind && window)
    window->SetCursor(kind);
  cursorKind = kind;
}

}  // namespace lumetra
