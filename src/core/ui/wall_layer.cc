/*
 * Lays the items of a content feed out as a wall of cells, column by column, and moves a camera
 * over it that follows scrolling, zooming, dragging and selection. SetFeed rebuilds the cell list
 * and mixes in ad columns, and layout() then gives the cells their places. Input and selection
 * change only target values for scroll, offset and distance; update() eases the camera towards
 * them each frame, then culls cells, requests feed ranges and thumbnails around the target view,
 * and tracks the hovered cell. Opening an item goes through a pending transition, in which the
 * selected layout must reach its applying state before the owner is told to switch.
 */
#include "src/core/ui/wall_layer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "src/core/app/application_thread.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/preferences.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/render/approach_value.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "src/core/service/pyrrax_feed_config.h"
#include "src/core/service/stats_log.h"
#include "src/core/ui/content_layer.h"
#include "src/core/ui/drag_pane.h"
#include "src/core/ui/feed_controller.h"
#include "src/core/ui/focus_chain.h"
#include "src/core/ui/interactive_mode_mgr.h"
#include "src/core/ui/main_layer.h"
#include "src/core/ui/ui_controller.h"
#include "src/core/ui/uiparts/ui_parts.h"

namespace lumetra {

namespace {

constexpr uint16_t kKeySpace = 32;
constexpr float kRowsThresholdHeight = 800;
// 2 to the power of -23, about 0.00000012. Sizes and the viscosity are compared with it before
// they serve as divisors, so that values that are zero but for rounding count as zero.
constexpr float kTiny = 1.0f / (1 << 23);
constexpr double kSelectionDelay = 0.1;
// A content area thinner than this gives the camera nothing to fit.
constexpr float kMinContentSide = 1;
// Control and an arrow key zoom as one wheel notch does.
constexpr float kZoomKeyStep = 5;
constexpr char kNotFoundIconPart[] = "icon.notfound";
// The reciprocal of kSelectedSizeFactor: dividing a cell side by 0.2 gives the same layout size as
// multiplying it by 5. ApplyDisplayStateGeometry uses one and PublishSizes the other, so the two
// must change together.
constexpr float kSelectedDetailScale = 0.2f;
constexpr float kSelectedSizeFactor = 5;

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

constexpr char16_t kSysWallThumbnailWidth[] = u"sys.wall-thumbnail-width";
constexpr char16_t kSysWallThumbnailHeight[] = u"sys.wall-thumbnail-height";
constexpr char16_t kSysWallSelectedWidth[] = u"sys.wall-selected-width";
constexpr char16_t kSysWallSelectedHeight[] = u"sys.wall-selected-height";

StatsLog* LogOf(UIController* controller) {
  return controller ? controller->GetStatsLog() : nullptr;
}

FeedController* FeedsOf(UIController* controller) {
  return controller ? controller->GetFeedController() : nullptr;
}

// Rounds towards minus infinity, where the built-in division rounds towards zero. Item indices can
// be negative, and -3 / 2 has to land in column -2, not -1: q is -1, the remainder is not zero and
// the signs differ, so 1 is taken off. b must not be zero.
int32_t FloorDiv(int32_t a, int32_t b) {
  int32_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

WallLayer::WallLayer(ContentLayer* content, UIController* ui)
    : owner(content), controller(ui), containerFocus(this, ui), fadeLayer(ui) {
  fadeLayer.color = Color{0, 0, 0, 1};
  Matrix4 front;
  front.at(3, 2) = -1;
  fadeLayer.fixedTransform = front;
  AddChild(&fadeLayer);
  notFoundIcon = UIParts::Instance().GetPart(kNotFoundIconPart);
  // The loaders must exist before ClearCells runs below, because FreeSlot asks each slot's loader
  // for its state.
  for (ThumbnailLoaderSlot& slot : thumbnailLoaders) {
    slot.loader = std::make_unique<ImageLoader>();
    slot.loader->finished.connect(this, &WallLayer::thumbnailLoaded);
  }
  ClearCells();
  ReadPreferences();
  Preferences::Instance().AddListener(this);
}

WallLayer::~WallLayer() {
  Preferences::Instance().RemoveListener(this);
  ReleaseAds();
  for (ThumbnailLoaderSlot& slot : thumbnailLoaders) {
    // Disconnecting before FreeSlot keeps anything that Reset may signal from reaching
    // thumbnailLoaded while the wall is being torn down.
    slot.loader->finished.disconnect(this);
    FreeSlot(slot);
  }
  // Both are plain pointers into cells, which owns the objects, so they are dropped before the
  // cells are destroyed.
  selectedCell = hoveredCell = nullptr;
  cells.clear();
}

// Takes a new feed or picks up a longer loaded range of the same one. Ads belong to the
// controller's current feed and are dropped when that changes. With an ad request running, items
// are shown in whole ad periods, so shownFirst and shownEnd may lag behind the loaded range. The
// cell list is then rebuilt around the existing cells.
void WallLayer::SetFeed(const ContentFeedPtr& shown) {
  DCHECK_ON_APPLICATION_THREAD();
  FeedController* feeds = FeedsOf(controller);
  const ContentFeedPtr current = feeds ? feeds->GetCurrentFeed() : ContentFeedPtr();
  if (adFeed != current) {
    ReleaseAds();
    adFeed = current;
  }
  // GetRowCount gives at least 1, so the divisions by rows further on are defined even before the
  // first layout.
  if (rows == 0)
    rows = GetRowCount();
  const bool changed = shown != feed;
  if (changed) {
    // ClearCells also resets feed, so the new feed has to be assigned after it.
    ClearCells();
    feed = shown;
    const AdPlacement* placement = Placement();
    if (feed && placement) {
      adRequest = std::make_shared<AdRequest>(*placement, feed, rows);
      adRequest->listener = this;
    }
  }
  if (feed && adRequest) {
    int32_t before = 0, after = 0;
    CountAdColumnsNeeded(before, after);
    // The wait applies when at least one whole ad period is due, no column of ads is in stock and
    // the request may still deliver. The feed is already stored at this point, so adsAvailable can
    // call SetFeed again with it and carry on from here.
    if (before + after > 0 && adRequest->NumAvailableColumns() == 0 && !adRequest->exhausted()) {
      adRequest->columnsWanted = before + after;
      if (!adRequest->in_flight())
        adRequest->SendRequest();
      // The cells are built when the ads arrive or the request gives up.
      return;
    }
    if (shownFirst != feed->loadedRange.begin || shownEnd != feed->loadedRange.end)
      InsertAdColumns(before, after);
  }
  // Without ads to wait for, the whole loaded range is shown, including a tail too short for a
  // full ad period. The empty-range test covers a first load that is shorter than one period.
  if (feed && (!adRequest || adRequest->exhausted() || shownFirst >= shownEnd)) {
    shownFirst = feed->loadedRange.begin;
    shownEnd = feed->loadedRange.end;
  }
  // Cells stay with their items across updates, and with them their
  // thumbnails.
  std::map<ContentItem*, std::unique_ptr<WallCell>> kept;
  for (auto& c : cells)
    kept[c->item.get()] = std::move(c);
  cells.clear();
  firstIndex = shownFirst;
  if (feed)
    PlaceCells(kept);
  // Cells still in kept have lost their place on the wall. Selection, hover and loader slots hold
  // plain pointers to them, so these are cleared before kept.clear() destroys the cells.
  for (auto& [item, left] : kept) {
    if (left.get() == selectedCell)
      selectedCell = nullptr;
    if (left.get() == hoveredCell)
      hoveredCell = nullptr;
    for (ThumbnailLoaderSlot& slot : thumbnailLoaders) {
      if (slot.cell == left.get())
        FreeSlot(slot);
    }
  }
  kept.clear();
  LayoutCells();
  // The selection is restored after LayoutCells because SelectCell scrolls to the cell's position.
  // For an unchanged feed, the selected cell has either survived in cells or been cleared above.
  if (changed && feed && feeds) {
    if (ContentItemPtr selected = feeds->GetSelectedItem())
      SelectCell(FindCell(selected));
  }
  if (InteractiveModeMgr* mode = controller ? controller->GetInteractiveModeMgr() : nullptr)
    fadeLayer.refresh = mode->active;
}

// Moves the item's old cell into cells, or makes a new one if there is none. Erasing the entry
// matters: SetFeed treats whatever is left in the map as cells to be destroyed.
WallCell* WallLayer::PlaceCell(std::map<ContentItem*, std::unique_ptr<WallCell>>& kept,
                               const ContentItemPtr& item) {
  auto it = kept.find(item.get());
  if (it != kept.end() && it->second) {
    cells.push_back(std::move(it->second));
    kept.erase(it);
    return cells.back().get();
  }
  return AddCell(item);
}

// Appends cells in wall order, top to bottom and then column by column. With 3 rows, a column
// spacing of 4 and a start at item 0, columns 0 to 2 take items 0 to 8; column 3 is then an ad
// column, since (3 + 1) % 4 is 0. Each ad takes a place without using up a feed item, so i
// advances only for items.
void WallLayer::PlaceCells(std::map<ContentItem*, std::unique_ptr<WallCell>>& kept) {
  const ContentItemList& items = feed->GetItems();
  const int32_t base = feed->loadedRange.begin;
  const int32_t end = std::min(shownEnd, base + static_cast<int32_t>(items.size()));
  const AdPlacement* placement = Placement();
  int32_t i = std::max(shownFirst, base);
  int32_t column = FloorDiv(i, rows);
  int32_t row = i - column * rows;
  size_t nextAd = 0;
  bool afterAdColumn = false;
  while (i < end) {
    // afterAdColumn forces one ordinary column after each ad column. With a spacing of 1 the
    // modulo test is true for each column, and without the flag an all-rows placement would put ad
    // columns side by side.
    if (placement && row == 0 && !afterAdColumn && (column + 1) % placement->column_spacing() == 0) {
      const std::vector<int32_t> adRows = ComputeAdRows(*placement, column, rows);
      for (int32_t r = 0; r < rows && i < end; ++r) {
        const bool adRow = std::find(adRows.begin(), adRows.end(), r) != adRows.end();
        // When the ad queue runs dry, the row gets the next feed item, so the column has no hole.
        if (adRow && nextAd < adQueue.size()) {
          PlaceCell(kept, adQueue[nextAd++]);
        } else {
          PlaceCell(kept, items[static_cast<size_t>(i - base)]);
          ++i;
        }
      }
      ++column;
      afterAdColumn = true;
      continue;
    }
    PlaceCell(kept, items[static_cast<size_t>(i - base)]);
    ++i;
    if (++row == rows) {
      row = 0;
      ++column;
      afterAdColumn = false;
    }
  }
}

// Returns null when the wall shows no ads. A non-null result also promises a column spacing of at
// least 1, which PlaceCells needs for its modulo.
const AdPlacement* WallLayer::Placement() const {
  PyrraxFeedConfig* config = controller ? controller->GetActiveFeedConfig() : nullptr;
  if (!config)
    return nullptr;
  const AdPlacement& placement = config->placement();
  if (placement.placement_mode() == AdPlacement::kNoAds || placement.column_spacing() < 1)
    return nullptr;
  return &placement;
}

// Counts the feed items that go with one ad column. With a spacing of 4 and 3 rows, a period has
// 12 places: ads in all rows leave 9 items, one random row leaves 11, and two indexed rows leave
// 10. Zero means no periodic ads, and CountAdColumnsNeeded then asks for none.
int32_t WallLayer::ItemsPerAdPeriod() const {
  const AdPlacement* placement = Placement();
  if (!placement)
    return 0;
  int32_t period = placement->column_spacing() * rows;
  switch (placement->placement_mode()) {
    case AdPlacement::kAllRows:
      return period - rows;
    case AdPlacement::kRandomRow:
      return period - 1;
    case AdPlacement::kIndexedRows:
      return period - placement->rows_size();
    default:
      return 0;
  }
}

// Counts whole periods between the shown range and the loaded one, on each side. With nothing
// shown yet, items 0 to 39 loaded and a period of 9, after is 40 / 9 = 4; the last 4 items stay
// back until more items load or the request is exhausted.
void WallLayer::CountAdColumnsNeeded(int32_t& before, int32_t& after) const {
  before = after = 0;
  const int32_t period = ItemsPerAdPeriod();
  if (!feed || period < 1)
    return;
  before = std::max(shownFirst - feed->loadedRange.begin, 0) / period;
  after = std::max(feed->loadedRange.end - shownEnd, 0) / period;
}

// Trades each ad column taken for one more period of shown items. The end of the wall is served
// first, and columns for the front go to the head of adQueue, so the queue stays in the
// left-to-right order in which PlaceCells uses it up.
void WallLayer::InsertAdColumns(int32_t before, int32_t after) {
  if (!adRequest)
    return;
  const int32_t period = ItemsPerAdPeriod();
  const int32_t n = std::min(adRequest->NumAvailableColumns(), before + after);
  for (int32_t k = 0; k < n; ++k) {
    std::vector<ContentItemPtr> column;
    if (!adRequest->TakeColumn(column))
      break;
    if (after > 0) {
      adQueue.insert(adQueue.end(), column.begin(), column.end());
      shownEnd += period;
      --after;
    } else {
      adQueue.insert(adQueue.begin(), column.begin(), column.end());
      shownFirst -= period;
      --before;
    }
  }
}

void WallLayer::ReleaseAds() {
  adFeed.reset();
  if (adRequest) {
    adRequest->Release();
    // Let it go after this call stack, which may be its own notice.
    ApplicationQueue()->Post([held = std::move(adRequest)]() mutable { held.reset(); });
  }
  adRequest.reset();
  adQueue.clear();
  // An empty range makes CountAdColumnsNeeded start over, so the next feed does not inherit the
  // old one's extent.
  shownFirst = shownEnd = 0;
}

// Runs SetFeed again for the same feed, which now finds ads in stock or the request exhausted.
// SetFeed restores the selection only when the feed changes, so an item that had no cell while the
// wall was waiting is selected here.
void WallLayer::adsAvailable(AdRequest* /*request*/) {
  ContentFeedPtr shown = feed;
  SetFeed(shown);
  FeedController* feeds = FeedsOf(controller);
  ContentItemPtr selected = feeds ? feeds->GetSelectedItem() : ContentItemPtr();
  if (selected && (!selectedCell || selectedCell->item != selected))
    SelectItem(selected);
}

// A null item, or one without a cell on the wall, clears the selection, because FindCell then
// returns null.
void WallLayer::SelectItem(const ContentItemPtr& item) {
  SelectCell(FindCell(item));
}

OvLayoutLayer* WallLayer::GetSelectedItemLayout() {
  return selectedCell ? selectedCell->layoutLayer.get() : nullptr;
}

void WallLayer::PrepareIncomingLayout(OvLayoutLayer* layout) {
  ApplyDisplayStateGeometry(layout, OvLayoutLayer::kDisplaySelected);
}

void WallLayer::BeginTransitionOut() {
  // Clearing the timer keeps UpdateVisibleRange from putting the layout into its selected state
  // while the transition is being prepared.
  selectionTimer = 0;
  // The selected item's layout goes full screen first: the switch starts
  // once it is rendered (selectedLayoutStateChanged), and the layout waits
  // for the tilt to settle.
  if (selectedCell && selectedCell->layoutLayer) {
    transitionPending = true;
    selectedCell->layoutLayer->SetPaused(true);
    return;
  }
  // With no layout to wait for, the switch can start at once, provided the owner is really leaving
  // this layer.
  if (owner && owner->transition_from() == this)
    owner->StartTransition();
}

// Undoes BeginTransitionOut: the layout goes back to its selected size before it is resumed, so it
// does not carry on with the full-screen geometry.
void WallLayer::CancelTransitionOut() {
  transitionPending = false;
  if (selectedCell && selectedCell->layoutLayer) {
    ApplyDisplayStateGeometry(selectedCell->layoutLayer.get(), OvLayoutLayer::kDisplaySelected);
    selectedCell->layoutLayer->SetPaused(false);
  }
}

// Hands the selected layout over to the caller, who owns it from then on. The window rectangle is
// read while the layout is still in its cell. With no selection, both outputs stay as they were.
void WallLayer::TakeTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout, LmRect& rect) {
  if (!selectedCell)
    return;
  if (StatsLog* log = LogOf(controller))
    log->LogItemEvent(selectedCell->item, kItemDeselectWall);
  rect = selectedCell->GetWindowRect();
  layout = selectedCell->DetachLayout();
  hoveredCell = nullptr;
}

// Reports where an incoming layout will land on the wall. The landing place has to be final, so
// scroll, offset and distance jump to their targets instead of easing, and only then is the window
// rectangle taken. Cells need positions first, hence LayoutIfNeeded at the start.
void WallLayer::GetTransitionTarget(OvLayoutLayer* layout, LmRect& rect) {
  FeedController* feeds = FeedsOf(controller);
  WallCell* target = feeds ? FindCell(feeds->GetSelectedItem()) : nullptr;
  if (!target)
    return;
  LayoutIfNeeded();
  targetDistance = kSelectedDistance;
  target->SetDisplayState(OvLayoutLayer::kDisplaySelected);
  selectionTimer = 0;
  if (layout) {
    // The incoming layout will take this place through AdoptTransitionLayout, so the cell's own
    // layout is removed and the cell takes the size and frame style of the incoming one.
    if (target->layoutLayer) {
      target->layoutLayer->RemoveFromParent();
      target->layoutLayer.reset();
    }
    float w = 0, h = 0;
    layout->getSize(&w, &h);
    target->SetBounds(LmRect{0, 0, w, h});
    target->frameStyle = layout->window_frame_style;
  }
  target->SnapToRest();
  ScrollToSelection();
  offsetX = targetOffsetX;
  scrollX = targetScrollX;
  scrollY = targetScrollY;
  distance = targetDistance;
  rect = target->GetWindowRect();
}

void WallLayer::AdoptTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout) {
  if (selectedCell && layout)
    selectedCell->AdoptLayout(std::move(layout));
  if (InteractiveModeMgr* mode = controller ? controller->GetInteractiveModeMgr() : nullptr)
    fadeLayer.refresh = mode->active;
}

void WallLayer::applyTransform(Matrix4& m) {
  Matrix4::MakeRotation(m, tilt, 0, 1, 0);
  // pixelsPerUnit is 0 when layout() ran without a window; skipping that case avoids a division by
  // zero.
  if (pixelsPerUnit != 1 && pixelsPerUnit != 0)
    Matrix4::ScaleAxes(m, 1 / pixelsPerUnit, 1 / pixelsPerUnit, 1);
  const float dx = offsetX - scrollX, dy = -scrollY, dz = -distance;
  // Adds the translation as seen through the rotation and scale already in m: row 3 holds the
  // translation, so each axis row is weighted by its shift. The wall is thus moved to the camera
  // first and tilted afterwards, which makes the tilt turn about the camera and not about the
  // wall's origin.
  for (int j = 0; j < 4; ++j)
    m.at(3, j) += m.at(0, j) * dx + m.at(1, j) * dy + m.at(2, j) * dz;
}

// The order within a frame matters. The camera is eased first, culling then uses its new position,
// and the visible range is worked out after culling, because culling can drop the selection and so
// change the targets. Raised layers are sorted next, and hover comes last.
void WallLayer::update(Window* target) {
  if (!target)
    return;
  // The heads-up layer places its bars after the wall's first layout; the
  // base distance follows the room they leave.
  if (thumbnailScale != 0 && GetContentArea(false).height != layoutAreaHeight)
    SetNeedsLayout();
  const float dt = target->frame_delta;
  // Each factor is capped at 1 for long frames: at a rate of 2, a frame of 0.016 s gives 0.032,
  // while one of 0.6 s would give 1.2 and is cut to 1.
  const float kd = std::min(kDistanceRate * dt, 1.0f);
  const float ky = std::min(kScrollYRate * dt, 1.0f);
  const float kx = std::min(kScrollXRate * dt, 1.0f);
  // The distance eases in logarithmic space, so zooming feels the same
  // near and far.
  if (distance > 0 && targetDistance > 0 && distance != targetDistance) {
    float logDistance = std::log(distance);
    const float logTarget = std::log(targetDistance);
    ApproachValue(logDistance, logTarget, kd);
    // Taking the exponential of a logarithm may miss the original value by a rounding step, so the
    // target itself is stored on arrival. Otherwise the inequality test above could stay true for
    // a camera at rest.
    distance = logDistance == logTarget ? targetDistance : std::exp(logDistance);
  }
  ApproachValue(scrollX, targetScrollX, kx);
  ApproachValue(scrollY, targetScrollY, ky);
  ApproachValue(offsetX, targetOffsetX, kx);
  const float lag = targetScrollX - scrollX;
  // std::clamp needs its lower bound not to exceed the upper one. The absolute value keeps that
  // true when the tilt preference is negative.
  const float limit = std::fabs(maxTilt) * kRadiansPerDegree;
  // The tilt grows with the distance still to scroll: a lag of 100 units asks for about 0.087
  // radians, or 5 degrees, before the limit applies. It goes back to zero by itself as the scroll
  // catches up.
  ApproachValue(tilt, std::clamp(lag * kTiltPerLagUnit, -limit, limit), kx);
  if (transitionPending && std::fabs(tilt) < kResumeTilt) {
    if (OvLayoutLayer* layout = GetSelectedItemLayout())
      layout->SetPaused(false);
  }
  CullCells(target);
  UpdateVisibleRange();
  // Sums what is left of each easing. Below the threshold no further redraw is asked for, so a
  // wall at rest stops driving frames.
  const float motion = std::fabs(targetScrollY - scrollY) + std::fabs(offsetX - targetOffsetX) +
                       std::fabs(distance - targetDistance) + 2 * std::fabs(tilt) +
                       std::fabs(lag);
  const bool moving = motion > kMotionThreshold;
  if (moving)
    target->redraw_needed = true;
  if (selectedCell && !fadeLayer.hidden) {
    // The fade layer sits just under the selected cell, so it sorts below that cell and above
    // cells that lie lower.
    fadeLayer.position_z = selectedCell->position_z - kFadeBelowSelected;
    raised.push_back(&fadeLayer);
  }
  // Raised layers go to the end of the child list, the highest last.
  std::stable_sort(raised.begin(), raised.end(), [](Layer* a, Layer* b) {
    return static_cast<Layer2D*>(a)->position_z < static_cast<Layer2D*>(b)->position_z;
  });
  for (Layer* layer : raised)
    layer->BringToFront();
  // Hover is worked out again when the wall moves too, since cells can slide under a pointer that
  // stands still.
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

// Hides cells outside the view and collects the raised ones for update(). Statistics are logged
// only when a cell's hidden flag changes, so a cell counts once per appearance and not once per
// frame.
void WallLayer::CullCells(Window* target) {
  // The margin comes from the span measured in the previous call, and the span is then measured
  // afresh below. A wall 100000 units long widens the view by 0.5 on each side, in the units of
  // the window's aspect.
  const float margin = cellsSpan * kCullMarginPerSpan;
  cellsSpan = 0;
  const float viewLeft = ConvertFromWindow(-target->aspect - margin, 0).x;
  const float viewRight = ConvertFromWindow(target->aspect + margin, 0).x;
  raised.clear();
  // Cells have no place before the first layout; they come into view with it.
  if (thumbnailScale == 0)
    return;
  StatsLog* log = LogOf(controller);
  float lowest = 0, highest = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    WallCell* cell = cells[i].get();
    if (cell->bounds.width < kTiny || cell->bounds.height < kTiny)
      continue;
    const LmRect r = cell->GetRect();
    lowest = std::min(lowest, r.x);
    highest = std::max(highest, r.x + r.width);
    const bool off = r.x + r.width < viewLeft || r.x > viewRight;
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
        // A selected cell that leaves the view loses its selection, which also sends the target
        // distance back to baseDistance.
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

LmRect WallLayer::GetContentArea(bool narrow) const {
  if (controller && controller->GetMainLayer())
    return controller->GetMainLayer()->hud.GetContentArea(narrow);
  return window ? LmRect{0, 0, window->bounds.width, window->bounds.height} : LmRect{};
}

// Derives the wall height and base distance from the row count and content area, and places the
// cells again when the window or the base distance has changed. The base distance is known before
// LayoutCells runs, which needs it for thumbnailScale.
void WallLayer::layout() {
  rows = GetRowCount();
  const float oldWallHeight = wallHeight;
  wallHeight = static_cast<float>(rows) * kRowHeight;
  const LmRect area = GetContentArea(false);
  layoutAreaHeight = area.height;
  // A content area squeezed to nothing leaves the rows fit alone; dividing
  // by it would send the camera to infinity.
  const float fitRows = static_cast<float>(rows) * 0.19f + 0.1f;
  const float fitHeight = area.height >= kMinContentSide ? wallHeight / area.height * 1.1f : 0;
  const float newBase = std::max(fitHeight, fitRows);
  // ClearCells sets wallHeight to 0, so the first layout after a feed change lands here too and
  // centres the camera again.
  bool reset = oldWallHeight == 0;
  if (std::fabs(baseDistance - newBase) > 0.00001f) {
    baseDistance = newBase;
    reset = true;
  }
  maxDistance = baseDistance * 6;
  if (reset) {
    targetScrollY = scrollY = wallHeight * 0.5f;
    targetDistance = selectedCell ? kSelectedDistance : baseDistance;
  }
  const float windowWidth = window ? window->bounds.width : 0;
  const float windowHeight = window ? window->bounds.height : 0;
  if (reset || windowWidth != layoutWindowWidth || windowHeight != layoutWindowHeight) {
    pixelsPerUnit = window ? window->pixels_per_unit : 0;
    viewWidth = windowWidth;
    layoutWindowWidth = windowWidth;
    layoutWindowHeight = windowHeight;
    LayoutCells();
    ScrollToSelection();
    // Scroll jumps to its target, so a resized window does not show the wall sliding into place.
    scrollX = targetScrollX;
    scrollY = targetScrollY;
  }
  if (window)
    fadeLayer.SetBounds(window->view_rect);
  PublishSizes();
}

// Publishes the layout sizes that ApplyDisplayStateGeometry requests, rounded down. The selected
// size leaves out the reduction for a small content area. Before the first layout thumbnailScale
// is 0 and cannot serve as a divisor.
void WallLayer::PublishSizes() {
  InMemoryPropertyGroup* sys = SharedServiceMgr::Instance().systemProperties.get();
  if (!sys || thumbnailScale == 0)
    return;
  auto put = [sys](const char16_t* key, float value) {
    sys->Set(key, FloatToWideString(std::floor(value)), PropertyGroup::kChangeProgram);
  };
  put(kSysWallThumbnailWidth, cellWidth / thumbnailScale);
  put(kSysWallThumbnailHeight, cellHeight / thumbnailScale);
  put(kSysWallSelectedWidth, cellWidth * kSelectedSizeFactor);
  put(kSysWallSelectedHeight, cellHeight * kSelectedSizeFactor);
}

// Returns true for keys it has used up. Cells run down each column, so up and down move by 1 and
// left and right by a whole column: with 3 rows, right goes from cell 4 to cell 7 in the same row.
bool WallLayer::keyDown(const InputEvent& event) {
  switch (event.key) {
    case kKeyEnter:
    case kKeySpace:
      // An offset of 0 picks the centre cell when nothing is selected, so that there is an item
      // for OpenSelected to open.
      SelectRelative(0);
      if (StatsLog* log = LogOf(controller)) {
        log->pending_change_mode = event.key == kKeyEnter
                                       ? UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeEnterKey
                                       : UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeSpacebar;
        log->change_mode_pending = true;
      }
      OpenSelected();
      return true;
    case kKeyEscape:
      // Without a selection, Escape is reported as unused and stays free for other handlers.
      if (!selectedCell)
        return false;
      if (FeedController* feeds = FeedsOf(controller))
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
      SelectRelative(-rows);
      return true;
    case kKeyRightArrow:
      SelectRelative(rows);
      return true;
    default:
      return false;
  }
}

WallCell* WallLayer::AddCell(const ContentItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  cells.push_back(std::make_unique<WallCell>(this, item));
  return cells.back().get();
}

WallCell* WallLayer::FindCell(const ContentItemPtr& item) const {
  DCHECK_ON_APPLICATION_THREAD();
  if (!item)
    return nullptr;
  for (const auto& cell : cells) {
    if (cell->item == item)
      return cell.get();
  }
  return nullptr;
}

// Picks the cell that keyboard selection starts from: the selected one, else the first cell when
// the view is at the wall's start, else one near the middle. An empty visible range of 0 to 0 with
// firstIndex 0 also yields the first cell, so SelectRelative checks the range before it asks.
WallCell* WallLayer::GetCenterCell() const {
  if (cells.empty())
    return nullptr;
  if (selectedCell)
    return selectedCell;
  if (visibleFirst == firstIndex)
    return cells.front().get();
  if (visibleFirst >= visibleEnd || rows <= 0)
    return nullptr;
  int32_t k = (visibleEnd + visibleFirst - 1) / 2 - firstIndex;
  // Moves to the second row of the middle column. With 3 rows, firstIndex 0 and cells 6 to 17
  // visible, k is 11, and 11 + 1 - 2 gives 10, the middle row of that column. The clamps below
  // cover a last column that is not full.
  k = k + 1 - (k % rows);
  k = std::min(k, static_cast<int32_t>(cells.size()) - 1);
  k = std::max(k, 0);
  return cells[static_cast<size_t>(k)].get();
}

ContentItemPtr WallLayer::GetCenterItem() const {
  WallCell* center = GetCenterCell();
  return center ? center->item : ContentItemPtr();
}

// Moves the wall's selection and aims the camera at it. The old cell goes back to its thumbnail or
// placeholder, while the new one turns to its selected state only later, when UpdateVisibleRange
// finds the timer expired. Null clears the selection and aims for the base distance.
void WallLayer::SelectCell(WallCell* cell) {
  DCHECK_ON_APPLICATION_THREAD();
  if (cell == selectedCell)
    return;
  StatsLog* log = LogOf(controller);
  if (WallCell* previous = selectedCell) {
    if (log) {
      log->LogItemEvent(previous->item, kItemDeselectWall);
      log->TrackItem(kItemShowThumbnail, previous->item);
    }
    selectedCell = nullptr;
    previous->SetDisplayState(previous->thumbnail ? OvLayoutLayer::kDisplayThumbnail
                                                  : OvLayoutLayer::kDisplayPlaceholder);
  }
  selectedCell = cell;
  if (cell) {
    if (log) {
      log->TrackItem(kItemHideThumbnail, cell->item);
      log->LogItemEvent(cell->item, kItemShowSelectedWall);
    }
    selectionTimer = GetFrameClock() + kSelectionDelay;
    UpdateCursor();
    targetDistance = kSelectedDistance;
  } else {
    targetDistance = baseDistance;
  }
  ScrollToSelection();
  if (!selectedCell) {
    // ClampScroll leaves the position alone while a cell is selected, so the scroll is brought
    // back within the wall once the selection is gone.
    targetScrollX = ClampScroll(targetScrollX, false);
    wheelSinceSelect = 0;
  }
}

void WallLayer::SelectRelative(int32_t offset) {
  FeedController* feeds = FeedsOf(controller);
  if (!feeds)
    return;
  if (selectedCell) {
    for (size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].get() != selectedCell)
        continue;
      // Widened to 64 bits so that the sum cannot overflow. A step past either end of the wall
      // leaves the selection where it is.
      const int64_t target = static_cast<int64_t>(i) + offset;
      if (target >= 0 && target < static_cast<int64_t>(cells.size()))
        feeds->SelectItem(cells[static_cast<size_t>(target)]->item);
      return;
    }
    return;
  }
  if (visibleFirst < visibleEnd) {
    if (WallCell* center = GetCenterCell())
      feeds->SelectItem(center->item);
  }
}

void WallLayer::OpenSelected() {
  if (!selectedCell || !controller)
    return;
  if (selectedCell->item->advertisement == 1) {
    OpenItemLink(selectedCell->item);
    return;
  }
  controller->ShowDetail();
}

void WallLayer::OpenItemLink(const ContentItemPtr& item) {
  if (!item || !controller)
    return;
  SharedStatsLog::Instance().RecordFeatureUse(kFeatureAdLink);
  if (StatsLog* log = LogOf(controller)) {
    log->LogItemEvent(item, kItemFollowLink);
    log->SetPendingEndMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
    log->SetPendingCloseMode(UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseAttribution);
  }
  controller->OpenUrl(item->link, std::u16string(), nullptr);
}

void WallLayer::StartItemDrag(WallCell* cell) {
  if (cell && controller)
    controller->BeginItemDrag(cell->item, cell->thumbnail);
}

// Aims the camera so that the selected cell lies inside the narrow content area. Horizontally the
// scroll goes to the cell's centre and a separate offset makes the correction; vertically the
// correction is part of the scroll. Without a selection, only the vertical centre is restored.
void WallLayer::ScrollToSelection() {
  if (!selectedCell) {
    targetScrollY = wallHeight * 0.5f;
    return;
  }
  targetScrollX = selectedCell->position_x;
  const LmRect cellRect = selectedCell->GetRect();
  const LmRect r{cellRect.x - targetScrollX, cellRect.y - wallHeight * 0.5f, cellRect.width,
                 cellRect.height};
  const LmRect a = GetContentArea(true);
  // The area is shifted so that the window's centre is its origin, as the camera sees it.
  // ClampDistance reads contentArea, so it must be set before the call below.
  contentArea = LmRect{a.x - layoutWindowWidth * 0.5f, a.y - layoutWindowHeight * 0.5f, a.width,
                       a.height};
  targetDistance = ClampDistance(targetDistance);
  // Takes off the 0.05 that ClampDistance adds, so a cell at the smallest allowed distance exactly
  // fills the area. Multiplying by m turns window lengths into wall units.
  const float m = targetDistance - 0.05f;
  float shift = 0;
  const float top = contentArea.y * m;
  // With m at 0.5, an area starting at -300 gives a top of -150. A cell whose top is at -200 then
  // shifts the scroll by -50, which brings its edge level with the area.
  if (r.y < top) {
    shift = r.y - top;
  } else {
    const float bottom = contentArea.height * m + top;
    shift = std::max(r.y + r.height - bottom, 0.0f);
  }
  targetScrollY = shift + wallHeight * 0.5f;
  const float left = contentArea.x * m;
  if (left > r.x) {
    targetOffsetX = left - r.x;
  } else {
    const float right = contentArea.width * m + left;
    targetOffsetX = r.x + r.width > right ? right - (r.x + r.width) : 0;
  }
}

// Keeps a scroll position between the first column and the end of the content. In elastic mode an
// overshoot is damped rather than cut off: 81 units past the edge become 81 to the power of 0.75,
// which is 27. The upper bound is at least 1 above the lower one, even for an empty wall.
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
    // Keeps the camera far enough back for the whole selected cell to fit. A cell 300 units high
    // in an area 600 pixels high needs at least 0.5 + 0.05 = 0.55.
    d = std::max(d, std::max(r.height / contentArea.height, r.width / contentArea.width) + 0.05f);
  }
  // Written as a negation so that a NaN also ends up at 0.2.
  if (!(d > 0.2f))
    d = 0.2f;
  return std::min(d, maxDistance);
}

