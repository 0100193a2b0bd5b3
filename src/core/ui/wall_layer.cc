#include "src/core/ui/wall_layer.h"

#include <map>

#include "src/core/app/application_thread.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/preferences.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/ui/content_layer.h"
#include "src/core/ui/drag_pane.h"
#include "src/core/ui/feed_controller.h"
#include "src/core/ui/interactive_mode_mgr.h"
#include "src/core/ui/ui_controller.h"

namespace lumetra {

namespace {

constexpr uint16_t kKeySpace = 32;
constexpr float kRowsThresholdHeight = 800;

StatsLog* LogOf(UIController* controller) {
  return controller ? controller->GetStatsLog() : nullptr;
}

}  // namespace

// Cells.

WallCell::WallCell(WallLayer* owner, ContentItemPtr shown) : wall(owner), item(std::move(shown)) {
  bounds = LmRect{0, 0, WallLayer::kCellWidth, WallLayer::kCellHeight};
  if (wall) {
    wall->AddChild(this);
    MakeLayout();
  }
}

WallCell::~WallCell() = default;

void WallCell::MakeLayout() {
  layout = std::make_unique<OvLayoutLayer>(wall ? wall->controller : nullptr);
  layout->listener = this;
  layout->requested_width = bounds.width;
  layout->requested_height = bounds.height;
  layout->SetPropertyGroup(item);
  layout->SetDisplayState(OvLayoutLayer::kDisplayThumbnail);
  AddChild(layout.get());
}

void WallCell::SetDisplayState(int state) {
  if (layout)
    layout->SetDisplayState(state);
}

std::unique_ptr<OvLayoutLayer> WallCell::DetachLayout() {
  if (layout) {
    layout->listener = nullptr;
    layout->RemoveFromParent();
  }
  return std::move(layout);
}

void WallCell::TakeLayout(std::unique_ptr<OvLayoutLayer> taken) {
  layout = std::move(taken);
  if (!layout)
    return;
  layout->listener = this;
  AddChild(layout.get());
}

void WallCell::layoutStateChanged(OvLayoutLayer* layer) {
  if (wall && wall->selectedCell == this)
    wall->selectedLayoutStateChanged(layer);
}

// The wall.

WallLayer::WallLayer(ContentLayer* content, UIController* ui)
    : owner(content), controller(ui), fadeLayer(ui), containerFocus(this, ui) {
  fadeLayer.color = Color{0, 0, 0, 1};
  Matrix4 front;
  front.at(3, 2) = -1;
  fadeLayer.fixedTransform = front;
  AddChild(&fadeLayer);
}

WallLayer::~WallLayer() {
  selectedCell = nullptr;
  cells.clear();
}

void WallLayer::SetFeed(const ContentFeedPtr& shown) {
  DCHECK_ON_APPLICATION_THREAD();
  if (rows == 0)
    rows = GetRowCount();
  const bool changed = shown != feed;
  if (changed) {
    ClearCells();
    feed = shown;
  }
  // Cells stay with their items across updates.
  std::map<ContentItem*, std::unique_ptr<WallCell>> kept;
  for (auto& c : cells)
    kept[c->item.get()] = std::move(c);
  cells.clear();
  if (feed) {
    for (const ContentItemPtr& item : feed->GetItems()) {
      auto it = kept.find(item.get());
      if (it != kept.end() && it->second) {
        cells.push_back(std::move(it->second));
        kept.erase(it);
      } else {
        AddCell(item);
      }
    }
  }
  for (auto& [item, left] : kept) {
    if (left.get() == selectedCell)
      selectedCell = nullptr;
  }
  kept.clear();
  LayoutCells();
  if (changed && feed) {
    if (FeedController* feeds = controller ? controller->GetFeedController() : nullptr) {
      if (ContentItemPtr selected = feeds->GetSelectedItem())
        SelectCell(FindCell(selected));
    }
  }
  if (InteractiveModeMgr* mode = controller ? controller->GetInteractiveModeMgr() : nullptr)
    fadeLayer.refresh = mode->active;
}

void WallLayer::SelectItem(const ContentItemPtr& item) {
  SelectCell(FindCell(item));
}

OvLayoutLayer* WallLayer::GetSelectedItemLayout() {
  return selectedCell ? selectedCell->layout.get() : nullptr;
}

void WallLayer::PrepareIncomingLayout(OvLayoutLayer* layout) {
  if (layout)
    layout->SetDisplayState(OvLayoutLayer::kDisplaySelected);
}

void WallLayer::BeginTransitionOut() {
  // The first form's layouts are ready at once, so the switch starts now.
  if (owner && owner->transition_from() == this)
    owner->StartTransition();
}

void WallLayer::CancelTransitionOut() {
  transitionPending = false;
  if (selectedCell && selectedCell->layout) {
    selectedCell->SetDisplayState(OvLayoutLayer::kDisplaySelected);
    selectedCell->layout->SetPaused(false);
  }
}

void WallLayer::TakeTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout, LmRect& rect) {
  if (!selectedCell)
    return;
  if (StatsLog* log = LogOf(controller))
    log->LogItemEvent(selectedCell->item, kItemDeselectWall);
  rect = selectedCell->GetWindowRect();
  layout = selectedCell->DetachLayout();
}

