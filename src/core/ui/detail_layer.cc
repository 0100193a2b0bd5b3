/*
 * Keeps at most one layout layer on screen and passes it between this view, the feed selection and
 * the content layer's transitions. A layout comes in through SelectItem, which builds one, or
 * AdoptTransitionLayout, which receives one; both end in ShowLayout, which registers this view as
 * its listener. layoutStateChanged then tells the owner about loading and starts a transition that
 * BeginTransitionOut had to postpone. TakeTransitionLayout gives the layout away again and leaves
 * the view empty.
 */
#include "src/core/ui/detail_layer.h"

#include <cmath>

#include "src/core/app/application_thread.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/ui/content_layer.h"
#include "src/core/ui/feed_controller.h"
#include "src/core/ui/hud_layer.h"
#include "src/core/ui/interactive_mode_mgr.h"
#include "src/core/ui/ui_controller.h"

namespace lumetra {

namespace {

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
float Round(float v) {
  return std::floor(v + 0.5f);
}

}  // namespace

DetailLayer::DetailLayer(ContentLayer* content, UIController* ui)
    : owner(content), controller(ui), containerFocus(this, ui) {}

DetailLayer::~DetailLayer() = default;

void DetailLayer::VisibleAreaChanged() {
  // During a transition the layout is left as it is; only a settled view refits it.
  if (currentLayout && owner && owner->transition_state() == ContentLayer::kTransitionNone)
    FitLayoutToView(currentLayout.get());
}

void DetailLayer::SetFeed(const ContentFeedPtr& shown) {
  DCHECK_ON_APPLICATION_THREAD();
  if (shown == feed)
    return;
  // The layout on show belongs to the old feed, so it goes first; the view then stays empty until
  // the next selection or adoption.
  ClearLayouts();
  feed = shown;
  if (window)
    window->redraw_needed = true;
}

void DetailLayer::SelectItem(const ContentItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!feed)
    return;
  if (!item) {
    ClearLayouts();
  } else if (!currentLayout || currentLayout->item_group != item) {
    // Reached only for an item not yet on show, so selecting the same item again neither logs nor
    // rebuilds its layout.
    controller->GetStatsLog()->LogItemEvent(item, kItemShowSelectedFullScreen);
    auto layout = std::make_unique<OvLayoutLayer>(controller);
    layout->SetPropertyGroup(item);
    // Must come before ShowLayout, which reads the layout's size to centre it.
    FitLayoutToView(layout.get());
    ShowLayout(std::move(layout));
  }
  if (window)
    window->redraw_needed = true;
}

// Null also when the selection has moved on but the layout on show still belongs to another item,
// so callers never get a stale layout.
OvLayoutLayer* DetailLayer::GetSelectedItemLayout() {
  FeedController* feeds = controller->GetFeedController();
  if (!currentLayout || !feeds || !feeds->GetSelectedItem() ||
      currentLayout->item_group != feeds->GetSelectedItem())
    return nullptr;
  return currentLayout.get();
}

void DetailLayer::BeginTransitionOut() {
  // The layout is not finished yet: the request is only remembered, and layoutStateChanged carries
  // it out.
  if (currentLayout && currentLayout->layout_state < OvLayoutLayer::kLayoutDone) {
    pendingTransitionOut = true;
    return;
  }
  if (owner && owner->current() == this)
    owner->StartTransition();
}

void DetailLayer::CancelTransitionOut() {
  // Without this a later layout notice would still start the cancelled transition.
  pendingTransitionOut = false;
  if (currentLayout)
    FitLayoutToView(currentLayout.get());
}

// When no layout matches the selection, both output arguments stay untouched. Past that check the
// feed controller and its selected item are known to exist, which the logging at the end relies
// on.
void DetailLayer::TakeTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout, LmRect& rect) {
  if (!GetSelectedItemLayout())
    return;
  OvLayoutLayer* shown = currentLayout.get();
  // From here on the layout's state changes must not reach this view.
  shown->listener = nullptr;
  shown->opacity = 1;
  // The position is that of the anchor point, so the anchor's share of the size is taken off:
  // position 500, anchor 0.5 and width 400 give a left edge of 300.
  rect = LmRect{shown->position_x - shown->anchor_x * shown->bounds.width,
                shown->position_y - shown->anchor_y * shown->bounds.height, shown->bounds.width,
                shown->bounds.height};
  shown->RemoveFromParent();
  layout = std::move(currentLayout);
  controller->GetStatsLog()->LogItemEvent(controller->GetFeedController()->GetSelectedItem(),
                                          kItemDeselectFullScreen);
}