// A positive preference wins over the window height. Without a window the height counts as 0 and
// gives 2 rows, so the result is at least 1 in each case.
int32_t WallLayer::GetRowCount() const {
  int32_t preferred = 0;
  if (GetIntPreference(kPrefWallRows, preferred) && preferred > 0)
    return preferred;
  const float height = window ? window->bounds.height : 0;
  return height < kRowsThresholdHeight ? 2 : 3;
}

// Gives each cell its position, row and column from firstIndex on, and refreshes the layouts that
// cells hold. It does nothing until layout() has set a wall height, so cells added by SetFeed
// before that stay without a place.
void WallLayer::LayoutCells() {
  if (wallHeight < kTiny || rows <= 0 || cells.empty())
    return;
  cellHeight = std::floor(wallHeight / static_cast<float>(rows) - kCellGap + 0.5f);
  cellWidth = std::floor(cellHeight * kCellAspect + 0.5f);
  const float hw = std::floor(cellWidth * 0.5f), hh = std::floor(cellHeight * 0.5f);
  // cellHeight / baseDistance is the cell's height on screen at the base distance. Below 200, the
  // scale is chosen so that the layout is still 200 high: at a height of 120 and a distance of
  // 0.67 the screen height is about 179, so the scale becomes 0.6 and 120 / 0.6 is 200.
  thumbnailScale = cellHeight / baseDistance < 200 ? cellHeight * 0.005f : baseDistance;
  // firstIndex can be negative once items are loaded before the start. With 3 rows, index -1
  // belongs to column -1, row 2, and such a partly filled first column is counted at once in
  // columns below.
  const int32_t column = FloorDiv(firstIndex, rows);
  int32_t row = firstIndex - column * rows;
  float x = (cellWidth + kCellGap) * static_cast<float>(column);
  float y = (cellHeight + kCellGap) * static_cast<float>(row);
  columnStartX = x;
  int32_t columns = row != 0 ? 1 : 0;
  const AdPlacement* placement = Placement();
  const float adMargin = placement ? static_cast<float>(placement->ad_column_margin_pixels()) : 0;
  float marginTotal = 0;
  bool previousColumnAd = false;
  for (const auto& c : cells) {
    if (row == 0) {
      ++columns;
      // A column counts as an ad column by its top cell alone. The margin goes in front of it and
      // in front of the column after it, so the ads stand apart on both sides.
      const bool adColumn = c->item->advertisement == 1;
      if (adColumn || previousColumnAd) {
        x += adMargin;
        marginTotal += adMargin;
      }
      previousColumnAd = adColumn;
    }
    c->position_x = hw + x;
    c->position_y = hh + y;
    c->row = row + 1;
    c->column = columns;
    c->lastRow = row == rows - 1;
    // During a pending transition the selected layout is being prepared for full screen, and a
    // wall layout must not resize it back.
    if (c->layoutLayer && !transitionPending)
      ApplyDisplayStateGeometry(c->layoutLayer.get(), c->displayState);
    y += cellHeight + kCellGap;
    if (++row == rows) {
      y = 0;
      x += cellWidth + kCellGap;
      row = 0;
    }
  }
  contentWidth = (cellWidth + kCellGap) * static_cast<float>(columns) - kCellGap + marginTotal;
  contentHeight = (cellHeight + kCellGap) * static_cast<float>(rows) - kCellGap;
  // A drag may hold the scroll past the edge on purpose; mouseUp brings it back.
  if (!dragging && !selectedCell)
    targetScrollX = ClampScroll(targetScrollX, false);
}

