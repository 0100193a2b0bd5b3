/*
 * Switches the window between the wall and the detail view, and fills the background, foreground
 * and navigation bar layouts for the current feed or item. A switch passes through SwitchTo, the
 * outgoing display's BeginTransitionOut, StartTransition, update() on each frame and Land, with
 * transitionState guarding the steps; SetDisplay switches without a flight. Feed changes,
 * selections and keys that arrive during a flight are kept and applied after it. Layout requests
 * run one at a time, and layoutsBlocked holds them back until the pages have a size and the feed
 * has content.
 */
#include "src/core/views/content_layer.h"

#include <algorithm>
#include <cmath>

#include "src/core/app/application_thread.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/layout/empty_layout_document.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/slideshow_controller.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

// Sizes below this count as empty, which also keeps them out of the scale division in
// StartTransition.
constexpr float kEpsilon = 1.1920929e-7f;

// Room the tool bars need besides the side menu and the search field.
constexpr float kToolbarHeightSlack = 16;
constexpr float kToolbarWidthSlack = 200;

bool Contains(const std::vector<std::u16string>& keys, const std::u16string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

float Mix(float a, float b, float t) {
  return a + (b - a) * t;
}

}  // namespace

Matrix4 MakeScaleMatrix(float sx, float sy) {
  Matrix4 m;
  if (sx != 1) {
    for (int j = 0; j < 4; ++j)
      m.at(0, j) *= sx;
  }
  if (sy != 1) {
    for (int j = 0; j < 4; ++j)
      m.at(1, j) *= sy;
  }
  return m;
}

ContentLayer::ContentLayer(UIController* ui)
    : controller(ui),
      wall(this, ui),
      detail(this, ui),
      transitionPane(std::make_unique<TransitionPane>()),
      containerFocus(this, ui),
      emptyFeed(ContentFeed::CreateEmpty()),
      backgroundLayout(std::make_unique<OvLayoutLayer>(ui)),
      foregroundLayout(std::make_unique<OvLayoutLayer>(ui)) {
  emptyFeed->SetNavBarIcon(kTransparentNavBarIcon);
  // The content area hands its layouts their documents itself.
  backgroundLayout->layout_enabled = false;
  foregroundLayout->layout_enabled = false;
  foregroundLayout->listener = this;
  // Both displays start hidden; SetDisplay or StartTransition shows one of them.
  wall.hidden = true;
  detail.hidden = true;
  AddChild(backgroundLayout.get());
  AddChild(&wall);
  AddChild(&detail);
  AddChild(transitionPane.get());
  AddChild(foregroundLayout.get());
  if (FeedController* feeds = controller->GetFeedController())
    feeds->changed.connect(this, &ContentLayer::feedControllerChanged);
  SharedServiceMgr& services = SharedServiceMgr::Instance();
  if (services.localConfig)
    services.localConfig->propertyChanged.connect(this, &ContentLayer::propertyChanged);
  if (services.systemProperties)
    services.systemProperties->propertyChanged.connect(this, &ContentLayer::propertyChanged);
}

ContentLayer::~ContentLayer() {
  // Signals are cut first so that none reaches a half-destroyed layer. The flown layout goes
  // before the pane, because it may still be the pane's child.
  disconnect_all();
  if (layoutRequest) {
    layoutRequest->Release();
    layoutRequest = nullptr;
  }
  layoutFeed.reset();
  foregroundLayout.reset();
  backgroundLayout.reset();
  flownLayout.reset();
  transitionPane.reset();
}

bool ContentLayer::IsWindowShown() const {
  Window* shown = controller->GetWindow();
  return shown && shown->IsShown();
}

