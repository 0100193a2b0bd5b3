// The wall's grid and selection: the cells of the shown feed in columns of
// rows (with the ad columns placed between them), their layouts and display
// states, the selection and its hand-over to the detail view and back, and
// the preferences the grid reads. Loading lives in wall_layer_loading.cc,
// motion, input and drawing in wall_layer_motion.cc.

#include "src/core/views/wall_layer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "src/core/app/application_thread.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/preferences.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/drag_pane.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/interactive_mode_mgr.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr float kRowsThresholdHeight = 800;
// Equal to 2^-23, about 0.00000012. LayoutCells takes a wall height below it as "no height yet"
// and places nothing.
constexpr float kTiny = 1.0f / (1 << 23);
constexpr double kSelectionDelay = 0.1;

// A content area thinner than this gives the camera nothing to fit.
constexpr float kMinContentSide = 1;
constexpr char kNotFoundIconPart[] = "icon.notfound";
// A selected layout is laid out at cell size / 0.2, five times the cell. kSelectedSizeFactor is
// the reciprocal, so change the two together or the published selected size stops matching the
// size that is requested.
constexpr float kSelectedDetailScale = 0.2f;
constexpr float kSelectedSizeFactor = 5;
constexpr char16_t kSysWallThumbnailWidth[] = u"sys.wall-thumbnail-width";
constexpr char16_t kSysWallThumbnailHeight[] = u"sys.wall-thumbnail-height";
constexpr char16_t kSysWallSelectedWidth[] = u"sys.wall-selected-width";
constexpr char16_t kSysWallSelectedHeight[] = u"sys.wall-selected-height";

// Rounds toward minus infinity, where the built-in division rounds toward zero. Indexes left of
// zero need this to land in the right column: for -1 with 3 rows, q is 0 and the remainder -1, so
// the result is -1 and the row is -1 + 3 = 2, the bottom of column -1. |b| must not be 0.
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
  for (ThumbnailLoaderSlot& slot : thumbnailLoaders) {
    slot.loader = std::make_unique<ImageLoader>();
    slot.loader->finished.connect(this, &WallLayer::thumbnailLoaded);
  }
  ClearCells();
  ReadPreferences();
  // Registered last, so that a change notice finds the starting values already read.
  Preferences::Instance().AddListener(this);
}

// Callbacks into the wall are cut off first. The slots are freed while the cells they may point at
// still exist, and the two raw cell pointers are cleared before the cells are destroyed.
WallLayer::~WallLayer() {
  Preferences::Instance().RemoveListener(this);
  ReleaseAds();
  for (ThumbnailLoaderSlot& slot : thumbnailLoaders) {
    slot.loader->finished.disconnect(this);
    FreeSlot(slot);
  }
  selectedCell = hoveredCell = nullptr;
  cells.clear();
}

StatsLog* WallLayer::Log() const {
  return controller ? controller->GetStatsLog() : nullptr;
}

FeedController* WallLayer::Feeds() const {
  return controller ? controller->GetFeedController() : nullptr;
}