// Gives a layout the size and scale that belong to a display state, then sets the state. States
// outside placeholder to full screen are ignored, as is a call before thumbnailScale is known. A
// new layout pass is requested only if one of the inputs changed, so repeated calls with the same
// geometry cost little.
void WallLayer::ApplyDisplayStateGeometry(OvLayoutLayer* layout, int state) {
  if (!layout || state < OvLayoutLayer::kDisplayPlaceholder || state > OvLayoutLayer::kDisplayFullScreen)
    return;
  const float k = state == OvLayoutLayer::kDisplaySelected ? kSelectedDetailScale : thumbnailScale;
  if (k <= 0)
    return;
  float w = cellWidth / k, h = cellHeight / k;
  if (state == OvLayoutLayer::kDisplaySelected) {
    const LmRect a = GetContentArea(true);
    float fit = 1;
    if (cellWidth > 0 && cellHeight > 0)
      fit = std::clamp(std::min(a.width / cellWidth, a.height / cellHeight), 0.0f, 1.0f);
    w = cellWidth * fit / kSelectedDetailScale;
    h = cellHeight * fit / kSelectedDetailScale;
  } else if (state == OvLayoutLayer::kDisplayFullScreen && window) {
    w = window->bounds.width;
    h = window->bounds.height;
  }
  bool relayout = false;
  if (layout->requested_width != w || layout->requested_height != h) {
    layout->requested_width = w;
    layout->requested_height = h;
    relayout = true;
  }
  if (layout->layout_scale != k) {
    layout->layout_scale = k;
    relayout = true;
  }
  if (!layout->second_layout_option) {
    layout->second_layout_option = true;
    relayout = true;
  }
  if (relayout)
    layout->RequestLayout(false);
  layout->SetDisplayState(state);
}