void ContentLayer::SetDisplay(ContentDisplayLayer* display) {
  DCHECK_ON_APPLICATION_THREAD();
  // Keys typed for a flight that an immediate switch (or the close) ends
  // have no display left that they were meant for.
  heldKeys.clear();
  if (!IsWindowShown())
    return;
  // Cancelling lands a running flight on its target, so when |display| is that target nothing is
  // left to do.
  CancelTransition();
  if (display == currentDisplay)
    return;
  RecordDisplaySwitch(currentDisplay, display);
  if (currentDisplay) {
    currentDisplay->SetFeed(nullptr);
    currentDisplay->GetLayer()->hidden = true;
  }
  currentDisplay = display;
  if (display) {
    display->SetFeed(controller->GetFeedController()->GetCurrentFeed());
    display->GetLayer()->hidden = false;
    // A display that left by a flight still has the faded opacity that update() last gave it.
    display->GetLayer()->opacity = 1;
  }
  controller->GetWindow()->key_layer = display ? display->GetLayer() : nullptr;
  displayChanged(display);
}

void ContentLayer::SwitchTo(ContentDisplayLayer* display) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!IsWindowShown())
    return;
  if (!window || !currentDisplay) {
    SetDisplay(display);
    return;
  }
  // A repeated request lets the switch go on; another target cancels it. If wall to detail is
  // cancelled while running, detail is current and a new flight to the wall starts there. If it is
  // cancelled while preparing, the wall is still current and the test below returns.
  if (transitionState != kTransitionNone) {
    if (display == transitionTo)
      return;
    CancelTransition();
  }
  // Also after a cancelled switch that had not left the display yet.
  if (display == currentDisplay)
    return;
  // The state and both ends are set before BeginTransitionOut, because the outgoing display may
  // call StartTransition from inside it, and that call is ignored in any state but preparing.
  transitionState = kTransitionPreparing;
  transitionFrom = currentDisplay;
  transitionTo = display;
  if (OvLayoutLayer* outgoing = transitionFrom->GetSelectedItemLayout(); outgoing && display)
    display->PrepareIncomingLayout(outgoing);
  transitionFrom->BeginTransitionOut();
}

void ContentLayer::StartTransition() {
  DCHECK_ON_APPLICATION_THREAD();
  if (transitionState != kTransitionPreparing)
    return;
  // Must run before currentDisplay changes, since it compares the display being left with the one
  // being entered.
  RecordDisplaySwitch(currentDisplay, transitionTo);
  if (window) {
    // This layer takes the keys during the flight so that HoldKey can keep them; FinishTransition
    // gives them to the new display.
    window->key_layer = this;
    if (FocusChain* chain = controller->GetFocusChain(); chain && chain->window)
      chain->LoseCurrentGroup();
    window->SetFocusedLayer(nullptr);
  }
  transitionPane->active = true;
  currentDisplay = transitionTo;
  displayChanged(currentDisplay);

  float s0 = 1;
  fromRect = LmRect();
  if (transitionFrom)
    transitionFrom->TakeTransitionLayout(flownLayout, fromRect);
  if (flownLayout) {
    transitionPane->AddChild(flownLayout.get());
    if (!flownLayout->bounds.IsEmpty())
      s0 = fromRect.height / flownLayout->bounds.height;
  }
  float s1 = 1;
  toRect = LmRect();
  if (transitionTo) {
    // The feed goes in before the target is asked for, so that the landing rectangle can follow
    // from the current items.
    transitionTo->SetFeed(controller->GetFeedController()->GetCurrentFeed());
    transitionTo->GetTransitionTarget(flownLayout.get(), toRect);
    transitionTo->GetLayer()->hidden = false;
  }
  if (flownLayout) {
    float w = 0, h = 0;
    flownLayout->getSize(&w, &h);
    // The extra transform and the geometry scale multiply to s0, so the layout starts at the size
    // it had. With bounds and own height of 168, a start height of 84 and a landing height of 672,
    // s0 is 0.5 and s1 is 4; the geometry is scaled by 0.125, and 4 * 0.125 = 0.5. An empty target
    // leaves s1 at 1.
    if (!toRect.IsEmpty() && w >= kEpsilon && h >= kEpsilon)
      s1 = toRect.height / h;
    flownLayout->SetExtraTransform(MakeScaleMatrix(s1, s1));
    if (s1 != 0)
      flownLayout->ScaleGeometry(s0 / s1);
  }
  const double duration =
      flownLayout ? flownLayout->transition_duration : kPlainTransitionSeconds;
  transitionProgress.from = 0;
  transitionProgress.to = 1;
  transitionProgress.startTime = GetFrameClock();
  transitionProgress.duration = static_cast<float>(duration);
  transitionState = kTransitionRunning;
  // A layout without a transition time lands at once; a zero-length
  // animation would never report its end.
  if (!(transitionProgress.duration > 0)) {
    transitionProgress.duration = 0;
    Land();
  }
}