// Runs for a new feed and again for each update of the same one. A new feed starts from an empty
// wall; an update matches the existing cells to the new range by item. While ads are needed and
// none are there, it returns before touching the cells and has to be called again to build them.
void WallLayer::SetFeed(const ContentFeedPtr& shown) {
  DCHECK_ON_APPLICATION_THREAD();
  FeedController* feeds = Feeds();
  const ContentFeedPtr current = feeds ? feeds->GetCurrentFeed() : ContentFeedPtr();
  // The ads belong to the controller's current feed, which is compared separately from |shown|.
  if (adFeed != current) {
    ReleaseAds();
    adFeed = current;
  }
  // The column arithmetic divides by the row count, which may still be 0 before the first
  // layout().
  if (rows == 0)
    rows = GetRowCount();
  const bool changed = shown != feed;
  if (changed) {
    // ClearCells also resets |feed|, so the new feed is assigned after it.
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
    // During this wait a changed feed shows an empty wall, while an updated feed keeps its old
    // cells.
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
  // With no ads to fit in, the shown range is simply the loaded range. The same fallback serves an
  // empty shown range.
  if (feed && (!adRequest || adRequest->exhausted() || shownFirst >= shownEnd)) {
    shownFirst = feed->loadedRange.begin;
    shownEnd = feed->loadedRange.end;
  }
  // Cells stay with their items across updates, and with them their
  // thumbnails.
  std::map<ContentItem*, std::unique_ptr<WallCell>> kept;
  // The key is the item's address, so a cell is kept only if the feed still holds the same item
  // object, not merely an equal one.
  for (auto& c : cells)
    kept[c->item.get()] = std::move(c);
  cells.clear();
  firstIndex = shownFirst;
  if (feed)
    PlaceCells(kept);
  // PlaceCell took the reused cells out of the map, so those left here are about to be destroyed.
  // The selection, the hover and any loader slot pointing at them must be let go before
  // kept.clear().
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
  // After a feed change this returns at once, because ClearCells set the wall height to 0. The
  // cells then get their places in the next layout().
  LayoutCells();
  // An update keeps its selected cell, so the controller's selection is looked up for a new feed
  // only. The scroll target set here is provisional: layout() repeats ScrollToSelection once the
  // cells have positions.
  if (changed && feed && feeds) {
    if (ContentItemPtr selected = feeds->GetSelectedItem())
      SelectCell(FindCell(selected));
  }
  if (InteractiveModeMgr* mode = controller ? controller->GetInteractiveModeMgr() : nullptr)
    fadeLayer.refresh = mode->active;
}

// Appends the item's old cell if there is one, else a new one. The entry is erased so that what
// remains in |kept| is exactly what SetFeed must let go; an item that comes up a second time gets
// a new cell.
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

// Fills the cells column by column, top to bottom. Feed indexes count from the start of the feed
// while |items| starts at loadedRange.begin, hence i - base. With 3 rows and a first index of 7
// the walk starts in column 2, row 1; with a column spacing of 4, items 7 and 8 finish that column
// and column 3 becomes an ad column.
void WallLayer::PlaceCells(std::map<ContentItem*, std::unique_ptr<WallCell>>& kept) {
  const ContentItemList& items = feed->GetItems();
  const int32_t base = feed->loadedRange.begin;
  const int32_t end = std::min(shownEnd, base + static_cast<int32_t>(items.size()));
  const AdPlacement* placement = Placement();
  int32_t i = std::max(shownFirst, base);
  int32_t column = FloorDiv(i, rows);
  int32_t row = i - column * rows;
  size_t nextAd = 0;
  // Keeps two ad columns from following each other. With a spacing of 1 every column would
  // qualify, and this flag puts a full column of items between them.
  bool afterAdColumn = false;
  while (i < end) {
    if (placement && row == 0 && !afterAdColumn && (column + 1) % placement->column_spacing() == 0) {
      const std::vector<int32_t> adRows = ComputeAdRows(*placement, column, rows);
      // Rows not meant for ads, and ad rows once the queue has run dry, take feed items, so the
      // column has no holes. An ad does not advance |i|, so there can be more cells than items.
      for (int32_t r = 0; r < rows && i < end; ++r) {
        const bool adRow = std::find(adRows.begin(), adRows.end(), r) != adRows.end();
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

// An item without a cell, or a null one, clears the selection.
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
  selectionTimer = 0;
  // The selected item's layout goes full screen first: the switch starts
  // once it is rendered (selectedLayoutStateChanged), and the layout waits
  // for the tilt to settle.
  if (selectedCell && selectedCell->layoutLayer) {
    // While this is set, LayoutCells leaves the layouts' geometry alone; otherwise a resize would
    // pull the full-screen layout back to its cell's size.
    transitionPending = true;
    selectedCell->layoutLayer->SetPaused(true);
    return;
  }
  if (owner && owner->transition_from() == this)
    owner->StartTransition();
}

// Puts the layout back to its selected size before it runs again, as it may already have been
// sized for the full screen.
void WallLayer::CancelTransitionOut() {
  transitionPending = false;
  if (selectedCell && selectedCell->layoutLayer) {
    ApplyDisplayStateGeometry(selectedCell->layoutLayer.get(), OvLayoutLayer::kDisplaySelected);
    selectedCell->layoutLayer->SetPaused(false);
  }
}

// Only the layout leaves: the cell stays selected, so that AdoptTransitionLayout can hand one back
// to it. With no selection both outputs stay untouched.
void WallLayer::TakeTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout, LmRect& rect) {
  if (!selectedCell)
    return;
  if (StatsLog* log = Log())
    log->LogItemEvent(selectedCell->item, kItemDeselectWall);
  rect = selectedCell->GetWindowRect();
  layout = selectedCell->DetachLayout();
  hoveredCell = nullptr;
}

// Works out where the selected item will land by putting cell and camera in their final state at
// once and measuring there. ScrollToSelection goes by selectedCell, so the result holds when the
// target is that cell.
void WallLayer::GetTransitionTarget(OvLayoutLayer* layout, LmRect& rect) {
  FeedController* feeds = Feeds();
  WallCell* target = feeds ? FindCell(feeds->GetSelectedItem()) : nullptr;
  if (!target)
    return;
  LayoutIfNeeded();
  targetDistance = kSelectedDistance;
  target->SetDisplayState(OvLayoutLayer::kDisplaySelected);
  selectionTimer = 0;
  // The incoming layout will replace the cell's own, which is dropped here. Until it is adopted
  // the cell has no layout to take a size or frame style from, so both are copied from the
  // incoming one.
  if (layout) {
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
  // The landing rectangle is measured on the untilted wall.
  offsetX = targetOffsetX;
  tilt = 0;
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

LmRect WallLayer::GetContentArea(bool narrow) const {
  if (controller && controller->GetMainLayer())
    return controller->GetMainLayer()->hud.GetContentArea(narrow);
  return window ? LmRect{0, 0, window->bounds.width, window->bounds.height} : LmRect{};
}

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
  // A previous height of 0 means the first layout or one after ClearCells. The camera then starts
  // afresh even if the base distance has not changed.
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
  // The camera jumps to its target only on a reset or a new window size. Doing it in every layout
  // would cut off a scroll that is still easing.
  if (reset || windowWidth != layoutWindowWidth || windowHeight != layoutWindowHeight) {
    pixelsPerUnit = window ? window->pixels_per_unit : 0;
    viewWidth = windowWidth;
    layoutWindowWidth = windowWidth;
    layoutWindowHeight = windowHeight;
    LayoutCells();
    ScrollToSelection();
    scrollX = targetScrollX;
    scrollY = targetScrollY;
  }
  if (window)
    fadeLayer.SetBounds(window->view_rect);
  PublishSizes();
}

void WallLayer::PublishSizes() {
  InMemoryPropertyGroup* sys = SharedServiceMgr::Instance().systemProperties.get();
  // The thumbnail scale is 0 until LayoutCells has run, and the sizes below divide by it.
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

// The vector owns the cell. The returned pointer stays good when the vector grows, since only the
// unique_ptr moves, and ends with the cell's removal.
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

// The selection wins, then the first cell when the view begins there, then one near the middle of
// the visible range. Null means no cells or nothing visible.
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
  // Moves to the second row of the middle column. With 3 rows, a first index of 0 and cells 6 to
  // 17 visible, k is 23 / 2 = 11, then 11 + 1 - 2 = 10: column 3, row 1. The clamps below cover a
  // single row and a short last column.
  k = k + 1 - (k % rows);
  k = std::min(k, static_cast<int32_t>(cells.size()) - 1);
  k = std::max(k, 0);
  return cells[static_cast<size_t>(k)].get();
}

ContentItemPtr WallLayer::GetCenterItem() const {
  WallCell* center = GetCenterCell();
  return center ? center->item : ContentItemPtr();
}

void WallLayer::SelectCell(WallCell* cell) {
  DCHECK_ON_APPLICATION_THREAD();
  if (cell == selectedCell)
    return;
  StatsLog* log = Log();
  if (WallCell* previous = selectedCell) {
    if (log) {
      log->LogItemEvent(previous->item, kItemDeselectWall);
      log->TrackItem(kItemShowThumbnail, previous->item);
    }
    // Cleared before the display state changes, so that anything this sets off no longer finds the
    // old cell selected.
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
    // The new cell is not switched to the selected state here; the timer leaves a short pause
    // first, so stepping quickly past cells need not bring up each one's selected layout.
    selectionTimer = GetFrameClock() + kSelectionDelay;
    UpdateCursor();
    targetDistance = kSelectedDistance;
  } else {
    targetDistance = baseDistance;
  }
  ScrollToSelection();
  // Without a selection ScrollToSelection sets only the vertical target, so the horizontal one is
  // brought back within the content here.
  if (!selectedCell) {
    targetScrollX = ClampScroll(targetScrollX, false);
    wheelSinceSelect = 0;
  }
}

// Cells run down the columns, so an offset of 1 is the next cell below and an offset of |rows| is
// normally the next column. Steps past either end are ignored, not wrapped. With nothing selected
// the offset is not used and the center cell is chosen. The choice goes through the feed
// controller, not straight to SelectCell.
void WallLayer::SelectRelative(int32_t offset) {
  FeedController* feeds = Feeds();
  if (!feeds)
    return;
  if (selectedCell) {
    for (size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].get() != selectedCell)
        continue;
      // Widened to 64 bits so that a large offset cannot overflow before the range check.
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
  // An ad has its link opened instead of the detail view.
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
  if (StatsLog* log = Log()) {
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

// Centers the selected cell horizontally, then moves the view just enough to bring it inside the
// narrow content area. Both rectangles are taken relative to the middle of the view, the cell in
// wall units and the area in pixels.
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
  contentArea = LmRect{a.x - layoutWindowWidth * 0.5f, a.y - layoutWindowHeight * 0.5f, a.width,
                       a.height};
  targetDistance = ClampDistance(targetDistance);
  // Multiplying by this turns pixels into wall units at the target distance, which is why the
  // distance is clamped first. The 0.05 equals WallCell::kSelectedLift, the amount the selected
  // cell comes forward.
  const float m = targetDistance - 0.05f;
  float shift = 0;
  // With an area from y = -300, 500 high, and m = 0.5, the limits are -150 and 100. A cell from
  // -120, 240 high, ends at 120, so the shift is 20; one starting at -170 gets -20.
  const float top = contentArea.y * m;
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

// A positive preference wins. Otherwise windows under 800 high get 2 rows and others 3; no window
// counts as height 0.
int32_t WallLayer::GetRowCount() const {
  int32_t preferred = 0;
  if (GetIntPreference(kPrefWallRows, preferred) && preferred > 0)
    return preferred;
  const float height = window ? window->bounds.height : 0;
  return height < kRowsThresholdHeight ? 2 : 3;
}

void WallLayer::LayoutCells() {
  if (wallHeight < kTiny || rows <= 0 || cells.empty())
    return;
  cellHeight = std::floor(wallHeight / static_cast<float>(rows) - kCellGap + 0.5f);
  cellWidth = std::floor(cellHeight * kCellAspect + 0.5f);
  const float hw = std::floor(cellWidth * 0.5f), hh = std::floor(cellHeight * 0.5f);
  // Keeps the height a thumbnail layout is asked for, cellHeight / thumbnailScale, at 200 or more.
  // With a base distance of 1, a cell 150 high gets 0.75 and so 200, while one 300 high gets 1 and
  // stays at 300.
  thumbnailScale = cellHeight / baseDistance < 200 ? cellHeight * 0.005f : baseDistance;
  const int32_t column = FloorDiv(firstIndex, rows);
  int32_t row = firstIndex - column * rows;
  float x = (cellWidth + kCellGap) * static_cast<float>(column);
  float y = (cellHeight + kCellGap) * static_cast<float>(row);
  columnStartX = x;
  // The loop counts a column when it meets row 0, so a first column that starts partway down is
  // counted here.
  int32_t columns = row != 0 ? 1 : 0;
  const AdPlacement* placement = Placement();
  const float adMargin = placement ? static_cast<float>(placement->ad_column_margin_pixels()) : 0;
  float marginTotal = 0;
  bool previousColumnAd = false;
  for (const auto& c : cells) {
    if (row == 0) {
      ++columns;
      // The top cell decides whether this is an ad column. The margin goes before an ad column and
      // before the column after it: with a margin of 10, a normal, an ad and a normal column move
      // right by 0, 10 and 20.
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
  // A drag or a selection sets its own scroll target, which clamping here would disturb.
  if (!dragging && !selectedCell)
    targetScrollX = ClampScroll(targetScrollX, false);
}

// Asks for a size of cell / k at scale k, so the drawn result fills the cell. State "none" has no
// geometry and is ignored.
void WallLayer::ApplyDisplayStateGeometry(OvLayoutLayer* layout, int state) {
  if (!layout || state < OvLayoutLayer::kDisplayPlaceholder || state > OvLayoutLayer::kDisplayFullScreen)
    return;
  const float k = state == OvLayoutLayer::kDisplaySelected ? kSelectedDetailScale : thumbnailScale;
  if (k <= 0)
    return;
  float w = cellWidth / k, h = cellHeight / k;
  if (state == OvLayoutLayer::kDisplaySelected) {
    const LmRect a = GetContentArea(true);
    // Shrinks a selected layout that would not fit the content area and never enlarges it. A 400
    // by 300 cell in an 800 by 240 area gives min(2, 0.8) = 0.8, so 1600 by 1200 is requested
    // instead of 2000 by 1500.
    float fit = 1;
    if (cellWidth > 0 && cellHeight > 0)
      fit = std::clamp(std::min(a.width / cellWidth, a.height / cellHeight), 0.0f, 1.0f);
    w = cellWidth * fit / kSelectedDetailScale;
    h = cellHeight * fit / kSelectedDetailScale;
  } else if (state == OvLayoutLayer::kDisplayFullScreen && window) {
    w = window->bounds.width;
    h = window->bounds.height;
  }
  // LayoutCells comes through here for its cells each time, so a new layout is requested only if
  // something really changed.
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
  for (ThumbnailLoaderSlot& slot : thumbnailLoaders)
    FreeSlot(slot);
  selectedCell = hoveredCell = nullptr;
  cells.clear();
  firstIndex = 0;
  viewWidth = wallHeight = 0;
  scrollX = ClampScroll(0, false);
  scrollY = targetScrollY = 0;
  // Lies rows * 100 beyond the start, 300 for 3 rows. LayoutCells clamps it to the content once
  // there are cells and neither a drag nor a selection.
  targetScrollX = static_cast<float>(rows) * 100 + scrollX;
  distance = targetDistance = baseDistance;
  visibleFirst = visibleEnd = 0;
  targetOffsetX = offsetX = cellsSpan = 0;
  tilt = 0;
  wheelSinceSelect = 0;
  selectionTimer = 0;
}

// Turns wall-wide indexes into positions in |cells|. The end can lie below the beginning, as with
// nothing visible and a first index of 5, which gives 0 to -5; a loop that runs while i < end then
// does nothing.
IndexRange WallLayer::VisibleCells() const {
  return IndexRange{std::max(visibleFirst - firstIndex, 0),
                    std::min(visibleEnd - firstIndex, static_cast<int32_t>(cells.size()))};
}

void WallLayer::ReadPreferences() {
  GetBoolPreference(kPrefWallZoom, zoomEnabled);
  GetFloatPreference(kPrefWallTilt, maxTilt);
  GetFloatPreference(kPrefWallViscosity, viscosity);
}

void WallLayer::preferenceChanged(const std::u16string& changed) {
  std::u16string key = changed;
  // Makes the match ignore case, which requires the key constants to be lower case.
  ToLowerWide(key);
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