void WallLayer::ClearCells() {
  feed.reset();
  // The slots point into cells, so they are freed before the cells are destroyed.
  for (ThumbnailLoaderSlot& slot : thumbnailLoaders)
    FreeSlot(slot);
  selectedCell = hoveredCell = nullptr;
  cells.clear();
  firstIndex = 0;
  // A wall height of 0 makes the next layout() treat the wall as new, and it holds LayoutCells
  // back until then.
  viewWidth = wallHeight = 0;
  scrollX = ClampScroll(0, false);
  scrollY = targetScrollY = 0;
  // The target lies a little to the right of the start, 200 units for 2 rows, so the wall eases in
  // when it opens.
  targetScrollX = static_cast<float>(rows) * 100 + scrollX;
  distance = targetDistance = baseDistance;
  visibleFirst = visibleEnd = 0;
  targetOffsetX = offsetX = 0;
  wheelSinceSelect = 0;
  selectionTimer = 0;
}

// Turns the absolute item indices of the visible range into positions in cells. The clamps matter
// when SetFeed has changed the cell list since the range was last worked out.
IndexRange WallLayer::VisibleCells() const {
  return IndexRange{std::max(visibleFirst - firstIndex, 0),
                    std::min(visibleEnd - firstIndex, static_cast<int32_t>(cells.size()))};
}