void ContentLayer::update(Window* target) {
  if (!transitionProgress.IsRunning())
    return;
  const float a = transitionProgress.Value();
  if (transitionFrom)
    transitionFrom->GetLayer()->opacity = 1 - a;
  if (transitionTo)
    transitionTo->GetLayer()->opacity = a;
  if (flownLayout) {
    flownLayout->SetFrame(Mix(fromRect.x, toRect.x, a), Mix(fromRect.y, toRect.y, a),
                          Mix(fromRect.width, toRect.width, a),
                          Mix(fromRect.height, toRect.height, a));
  }
  // Tested again after the frame is applied, so the frame on which the animation ends still sets
  // its opacities and rectangle before landing.
  if (!transitionProgress.IsRunning())
    Land();
  target->redraw_needed = true;
}

// Ends a flight on its target from any point of the way, whether it ran out or was cancelled. It
// does not deliver held keys; Land does that.
void ContentLayer::FinishTransition() {
  if (transitionFrom) {
    transitionFrom->SetFeed(nullptr);
    transitionFrom->GetLayer()->hidden = true;
  }
  if (transitionTo) {
    // A cancelled flight lands here part way; the display shows fully.
    transitionTo->GetLayer()->opacity = 1;
    if (flownLayout) {
      // The flight's scale is removed and the bounds return to the layout's own size before the
      // display may adopt it, so a flight cut short leaves no trace in the layout.
      flownLayout->SetExtraTransform(kIdentityMatrix);
      float w = 0, h = 0;
      flownLayout->getSize(&w, &h);
      flownLayout->SetBounds(LmRect{0, 0, w, h});
    }
    transitionTo->AdoptTransitionLayout(flownLayout);
  }
  transitionState = kTransitionNone;
  transitionFrom = transitionTo = nullptr;
  // Still set only when the incoming display did not adopt it. It is then detached from the pane
  // before it is destroyed.
  if (flownLayout) {
    flownLayout->RemoveFromParent();
    flownLayout.reset();
  }
  transitionPane->active = false;
  if (currentDisplay) {
    if (window)
      window->key_layer = currentDisplay->GetLayer();
    FeedController* feeds = controller->GetFeedController();
    // The feed goes first, because the pending selection may be an item that only the new feed
    // contains.
    if (feedPending)
      currentDisplay->SetFeed(feeds->GetCurrentFeed());
    if (selectionPending)
      currentDisplay->SelectItem(feeds->GetSelectedItem());
  }
  feedPending = selectionPending = false;
}

bool ContentLayer::keyDown(const InputEvent& event) {
  return HoldKey(event);
}

bool ContentLayer::keyUp(const InputEvent& event) {
  return HoldKey(event);
}

bool ContentLayer::HoldKey(const InputEvent& event) {
  if (transitionState == kTransitionNone)
    return false;
  // A key held down through a long flight repeats; the first ones are enough.
  constexpr size_t kMaxHeldKeys = 32;
  if (heldKeys.size() < kMaxHeldKeys)
    heldKeys.push_back(event);
  // A key beyond the limit is dropped but still counts as handled, so it does not travel on in
  // mid-flight.
  return true;
}

// A flight that ends of itself hands its keys on; one cancelled by a new
// switch keeps them for the flight that replaces it.
void ContentLayer::Land() {
  FinishTransition();
  DeliverHeldKeys();
}