void WallLayer::GetTransitionTarget(OvLayoutLayer* layout, LmRect& rect) {
  FeedController* feeds = controller ? controller->GetFeedController() : nullptr;
  WallCell* target = feeds ? FindCell(feeds->GetSelectedItem()) : nullptr;
  if (!target)
    return;
  LayoutIfNeeded();
  target->SetDisplayState(OvLayoutLayer::kDisplaySelected);
  if (layout) {
    if (target->layout) {
      target->layout->RemoveFromParent();
      target->layout.reset();
    }
    float w = 0, h = 0;
    layout->getSize(&w, &h);
    target->SetBounds(LmRect{0, 0, w, h});
  }
  rect = target->GetWindowRect();
}

void WallLayer::AdoptTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout) {
  if (selectedCell && layout)
    selectedCell->TakeLayout(std::move(layout));
  if (InteractiveModeMgr* mode = controller ? controller->GetInteractiveModeMgr() : nullptr)
    fadeLayer.refresh = mode->active;
}

void WallLayer::applyTransform(Matrix4& m) {
  ApplyWindowPixelTransform(window, m);
}

void WallLayer::layout() {
  rows = GetRowCount();
  LayoutCells();
  if (window) {
    const LmRect& view = window->view_rect;
    fadeLayer.SetBounds(view);
  }
}

bool WallLayer::keyDown(const InputEvent& event) {
  switch (event.key) {
    case kKeyEnter:
    case kKeySpace: {
      FeedController* feeds = controller ? controller->GetFeedController() : nullptr;
      if (feeds && !selectedCell && !cells.empty())
        feeds->SelectItem(cells.front()->item);
      OpenSelected();
      return true;
    }
    case kKeyEscape:
      if (!selectedCell)
        return false;
      if (FeedController* feeds = controller ? controller->GetFeedController() : nullptr)
        feeds->DeselectAll();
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

void WallLayer::SelectCell(WallCell* cell) {
  DCHECK_ON_APPLICATION_THREAD();
  if (cell == selectedCell)
    return;
  StatsLog* log = LogOf(controller);
  if (selectedCell) {
    if (log)
      log->LogItemEvent(selectedCell->item, kItemDeselectWall);
    selectedCell->SetDisplayState(OvLayoutLayer::kDisplayThumbnail);
  }
  selectedCell = cell;
  if (cell) {
    if (log)
      log->LogItemEvent(cell->item, kItemShowSelectedWall);
    cell->SetDisplayState(OvLayoutLayer::kDisplaySelected);
  }
}

void WallLayer::OpenSelected() {
  if (!selectedCell || !controller)
    return;
  if (selectedCell->item->advertisement == 1) {
    controller->OpenUrl(selectedCell->item->link, std::u16string(), nullptr);
    return;
  }
  controller->ShowDetail();
}

int32_t WallLayer::GetRowCount() const {
  int32_t preferred = 0;
  if (GetIntPreference(kPrefWallRows, preferred) && preferred > 0)
    return preferred;
  const float height = window ? window->bounds.height : 0;
  return height < kRowsThresholdHeight ? 2 : 3;
}

void WallLayer::LayoutCells() {
  if (rows <= 0)
    return;
  for (size_t i = 0; i < cells.size(); ++i) {
    WallCell* c = cells[i].get();
    c->column = static_cast<int32_t>(i) / rows + 1;
    c->row = static_cast<int32_t>(i) % rows + 1;
    const float x = kCellGap + (kCellWidth + kCellGap) * static_cast<float>(c->column - 1);
    const float y = kCellGap + (kCellHeight + kCellGap) * static_cast<float>(c->row - 1);
    c->position_x = x + c->anchor_x * c->bounds.width;
    c->position_y = y + c->anchor_y * c->bounds.height;
  }
}

void WallLayer::ClearCells() {
  feed.reset();
  selectedCell = nullptr;
  cells.clear();
}

void WallLayer::selectedLayoutStateChanged(OvLayoutLayer* layout) {
  if (layout && layout->layout_state == OvLayoutLayer::kLayoutLoadingMedia && owner)
    owner->ItemLayoutLoaded(layout);
}

}  // namespace lumetra