size_t WallLayer::busy_loaders() const {
  return static_cast<size_t>(std::count_if(thumbnailLoaders.begin(), thumbnailLoaders.end(),
                                           [](const ThumbnailLoaderSlot& s) { return s.cell; }));
}

// Finds the visible cells, asks the feed for the items around them, spreads the thumbnail loaders
// over them and drops thumbnails far outside. It works with the target scroll and distance, not
// the current ones, so loading starts where the camera is heading.
void WallLayer::UpdateVisibleRange() {
  const float half = targetDistance * viewWidth * 0.5f;
  const float left = targetScrollX - half, right = targetScrollX + half;
  const int32_t count = static_cast<int32_t>(cells.size());
  const bool laidOut = thumbnailScale != 0;
  int32_t c = count, m = -1;
  if (laidOut) {
    for (int32_t i = 0; i < count; ++i) {
      const LmRect r = cells[static_cast<size_t>(i)]->GetRect();
      // c becomes the first cell whose right edge passes the view's left edge, and m the last
      // whose left edge is still inside. Both scans rely on cells being ordered from left to
      // right.
      if (r.x + r.width > left) {
        c = i;
        break;
      }
    }
    for (int32_t i = c; i < count; ++i) {
      if (cells[static_cast<size_t>(i)]->GetRect().x > right)
        break;
      m = i;
    }
    if (c < count && m >= c) {
      visibleFirst = firstIndex + c;
      visibleEnd = firstIndex + m + 1;
    } else {
      visibleFirst = visibleEnd = 0;
    }
  }
  const int32_t prefetch = kPrefetchColumns * rows;
  if (feed) {
    const IndexRange wanted{visibleFirst - prefetch, visibleEnd + prefetch};
    // Compared with the range already pending, so that a wall at rest does not repeat its request
    // each frame.
    if (!(feed->pendingRange == wanted))
      feed->RequestRange(wanted);
  }
  if (laidOut && count > 0) {
    int32_t lo = 0, hi = 0;
    if (c >= count || m < c) {
      // Nothing in view: no thumbnails to ask for.
      lo = 0;
      // A range from 0 to -1 contains no index, so each thumbnail is checked for release in the
      // loop below.
      hi = -1;
    } else if (c == 0) {
      lo = 0;
      hi = std::min(m + prefetch, count - 1);
      for (int32_t i = lo; i <= hi; ++i) {
        if (!RequestThumbnail(cells[static_cast<size_t>(i)].get()))
          break;
      }
    } else {
      // Loads outwards from the middle, so the few loaders serve the centre of the view first.
      // With c 6, m 17 and a prefetch of 6 the order is 11, 12, 10, 13, 9 and so on, within 0 to
      // 23. The first refusal means that all loaders are busy, and the rest waits for a later
      // frame.
      const int32_t centre = (c + m) / 2;
      lo = std::max(c - prefetch, 0);
      hi = std::min(m + prefetch, count - 1);
      if (hi >= lo && RequestThumbnail(cells[static_cast<size_t>(centre)].get())) {
        const int32_t reach = std::max(centre - lo, hi - centre);
        for (int32_t j = 1; j <= reach; ++j) {
          if (centre + j <= hi && !RequestThumbnail(cells[static_cast<size_t>(centre + j)].get()))
            break;
          if (centre - j >= lo && !RequestThumbnail(cells[static_cast<size_t>(centre - j)].get()))
            break;
        }
      }
    }
    for (int32_t i = 0; i < count; ++i) {
      if (i >= lo && i <= hi)
        continue;
      WallCell* cell = cells[static_cast<size_t>(i)].get();
      if (!cell->thumbnail)
        continue;
      const LmRect r = cell->GetRect();
      // Only thumbnails more than kReleaseMargin outside the view are dropped, so a small scroll
      // back finds them still loaded. RequestThumbnail moves the cell from the none state back to
      // the placeholder when it is wanted again.
      if (r.x - kReleaseMargin > right || r.x + r.width + kReleaseMargin < left) {
        cell->thumbnail = nullptr;
        cell->SetDisplayState(OvLayoutLayer::kDisplayNone);
      }
    }
  }
  // The timer keeps running until the layout shows a thumbnail, so an item selected before its
  // image has arrived still changes to the selected state afterwards.
  if (selectionTimer != 0 && GetFrameClock() >= selectionTimer && selectedCell &&
      selectedCell->layoutLayer) {
    const int32_t shown = selectedCell->layoutLayer->display_state;
    if (shown == OvLayoutLayer::kDisplayThumbnail || shown == OvLayoutLayer::kDisplayThumbnailHover) {
      selectedCell->SetDisplayState(OvLayoutLayer::kDisplaySelected);
      selectionTimer = 0;
    }
  }
}