void ContentLayer::DeliverHeldKeys() {
  // A delivered key may switch again (Escape back to the wall): the rest wait
  // for that flight to land, and a nested landing leaves them to this loop.
  if (deliveringKeys)
    return;
  deliveringKeys = true;
  while (window && !heldKeys.empty() && transitionState == kTransitionNone && currentDisplay) {
    // Copied and removed before delivery, because handling the key can start a flight whose
    // HoldKey appends to the same vector, or call SetDisplay, which clears it.
    const InputEvent event = heldKeys.front();
    heldKeys.erase(heldKeys.begin());
    window->HandleKey(event.native, event.key, event.down, event.modifiers);
  }
  deliveringKeys = false;
}

// While running, the zero duration stops update() and the flight lands at once, with its target as
// the current display. While preparing, nothing has moved yet, so the outgoing display is told to
// stay and remains current.
void ContentLayer::CancelTransition() {
  if (transitionState == kTransitionRunning) {
    transitionProgress.duration = 0;
    FinishTransition();
  } else if (transitionState == kTransitionPreparing && transitionFrom) {
    transitionFrom->CancelTransitionOut();
  }
  transitionState = kTransitionNone;
  transitionFrom = transitionTo = nullptr;
}

void ContentLayer::RecordDisplaySwitch(ContentDisplayLayer* from, ContentDisplayLayer* to) {
  // Any recorded switch stops the slideshow, but only the moves between wall and detail are
  // logged.
  if (SlideshowController* slideshow = controller->GetSlideshowController())
    slideshow->Stop();
  StatsLog* log = controller->GetStatsLog();
  if (from == &wall && to == &detail) {
    log->HideAllItems();
    SharedStatsLog::Instance().RecordFeatureUse(kFeatureDetailView);
    log->LogViewModeChange(kViewWall, kViewFullScreen);
  } else if (from == &detail && to == &wall) {
    log->LogViewModeChange(kViewFullScreen, kViewWall);
  }
}

void ContentLayer::ItemLayoutLoaded(OvLayoutLayer* layout) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!layout)
    return;
  if (transitionState == kTransitionPreparing && transitionFrom && transitionTo &&
      layout == transitionFrom->GetSelectedItemLayout())
    transitionTo->SourceLayoutLoaded(layout);
  // The item claims the pages its set names and gives up the others; the request that follows
  // fills those from the feed. When the item holds all three, RequestLayouts returns without
  // asking.
  ApplyLayoutSet(layout->layout_set, layout->item_group);
  RequestLayouts(false);
}

void ContentLayer::FollowFeedProperties(const ContentFeedPtr& feed) {
  // The old feed is disconnected before it is replaced, or its property changes would still cause
  // requests.
  if (layoutFeed && layoutFeed->GetPropertyGroup())
    layoutFeed->GetPropertyGroup()->propertyChanged.disconnect(this);
  layoutFeed = feed;
  if (layoutFeed && layoutFeed->GetPropertyGroup())
    layoutFeed->GetPropertyGroup()->propertyChanged.connect(this, &ContentLayer::propertyChanged);
}

void ContentLayer::feedControllerChanged(FeedController* feeds, FeedController::FeedEvent event) {
  DCHECK_ON_APPLICATION_THREAD();
  switch (event) {
    case FeedController::kSelectionChanged:
      if (transitionState == kTransitionRunning) {
        selectionPending = true;
      } else if (currentDisplay) {
        // The switch was prepared with the layout of the old selection, so it is called off before
        // the selection moves.
        if (transitionState == kTransitionPreparing)
          CancelTransition();
        currentDisplay->SelectItem(feeds->GetSelectedItem());
      }
      // Without a selected item no page may stay claimed by one, so the forced request clears the
      // claims and asks for the feed's layouts.
      if (!feeds->GetSelectedItem())
        RequestLayouts(true);
      return;
    case FeedController::kFeedChanged:
    case FeedController::kFeedRedirected: {
      FollowFeedProperties(feeds->GetCurrentFeed());
      const std::shared_ptr<PropertyGroup> item =
          layoutFeed ? std::shared_ptr<PropertyGroup>(layoutFeed->feedItem) : nullptr;
      backgroundLayout->SetPropertyGroup(item);
      foregroundLayout->SetPropertyGroup(item);
      if (OvLayoutLayer* nav = NavBarLayout())
        nav->SetPropertyGroup(item);
      break;
    }
    case FeedController::kFeedUpdated:
      break;
  }
  if (transitionState == kTransitionRunning)
    feedPending = true;
  else if (currentDisplay)
    currentDisplay->SetFeed(feeds->GetCurrentFeed());
  // An update of the same feed is not forced: it requests layouts only if it ends the blocked
  // state, for example when the first items arrive.
  UpdateLayoutReadiness(event != FeedController::kFeedUpdated);
}