// A null layout leaves |rect| as it was, but the tool bars are shown all the same.
void DetailLayer::GetTransitionTarget(OvLayoutLayer* layout, LmRect& rect) {
  if (layout)
    rect = CenteredLayoutRect(layout);
  if (HudLayer* hud = controller->GetHudLayer()) {
    hud->SetToolbarsHidden(false, false);
    hud->lastActivityTime = GetFrameClock();
  }
}

void DetailLayer::AdoptTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout) {
  if (!layout)
    return;
  // Fetched before the move, which empties |layout|. A group that is not a ContentItem gives null
  // here: it is shown but not logged.
  ContentItemPtr item = std::dynamic_pointer_cast<ContentItem>(layout->item_group);
  ShowLayout(std::move(layout));
  if (item)
    controller->GetStatsLog()->LogItemEvent(item, kItemShowSelectedFullScreen);
}

void DetailLayer::update(Window* /*window*/) {
  if (currentLayout && currentLayout->interactive_mode) {
    if (InteractiveModeMgr* mode = controller->GetInteractiveModeMgr())
      mode->CheckTimeout();
  }
}

bool DetailLayer::keyDown(const InputEvent& event) {
  InteractiveModeMgr* mode = controller->GetInteractiveModeMgr();
  // Interactive mode has first choice of keys, so an Enter or Escape it handles does not leave the
  // view.
  if (currentLayout && currentLayout->interactive_mode && mode && mode->HandleKeyDown(event))
    return true;
  // Escape with Alt held is passed on unhandled; Enter counts with any modifier.
  if (event.key == kKeyEnter || (event.key == kKeyEscape && !(event.modifiers & kModifierAlt))) {
    controller->ShowWall();
    return true;
  }
  return false;
}

void DetailLayer::layoutStateChanged(OvLayoutLayer* layout) {
  if (layout != currentLayout.get())
    return;
  if (layout->layout_state == OvLayoutLayer::kLayoutLoadingMedia && owner)
    owner->ItemLayoutLoaded(layout);
  if (layout->layout_state == OvLayoutLayer::kLayoutApplying && pendingTransitionOut) {
    // Cleared first, so that one request starts at most one transition.
    pendingTransitionOut = false;
    if (owner && owner->current() == this)
      owner->StartTransition();
  }
}

// Each setting is compared before it is written, so repeated calls on a layout that already fits
// request no new layout pass.
void DetailLayer::FitLayoutToView(OvLayoutLayer* layout) {
  if (!layout)
    return;
  if (layout->requested_width != bounds.width || layout->requested_height != bounds.height) {
    layout->requested_width = bounds.width;
    layout->requested_height = bounds.height;
    layout->RequestLayout(false);
  }
  if (layout->layout_scale != 1) {
    layout->layout_scale = 1;
    layout->RequestLayout(false);
  }
  if (!layout->second_layout_option) {
    layout->second_layout_option = true;
    layout->RequestLayout(false);
  }
  layout->SetDisplayState(OvLayoutLayer::kDisplayFullScreen);
}

// A 400 by 300 layout in a 1001 by 700 view at the origin lands at x = Round(300.5) = 301 and y =
// 200.
LmRect DetailLayer::CenteredLayoutRect(OvLayoutLayer* layout) {
  float w = 0, h = 0;
  layout->getSize(&w, &h);
  return LmRect{Round(bounds.x + (bounds.width - w) * 0.5f),
                Round(bounds.y + (bounds.height - h) * 0.5f), Round(w), Round(h)};
}

void DetailLayer::ClearLayouts() {
  if (currentLayout) {
    // The parent was given a plain pointer by AddChild, so the layout leaves the tree before it is
    // destroyed.
    currentLayout->RemoveFromParent();
    currentLayout.reset();
  }
}

// |layout| must not be null. The old layout is removed before the new one is attached.
void DetailLayer::ShowLayout(std::unique_ptr<OvLayoutLayer> layout) {
  ClearLayouts();
  currentLayout = std::move(layout);
  currentLayout->listener = this;
  const LmRect frame = CenteredLayoutRect(currentLayout.get());
  currentLayout->SetFrame(frame.x, frame.y, frame.width, frame.height);
  AddChild(currentLayout.get());
  if (currentLayout->interactive_mode) {
    if (InteractiveModeMgr* mode = controller->GetInteractiveModeMgr()) {
      // A mode that is already active keeps its earlier selection time.
      if (!mode->active)
        mode->set_selection_time(GetFrameClock());
    }
  }
}

}  // namespace lumetra