// Returns false only when no loader is free, which tells the caller to stop asking. A cell that
// has its thumbnail, or is already being loaded, counts as served.
bool WallLayer::RequestThumbnail(WallCell* cell) {
  if (cell->displayState == OvLayoutLayer::kDisplayNone)
    cell->SetDisplayState(OvLayoutLayer::kDisplayPlaceholder);
  if (cell->thumbnail)
    return true;
  ThumbnailLoaderSlot* free = nullptr;
  for (ThumbnailLoaderSlot& slot : thumbnailLoaders) {
    if (slot.cell == cell)
      return true;
    if (!slot.cell && !free)
      free = &slot;
  }
  if (!free)
    return false;
  // Set before Load is called, because a load can finish inside that call and thumbnailLoaded
  // skips slots without a cell.
  free->cell = cell;
  const BitmapSize max = Bitmap::GetMaxThumbnailSize();
  free->loader->set_max_size(max.width, max.height);
  std::vector<std::u16string> candidates;
  for (const MediaContent& media : cell->item->GetThumbnails())
    candidates.push_back(media.url);
  // An empty list fails inside Load, which frees the slot again.
  if (feed)
    free->loader->Load(candidates, feed->GetUrl(), feed->GetLocalReadScope());
  else
    free->loader->Load(candidates, std::u16string());
  return true;
}