void ContentLayer::propertyChanged(PropertyGroup* /*group*/, const std::u16string& key,
                                   const std::u16string* /*value*/,
                                   PropertyGroup::ChangeMode /*mode*/) {
  // The keys the running request depends on are not known yet, so the change is kept and tested in
  // requestFinished.
  if (layoutRequest) {
    pendingKeys.push_back(key);
    return;
  }
  if (Contains(layoutKeys, key))
    RequestLayouts(false);
}

bool ContentLayer::IsBlocked() const {
  return backgroundLayout->requested_width < kEpsilon ||
         backgroundLayout->requested_height < kEpsilon ||
         (layoutFeed && !FeedHasContent(layoutFeed));
}

void ContentLayer::UpdateLayoutReadiness(bool forced) {
  const bool was_blocked = layoutsBlocked;
  layoutsBlocked = IsBlocked();
  // Unless forced, only the step from blocked to unblocked asks for layouts; later calls in the
  // unblocked state do nothing.
  if (forced || (was_blocked && !layoutsBlocked))
    RequestLayouts(forced);
}

// A feed without items still has content once its loaded range equals its bounds: it is known to
// be empty and not merely loading.
bool ContentLayer::FeedHasContent(const ContentFeedPtr& feed) {
  return feed && (!feed->GetItems().empty() || feed->loadedRange == feed->bounds);
}

void ContentLayer::RequestLayouts(bool forced) {
  DCHECK_ON_APPLICATION_THREAD();
  // The claims are cleared before the blocked test, so a forced call made while blocked still
  // takes effect when the block ends and an unforced request follows.
  if (forced)
    backgroundFromItem = foregroundFromItem = navBarFromItem = false;
  else if (backgroundFromItem && foregroundFromItem && navBarFromItem)
    return;
  if (layoutsBlocked)
    return;
  if (layoutRequest) {
    layoutRequest->Release();
    layoutRequest = nullptr;
  }
  const ContentFeedPtr& current = controller->GetFeedController()->GetCurrentFeed();
  const ContentFeedPtr& feed = current ? current : emptyFeed;
  auto* request = new orvella_layout::CreateLayoutRequest;
  request->listener = this;
  // Stored before Start, so that requestFinished recognises the request even if it finishes inside
  // that call.
  layoutRequest = request;
  request->Start(feed->feedItem, OvLayoutLayer::kDisplayNone, true);
}

void ContentLayer::requestFinished(orvella_layout::LayoutRequest* finished) {
  auto* request = static_cast<orvella_layout::CreateLayoutRequest*>(finished);
  // A request that RequestLayouts has replaced can still report; its result is ignored.
  if (request != layoutRequest)
    return;
  layoutKeys = request->parameter_names();
  ApplyLayoutSet(request->layout_set(), nullptr);
  layoutRequest = nullptr;
  request->Release();
  bool again = false;
  // Changes that came in during the request are tested against its own keys. However many match,
  // one new request covers them.
  for (const std::u16string& key : pendingKeys)
    again = again || Contains(layoutKeys, key);
  pendingKeys.clear();
  if (again)
    RequestLayouts(false);
}