void WallLayer::thumbnailLoaded(ImageLoaderBase* base) {
  // Only the two final states matter; other changes leave the slot in use.
  if (base->state() != ImageLoaderBase::kLoaded && base->state() != ImageLoaderBase::kFailed)
    return;
  for (ThumbnailLoaderSlot& slot : thumbnailLoaders) {
    if (slot.loader.get() != base || !slot.cell)
      continue;
    WallCell* cell = slot.cell;
    BitmapPtr bitmap = slot.loader->bitmap();
    if (!bitmap)
      bitmap = Bitmap::LoadUrl(std::u16string(), 0);
    cell->SetThumbnail(bitmap);
    // Only a placeholder is switched to its thumbnail. A cell that has moved on to another state
    // keeps it.
    if (cell->displayState == OvLayoutLayer::kDisplayPlaceholder)
      cell->SetDisplayState(OvLayoutLayer::kDisplayThumbnail);
    FreeSlot(slot);
    return;
  }
}

void WallLayer::FreeSlot(ThumbnailLoaderSlot& slot) {
  // The cell is cleared before Reset, so a signal raised by the reset finds no cell to deliver to.
  slot.cell = nullptr;
  if (slot.loader->state() != ImageLoaderBase::kIdle)
    slot.loader->Reset();
}

// Follows the selected layout through its stages. In a pending transition it is resumed once
// measured if the wall is level, or else by update() when the tilt is small enough; when it starts
// applying, the owner may switch. Outside a transition, the applying stage aims the camera again,
// since the cell's size may have changed.
void WallLayer::selectedLayoutStateChanged(OvLayoutLayer* layout) {
  if (!layout)
    return;
  if (layout->layout_state == OvLayoutLayer::kLayoutLoadingMedia && owner) {
    owner->ItemLayoutLoaded(layout);
  } else if (layout->layout_state == OvLayoutLayer::kLayoutMeasured && transitionPending) {
    if (tilt == 0)
      layout->SetPaused(false);
  } else if (layout->layout_state == OvLayoutLayer::kLayoutApplying) {
    if (!transitionPending) {
      ScrollToSelection();
    } else {
      transitionPending = false;
      if (owner && owner->transition_from() == this)
        owner->StartTransition();
    }
  }
}

// Drawing.

void WallLayer::attachedToWindow(Window* /*target*/) {
  // The effects are created at the first draw, when the window's effects level and size are read.
  effectsNeedCreating = true;
}