// A null |item| means the set belongs to the feed, which may not overwrite a page claimed by an
// item. If an item's set names only "background", that page is claimed and the other two are
// released; the feed's next set then leaves the background alone and fills the foreground and the
// navigation bar.
void ContentLayer::ApplyLayoutSet(const orvella_layout::LayoutSet& set,
                                  const std::shared_ptr<PropertyGroup>& item) {
  struct Target {
    const char16_t* name;
    OvLayoutLayer* layer;
    bool* from_item;
    bool named;
  };
  Target targets[] = {{u"background", backgroundLayout.get(), &backgroundFromItem, false},
                      {u"foreground", foregroundLayout.get(), &foregroundFromItem, false},
                      {u"nav-bar", NavBarLayout(), &navBarFromItem, false}};
  for (const auto& [name, document] : set) {
    for (Target& t : targets) {
      if (name != t.name || !t.layer)
        continue;
      t.named = true;
      if (item) {
        *t.from_item = true;
        t.layer->SetPropertyGroup(item);
        t.layer->SetLayoutDocument(document);
      } else if (!*t.from_item) {
        t.layer->SetPropertyGroup(nullptr);
        t.layer->SetLayoutDocument(document);
      }
    }
  }
  // Pages the set does not name: an item gives up its claim but leaves the old document until the
  // feed's set arrives, while the feed clears the page with an empty document.
  for (Target& t : targets) {
    if (t.named || !t.layer)
      continue;
    if (item)
      *t.from_item = false;
    else if (!*t.from_item)
      t.layer->SetLayoutDocument(orvella_layout::EmptyLayoutDocument());
  }
}

void ContentLayer::layoutStateChanged(OvLayoutLayer* layout) {
  // Only the foreground page decides the visible area, and its safe rectangle is read once its
  // layout is done.
  if (layout != foregroundLayout.get() || layout->layout_state != OvLayoutLayer::kLayoutDone)
    return;
  if (HudLayer* hud = controller->GetHudLayer())
    hud->SetVisibleArea(layout->safe_rect);
}

OvLayoutLayer* ContentLayer::NavBarLayout() const {
  HudLayer* hud = controller->GetHudLayer();
  return hud ? &hud->upperNav.layoutArea : nullptr;
}

void ContentLayer::layout() {
  if (!window)
    return;
  const float W = window->bounds.width, H = window->bounds.height;
  Matrix4 m;
  Matrix4::SetScaleTranslate(m, window->pixels_per_unit, window->view_rect.x, window->view_rect.y);
  transitionPane->SetExtraTransform(m);
  for (OvLayoutLayer* page : {backgroundLayout.get(), foregroundLayout.get()}) {
    // A new layout is asked for only when the window size changed. These requested sizes are also
    // what IsBlocked tests, so they must be set before it is called below.
    if (page->requested_width != W || page->requested_height != H) {
      page->requested_width = W;
      page->requested_height = H;
      page->RequestLayout(false);
    }
    page->SetExtraTransform(m);
  }
  if (HudLayer* hud = controller->GetHudLayer()) {
    // Either direction is enough to hide the tool bars. A side menu 500 high and a lower bar of 60
    // need 500 + 60 + 16 = 576, which is too much for a window 560 high.
    const bool crowded =
        hud->sidebarMenu.bounds.height + hud->lowerNav.bounds.height + kToolbarHeightSlack > H ||
        hud->upperNav.searchLayer.bounds.width + hud->sidebarMenu.bounds.width +
                kToolbarWidthSlack >
            W;
    hud->SetToolbarsHidden(crowded, true);
  }
  detail.SetExtraTransform(m);
  detail.SetBounds(LmRect{0, 0, W, H});
  if (OvLayoutLayer* selected = wall.GetSelectedItemLayout())
    selected->RequestLayout(false);
  RequestLayouts(false);
  wall.SetNeedsLayout();
  // While blocked, the request above did nothing; if the new size ends the block, this one goes
  // out instead. The two never both start a request in one pass.
  const bool was_blocked = layoutsBlocked;
  layoutsBlocked = IsBlocked();
  if (was_blocked && !layoutsBlocked)
    RequestLayouts(false);
  backgroundLayout->FinishAnimations();
  foregroundLayout->FinishAnimations();
}

}  // namespace lumetra