void WallLayer::detachedFromWindow(Window* /*target*/) {
  // These were made for the window that is being left, so they are released here and created
  // afresh for the next one.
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
    // The lit floor is drawn only when no background preference is set.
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
      // Back to the blend mode that the layers drawn after the floor rely on.
      target->SetBlendMode(kBlendPremultiplied);
      backgroundEffect->End();
    }
  }
  ApproachValue(dragBlend, target->buttons_down[0] ? 1.0f : 0.0f,
                std::min(kDragBlendRate * target->frame_delta, 1.0f));
  const float lagPixels = target->pixels_per_unit > 0
                              ? std::fabs(targetScrollX - scrollX) / target->pixels_per_unit
                              : 0;
  // The speed is capped first and then weighted by dragBlend, which rises while the first button
  // is held. A lag of 12 pixels at a blend of 0.5 gives 8 * 0.5 = 4. Without a recent drag the
  // blend is near 0, so wheel scrolling hardly blurs.
  wallSpeed = std::min(lagPixels, kMaxWallSpeed) * dragBlend;
  if (motionBlurEffect && motionBuffer && wallSpeed > kBlurSpeed) {
    motionBuffer->Begin();
    target->Clear(0, 0, 0, 0);
    // From here until postDraw ends the pass, drawing lands in motionBuffer. The flag makes sure
    // that each Begin gets its End.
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

// Input.

bool WallLayer::scrollWheel(const InputEvent& event) {
  // Zoom comes first: ScrollBy ends in ScrollToSelection even for a dx of 0, so the selected cell
  // is aimed at again for the new distance.
  ZoomBy(event.wheel_dy);
  ScrollBy(event.wheel_dx);
  return true;
}

void WallLayer::ZoomBy(float dy) {
  if (!zoomEnabled)
    return;
  // Each unit of dy changes the distance by 5 percent. A dy of 5 multiplies it by 1.05 to the
  // power of -5, about 0.78, which brings the wall closer.
  targetDistance = ClampDistance(targetDistance * std::pow(kZoomBase, -dy));
  StatsLog* log = LogOf(controller);
  if (log && dy > 0)
    log->LogBackgroundEvent(UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundZoomIn);
  else if (log && dy < 0)
    log->LogBackgroundEvent(UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundZoomOut);
}

void WallLayer::ScrollBy(float dx) {
  if (selectedCell) {
    wheelSinceSelect += dx;
    InteractiveModeMgr* mode = controller ? controller->GetInteractiveModeMgr() : nullptr;
    // Small wheel movements add up and leave the selection alone until the sum reaches 15 either
    // way: 5 and then 9 keep it, and one more drops it. Movements in opposite directions cancel
    // out. In interactive mode the wheel does not drop the selection at all.
    if ((mode && mode->active) || std::fabs(wheelSinceSelect) < kWheelKeepsSelection) {
      ScrollToSelection();
      return;
    }
    if (FeedController* feeds = FeedsOf(controller))
      feeds->DeselectAll();
  }
  // A viscosity of (nearly) 0 holds the wall still, as it holds a drag.
  if (dx != 0 && viscosity >= kTiny) {
    if (StatsLog* log = LogOf(controller))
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
  // Must come before dragging is set, because UpdateCursor does nothing during a drag. This call
  // shows the closed hand, which then stays until mouseUp.
  UpdateCursor();
  dragging = true;
  return true;
}

void WallLayer::mouseDragged(const InputEvent& event) {
  if (viscosity < kTiny)
    return;
  // Measured from the scroll position at mouseDown, so drag_dx is the whole way since the press
  // and steps do not accumulate. The elastic clamp lets the wall be pulled past its ends.
  targetScrollX = ClampScroll(
      dragStartScrollX - pixelsPerUnit / viscosity * event.drag_dx * kDragUnitsPerPixel, true);
  if (selectedCell) {
    if (FeedController* feeds = FeedsOf(controller))
      feeds->DeselectAll();
  }
}

void WallLayer::mouseUp(const InputEvent& event) {
  // Whole-pixel moves come back through plane units a hair off; a move of
  // exactly 4 pixels is still a click.
  const float pixels = std::round(std::fabs(pixelsPerUnit * event.drag_dx) * 1000) / 1000;
  // A longer move was a drag and is only logged here. A click on the background drops the
  // selection, or with none selected returns to the base distance.
  if (pixels > kClickSlopPixels) {
    if (StatsLog* log = LogOf(controller))
      log->LogBackgroundEvent(UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundDragWallBg);
  } else if (selectedCell) {
    if (FeedController* feeds = FeedsOf(controller))
      feeds->DeselectAll();
  } else {
    targetDistance = baseDistance;
  }
  // The rubber band springs back through the easing.
  if (!selectedCell)
    targetScrollX = ClampScroll(targetScrollX, false);
  // Cleared before UpdateCursor, which would otherwise return without restoring the open hand.
  dragging = false;
  UpdateCursor();
}

void WallLayer::mouseEntered() {
  if (!dragging)
    SetCursorKind(kCursorOpenHand);
}

// Walks up from the hovered layer to the direct child of the wall, so a pointer over a part inside
// a cell finds that cell. A direct child that is no visible cell, such as fadeLayer, leads on to
// the wall itself and counts as background. A layer outside the wall leaves both results empty.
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
  if (StatsLog* log = LogOf(controller))
    log->TrackItem(kTrackMouseIn, cell->item);
  // Hover starts only from a thumbnail state that is already committed, while CellExited checks
  // the requested state, so a hover that has not been committed yet is undone as well.
  if (cell != selectedCell && cell->layoutLayer &&
      cell->layoutLayer->committed_display_state == OvLayoutLayer::kDisplayThumbnail)
    cell->SetDisplayState(OvLayoutLayer::kDisplayThumbnailHover);
}

void WallLayer::CellExited(WallCell* cell) {
  if (StatsLog* log = LogOf(controller)) {
    log->LogItemEvent(cell->item, kTrackMouseOut);
    log->ClearHoveredItem();
  }
  if (cell != selectedCell && cell->layoutLayer &&
      cell->layoutLayer->display_state == OvLayoutLayer::kDisplayThumbnailHover)
    cell->SetDisplayState(OvLayoutLayer::kDisplayThumbnail);
}

// A caller that already has the hover result passes it in and saves the walk through the layers.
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
  // Remembered even without a window, so this field tells the last kind asked for, not what is on
  // screen.
  cursorKind = kind;
}

void WallLayer::ReadPreferences() {
  GetBoolPreference(kPrefWallZoom, zoomEnabled);
  GetFloatPreference(kPrefWallTilt, maxTilt);
  GetFloatPreference(kPrefWallViscosity, viscosity);
}

void WallLayer::preferenceChanged(const std::u16string& changed) {
  std::u16string key = changed;
  ToLowerWide(key);
  // Only the count changes here; the cells keep their places until the next layout(). The other
  // preferences are read where they are used and so take effect at once.
  if (key == kPrefWallRows)
    rows = GetRowCount();
  else if (key == kPrefWallZoom)
    GetBoolPreference(kPrefWallZoom, zoomEnabled);
  else if (key == kPrefWallTilt)
    GetFloatPreference(kPrefWallTilt, maxTilt);
  else if (key == kPrefWallViscosity)
    GetFloatPreference(kPrefWallViscosity, viscosity);
}

const BitmapImage& WallLayer::GetNotFoundIcon() {
  // Looked up again while the atlas had not been loaded at construction.
  if (!notFoundIcon.bitmap)
    notFoundIcon = UIParts::Instance().GetPart(kNotFoundIconPart);
  return notFoundIcon;
}

}  // namespace lumetra
