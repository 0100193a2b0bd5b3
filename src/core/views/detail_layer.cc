/*
 * Shows one item at full size and moves to another by loading its layout off screen and
 * cross-fading once it is done. SelectItem starts the load into incomingLayout; layoutStateChanged
 * then calls ShowIncomingLayout, which turns the current layout into the previous one, and
 * update() runs the fade and drops the previous one at its end. The notices from the layouts also
 * decide, through UpdateSlideshowReadiness, whether the slideshow timer may count. When the
 * displays switch, currentLayout itself is handed out by TakeTransitionLayout and taken in by
 * AdoptTransitionLayout, so it can be null while this layer lives.
 */
#include "src/core/views/detail_layer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/core/app/application_thread.h"
#include "src/core/app/thread_queue.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/cell_frames.h"
#include "src/core/toolkit/interactive_mode_mgr.h"
#include "src/core/toolkit/round_half_up.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/slideshow_controller.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr uint16_t kKeySpace = 32;
// At or below this opacity the overlay is not drawn at all.
constexpr float kOverlayShown = 0.01f;
constexpr float kOverlayVeil = 0.4f;
constexpr float kOverlayBoxShade = 0.75f;
constexpr float kOverlayBoxX = 12;
constexpr float kOverlayBoxWidth = 300;
constexpr float kOverlayBoxHeight = 25;
// The bar keeps 10 units free on both sides of the box: it starts at 12 + 10 = 22 and ends at 22 +
// 280 = 302, where the box ends at 312.
constexpr float kOverlayBarX = 22;
constexpr float kOverlayBarInset = 10;
constexpr float kOverlayBarWidth = 280;
// The box stands this far above the lower bar's top edge, less the lift
// that lets it sit over the bar's own lower part.
constexpr float kOverlayBoxGap = 12;
constexpr float kOverlayBoxLift = 85;

}  // namespace

DetailLayer::DetailLayer(ContentLayer* content, UIController* ui)
    : owner(content), controller(ui), containerFocus(this, ui) {
  crossfade.SetTarget(1, false, 0);
  if (InteractiveModeMgr* mode = controller->GetInteractiveModeMgr())
    mode->connect(this, &DetailLayer::interactiveModeChanged);
}

DetailLayer::~DetailLayer() {
  if (InteractiveModeMgr* mode = controller->GetInteractiveModeMgr())
    mode->disconnect(this);
  // The window was given this object as a plain pointer, so it has to be taken off the listeners
  // before it goes.
  StopListeningToWindow();
  incomingLayout.reset();
  previousLayout.reset();
  currentLayout.reset();
}

bool DetailLayer::IsCurrentDisplay() const {
  return owner && owner->current() == this;
}

// Compares the loading item with the selection as it is now, so a load that ends after the
// selection has moved on is not shown.
bool DetailLayer::IsIncomingSelected() const {
  FeedController* feeds = controller->GetFeedController();
  return feeds && incomingItem && incomingItem == feeds->GetSelectedItem();
}

bool DetailLayer::ModeActive() const {
  InteractiveModeMgr* mode = controller->GetInteractiveModeMgr();
  return mode && mode->active;
}

void DetailLayer::StopListeningToWindow() {
  if (Window* shown = controller->GetWindow())
    shown->RemoveEventListener(this);
}

// Content display operations.

void DetailLayer::VisibleAreaChanged() {
  // During a transition the layout is left at its size; CancelTransitionOut does its own fit.
  if (currentLayout && owner && owner->transition_state() == ContentLayer::kTransitionNone)
    FitLayoutToView(currentLayout.get());
}

void DetailLayer::SetFeed(const ContentFeedPtr& shown) {
  DCHECK_ON_APPLICATION_THREAD();
  // The thumbstrip gets the feed even when it is the one already shown here, hence its place
  // before the early return.
  if (HudLayer* hud = controller->GetHudLayer())
    hud->lowerNav.thumbstrip.SetFeed(shown);
  if (currentLayout && currentLayout->interactive_mode) {
    if (InteractiveModeMgr* mode = controller->GetInteractiveModeMgr())
      mode->CheckTimeout();
  }
  if (shown == feed)
    return;
  ClearLayouts();
  feed = shown;
  if (window)
    window->redraw_needed = true;
}

void DetailLayer::SelectItem(const ContentItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  if (HudLayer* hud = controller->GetHudLayer())
    hud->lowerNav.thumbstrip.SelectItem(item);
  if (!feed)
    return;
  // A new item leaves the current layout on screen until its own is ready, while an empty
  // selection clears the view at once.
  if (item) {
    StatsLog* log = controller->GetStatsLog();
    log->LogSlideChange();
    log->LogItemEvent(item, kItemShowSelectedFullScreen);
    LoadItem(item);
  } else {
    ClearLayouts();
  }
  if (window)
    window->redraw_needed = true;
}

// Gives null while the next item is still loading, because currentLayout then still shows the item
// before it. TakeTransitionLayout relies on this and leaves its arguments untouched in that case.
OvLayoutLayer* DetailLayer::GetSelectedItemLayout() {
  FeedController* feeds = controller->GetFeedController();
  if (!currentLayout || !feeds || !feeds->GetSelectedItem() ||
      currentLayout->item_group != feeds->GetSelectedItem())
    return nullptr;
  return currentLayout.get();
}

void DetailLayer::BeginTransitionOut() {
  // With a layout pass unfinished the request is parked in pendingTransitionOut, and
  // layoutStateChanged starts the transition when the layout reaches kLayoutApplying. With no
  // layout at all there is nothing to wait for.
  if (currentLayout && currentLayout->layout_state < OvLayoutLayer::kLayoutDone) {
    pendingTransitionOut = true;
    return;
  }
  if (IsCurrentDisplay())
    owner->StartTransition();
}

void DetailLayer::CancelTransitionOut() {
  pendingTransitionOut = false;
  if (currentLayout)
    FitLayoutToView(currentLayout.get());
}

void DetailLayer::TakeTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout, LmRect& rect) {
  if (!GetSelectedItemLayout())
    return;
  OvLayoutLayer* shown = currentLayout.get();
  // From here the layout belongs to the caller, so its notices must no longer reach this layer.
  // Opacity is forced to 1 because the switch can come in the middle of a cross-fade, which
  // update() could not finish on a layout it no longer has.
  shown->listener = nullptr;
  shown->opacity = 1;
  rect = shown->GetFrame();
  shown->RemoveFromParent();
  layout = std::move(currentLayout);
  StopListeningToWindow();
  controller->GetStatsLog()->LogItemEvent(controller->GetFeedController()->GetSelectedItem(),
                                          kItemDeselectFullScreen);
}

// The rectangle is written only when a layout is flown. The loading overlay is dropped without a
// fade, and a progressTime of 0 makes update() start its stall clock afresh.
void DetailLayer::GetTransitionTarget(OvLayoutLayer* layout, LmRect& rect) {
  if (layout)
    rect = CenteredLayoutRect(layout);
  if (HudLayer* hud = controller->GetHudLayer())
    hud->NoteActivity(GetFrameClock());
  overlayAlpha.SetTarget(0, false, 0);
  progressTime = 0;
  lastProgress = 0;
}

void DetailLayer::AdoptTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout) {
  if (layout) {
    currentLayout = std::move(layout);
    OvLayoutLayer* shown = currentLayout.get();
    shown->listener = this;
    const LmRect at = shown->GetFrame();
    const float frame[4] = {at.x, at.y, at.width, at.height};
    // A duration of 0 settles the animation on the frame the flight ended with, so that the
    // correction below starts from there.
    frameAnimation.AnimateTo(frame, 0);
    // A pass that ended during the flight was heard by nobody: the frame
    // still has the size the flight aimed for.
    if (shown->layout_state >= OvLayoutLayer::kLayoutApplying) {
      const LmRect r = CenteredLayoutRect(shown);
      // For example, in a view 1000 wide a layout that landed 800 wide at x 100 but now measures
      // 900 moves to x 50 over its own transition time.
      if (r.x != frame[0] || r.y != frame[1] || r.width != frame[2] || r.height != frame[3]) {
        const float centred[4] = {r.x, r.y, r.width, r.height};
        frameAnimation.AnimateTo(centred, static_cast<float>(shown->transition_duration));
      }
    }
    AddChild(shown);
    UpdateSlideshowReadiness();
    // interactiveModeChanged ignores a mode switch while this is not the current display, so the
    // window listener is brought in line with the mode here.
    if (Window* shown_window = controller->GetWindow(); shown_window && ModeActive())
      shown_window->AddEventListener(this, this);
  }
  StatsLog* log = controller->GetStatsLog();
  log->SetSlideMode(UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeViewModeChange);
  log->LogSlideChange();
  if (currentLayout) {
    if (ContentItemPtr item = std::dynamic_pointer_cast<ContentItem>(currentLayout->item_group))
      log->LogItemEvent(item, kItemShowSelectedFullScreen);
  }
}

// Own operations.

void DetailLayer::FitLayoutToView(OvLayoutLayer* layout) {
  // Each setting asks for a new layout pass only when it differs, so calling this again with
  // unchanged bounds requests none.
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

// Position and size are rounded separately. In a view 1000 wide at x 0, a layout 333 wide gives
// (1000 - 333) * 0.5 = 333.5 and lands at x 334; one 1200 wide starts at -100 and overhangs both
// sides equally.
LmRect DetailLayer::CenteredLayoutRect(OvLayoutLayer* layout) {
  float w = 0, h = 0;
  layout->getSize(&w, &h);
  return LmRect{RoundHalfUp(bounds.x + (bounds.width - w) * 0.5f),
                RoundHalfUp(bounds.y + (bounds.height - h) * 0.5f), RoundHalfUp(w), RoundHalfUp(h)};
}

void DetailLayer::CreateItemLayout(const ContentItemPtr& item,
                                   std::unique_ptr<OvLayoutLayer>& slot) {
  auto layout = std::make_unique<OvLayoutLayer>(controller);
  // The item goes in before the fit, since the fit is what requests the layout.
  layout->SetPropertyGroup(item);
  FitLayoutToView(layout.get());
  RetireLayout(std::move(slot));
  slot = std::move(layout);
}

void DetailLayer::RetireLayout(std::unique_ptr<OvLayoutLayer> layout) {
  if (!layout)
    return;
  // The incoming layout is replaced from inside its own notices (a failure
  // that moves the slideshow on): it goes after the notice has returned.
  layout->listener = nullptr;
  layout->RemoveFromParent();
  // release() passes ownership to the posted task, which deletes the layout when the queue runs
  // it.
  ApplicationQueue()->Post([retired = layout.release()] { delete retired; });
}

void DetailLayer::LoadItem(const ContentItemPtr& item) {
  // The slideshow's count is stopped as soon as a load is asked for, even if that item is already
  // loading. UpdateSlideshowReadiness lets it count again once the item is shown.
  if (SlideshowController* slideshow = controller->GetSlideshowController();
      slideshow && slideshow->may_advance) {
    slideshow->may_advance = false;
    if (slideshow->running)
      slideshow->StopTimer();
  }
  // A repeated request for the item being loaded keeps the load and its start time.
  // ShowIncomingLayout clears incomingItem, so selecting the item already on screen loads it anew.
  if (incomingItem == item && incomingLayout)
    return;
  incomingItem = item;
  CreateItemLayout(item, incomingLayout);
  // Attached once the slot is filled, because layoutStateChanged recognises the incoming layout by
  // comparing it with incomingLayout.
  incomingLayout->listener = this;
  loadStartTime = GetFrameClock();
}

void DetailLayer::ClearLayouts() {
  // Settles the fade at its end, so that update() does not go on fading for layouts that are gone.
  crossfade.SetTarget(1, false, 0);
  if (currentLayout) {
    currentLayout->RemoveFromParent();
    currentLayout.reset();
  }
  if (previousLayout) {
    previousLayout->RemoveFromParent();
    previousLayout.reset();
  }
  incomingItem.reset();
  RetireLayout(std::move(incomingLayout));
}

void DetailLayer::ShowIncomingLayout() {
  previousLayout = std::move(currentLayout);
  InteractiveModeMgr* mode = controller->GetInteractiveModeMgr();
  if (previousLayout) {
    // mediaStateChanged does not check which layout reports, so without this a late media failure
    // in the outgoing layout could move the slideshow on.
    previousLayout->listener = nullptr;
    if (mode)
      mode->set_selection_time(0);
  }
  currentLayout = std::move(incomingLayout);
  incomingItem.reset();
  if (OvLayoutLayer* shown = currentLayout.get()) {
    const LmRect r = CenteredLayoutRect(shown);
    const float frame[4] = {r.x, r.y, r.width, r.height};
    // Settles the frame animation on the new frame; otherwise update() would apply what is left of
    // the old layout's movement to the new one.
    frameAnimation.AnimateTo(frame, 0);
    shown->SetFrame(r.x, r.y, r.width, r.height);
    shown->FinishAnimations();
    shown->ActivateMedia();
    AddChild(shown);
  }
  // While the mode is active the window listener stays and the selection time is left alone.
  // Otherwise an interactive layout has its selection time set to now, replacing the 0 set above.
  if (!ModeActive()) {
    StopListeningToWindow();
    if (currentLayout && currentLayout->interactive_mode && mode)
      mode->set_selection_time(GetFrameClock());
  }
  crossfade.from = 0;
  crossfade.to = 1;
  crossfade.startTime = GetFrameClock();
  crossfade.duration = kCrossfadeSeconds;
  // The layout is already a child, so it has to start transparent or it could be drawn at full
  // opacity before the next update().
  if (currentLayout)
    currentLayout->opacity = 0;
  if (window)
    window->redraw_needed = true;
  if (overlayAlpha.to != 0)
    overlayAlpha.SetTarget(0, true, kOverlayFadeSeconds);
  loadStartTime = 0;
  progressTime = 0;
  // Comes after incomingLayout has been moved out, since a layout in that slot counts as not
  // ready.
  UpdateSlideshowReadiness();
}

void DetailLayer::UpdateSlideshowReadiness() {
  SlideshowController* slideshow = controller->GetSlideshowController();
  if (!slideshow)
    return;
  // An item still loading off screen holds the count too: a notice of the
  // shown layout (or of the incoming one) while the next item loads must
  // not start it before that item is shown.
  const bool ready = currentLayout && !incomingLayout && !currentLayout->cross_fade.IsRunning() &&
                     !currentLayout->HasInteractiveMedia();
  // Several notices can lead here with the same answer; only a change may touch the timer.
  if (ready == slideshow->may_advance)
    return;
  // Recorded even when the slideshow is stopped, so that the flag is right if it is started later.
  slideshow->may_advance = ready;
  if (!slideshow->running)
    return;
  if (ready)
    slideshow->StartTimer();
  else
    slideshow->StopTimer();
}

// Interactive media holds the slideshow on its item even when the media has finished.
void DetailLayer::AdvanceToNextItem() {
  if (currentLayout && !currentLayout->HasInteractiveMedia())
    AdvanceRunningSlideshow();
}

void DetailLayer::AdvanceRunningSlideshow() {
  SlideshowController* slideshow = controller->GetSlideshowController();
  if (slideshow && slideshow->running)
    slideshow->Advance();
}

// Frames.

void DetailLayer::update(Window* target) {
  SlideshowController* slideshow = controller->GetSlideshowController();
  if (incomingLayout) {
    const double now = GetFrameClock();
    // Quick loads show no overlay: it fades in only after kOverlayDelaySeconds, and the test on
    // the target keeps the fade from being started again on each update.
    if (loadStartTime != 0 && now > loadStartTime + kOverlayDelaySeconds && overlayAlpha.to != 1)
      overlayAlpha.SetTarget(1, true, kOverlayFadeSeconds);
    const float p = incomingLayout->media_progress;
    // progressTime holds when the progress last changed, with 0 meaning no reading yet. If it then
    // stands still for longer than kStallSeconds, a running slideshow skips the item; without one
    // the load simply goes on waiting.
    if (progressTime == 0 || p != lastProgress) {
      progressTime = now;
      lastProgress = p;
      target->redraw_needed = true;
    } else if (now > progressTime + kStallSeconds && slideshow && slideshow->running) {
      // Cleared before advancing, so that the next load is timed from its own first update and
      // does not inherit the expired time.
      progressTime = 0;
      // Advancing replaces the incoming layout; nothing below reads it.
      slideshow->Advance();
    }
  }
  if (frameAnimation.IsRunning() && currentLayout) {
    float r[4];
    frameAnimation.GetValue(r);
    currentLayout->SetFrame(r[0], r[1], r[2], r[3]);
  }
  if (InteractiveModeMgr* mode = controller->GetInteractiveModeMgr())
    mode->CheckTimeout();
  if (crossfade.IsRunning()) {
    const float v = crossfade.Value();
    if (currentLayout)
      currentLayout->opacity = v;
    // The two opacities add up to 1: at 0.25 for the new layout the old one is at 0.75.
    if (previousLayout)
      previousLayout->opacity = 1 - v;
    // Asked again because the animation can end as its value is read; the old layout then goes in
    // the same update that completes the fade.
    if (!crossfade.IsRunning() && previousLayout) {
      previousLayout->RemoveFromParent();
      previousLayout.reset();
    }
    target->redraw_needed = true;
  }
  // A progress of -1 selects the indeterminate bar, which has to be redrawn even when no value
  // changes.
  if (overlayAlpha.IsRunning() || lastProgress == -1)
    target->redraw_needed = true;
}

void DetailLayer::layout() {
  if (!window)
    return;
  const float ppu = window->pixels_per_unit;
  Matrix4 m;
  Matrix4::SetScaleTranslate(m, ppu, window->view_rect.x, window->view_rect.y);
  SetExtraTransform(m);
  // The bounds are the view's size times pixels_per_unit, so a view of 800 by 600 at 2 gives 1600
  // by 1200. This is the size FitLayoutToView requests; the view's offset is in the transform, so
  // the origin stays 0.
  SetBounds(LmRect{0, 0, window->view_rect.width * ppu, window->view_rect.height * ppu});
}

void DetailLayer::postDraw(Window* target) {
  const float a = overlayAlpha.Value();
  if (a > kOverlayShown)
    DrawLoadingOverlay(target, a);
}

void DetailLayer::DrawLoadingOverlay(Window* target, float a) {
  target->SetColor(0, 0, 0, kOverlayVeil * a);
  target->DrawSolidQuad(Quad::FromRect(bounds));
  float top = 0;
  if (HudLayer* hud = controller->GetHudLayer()) {
    const LowerNavLayer& bar = hud->lowerNav;
    // Comes out 48 past the bar's top edge: with position_y 700 and a height of 100, 600 - 12 - 25
    // + 85 = 648. Without a heads-up layer the box stays at 0.
    top = (bar.position_y - bar.bounds.height) - kOverlayBoxGap - kOverlayBoxHeight +
          kOverlayBoxLift;
  }
  const LmRect box{kOverlayBoxX, top, kOverlayBoxWidth, kOverlayBoxHeight};
  target->SetColor(0, 0, 0, kOverlayBoxShade * a);
  target->DrawSolidQuad(Quad::FromRect(box));
  target->SetColor(1, 1, 1, 1);
  target->SetAlpha(a);
  DrawCellFrame(GetCellShadowImage(), target, box.x, box.y, box.width, box.height);
  // Put back to 1 because the bars take the opacity as an argument of their own.
  target->SetAlpha(1);
  const float y = top + kOverlayBarInset;
  const float h = miniProgressBar.height();
  if (lastProgress == -1) {
    progressBar.DrawIndeterminate(target, kOverlayBarX, y, kOverlayBarWidth, h, a,
                                  indeterminatePhase);
  } else {
    miniProgressBar.fraction = lastProgress;
    miniProgressBar.Draw(target, kOverlayBarX, y, kOverlayBarWidth, h, a);
  }
}

// Layout notices.

void DetailLayer::layoutStateChanged(OvLayoutLayer* layout) {
  if (!layout)
    return;
  if (layout == currentLayout.get()) {
    if (layout->layout_state == OvLayoutLayer::kLayoutLoadingMedia && owner)
      owner->ItemLayoutLoaded(layout);
    // The new size is known at this point. A parked switch takes precedence and starts now;
    // otherwise the frame glides to the newly centred place over the layout's own transition time.
    if (layout->layout_state == OvLayoutLayer::kLayoutApplying) {
      if (pendingTransitionOut) {
        pendingTransitionOut = false;
        if (IsCurrentDisplay())
          owner->StartTransition();
      } else {
        const LmRect r = CenteredLayoutRect(layout);
        const float frame[4] = {r.x, r.y, r.width, r.height};
        frameAnimation.AnimateTo(frame, static_cast<float>(layout->transition_duration));
      }
    }
    return;
  }
  // A finished layout whose item is no longer selected stays in its slot, unseen, until another
  // load or a clear retires it.
  if (layout != incomingLayout.get() || !IsIncomingSelected())
    return;
  if (layout->layout_state == OvLayoutLayer::kLayoutDone) {
    ShowIncomingLayout();
  } else if (layout->layout_state == OvLayoutLayer::kLayoutFailed) {
    // After a failed load a running slideshow moves on; without one the current item stays on
    // screen.
    AdvanceRunningSlideshow();
  }
}

// Readiness is false while the layout's own cross-fade runs, so it has to be worked out again when
// that ends.
void DetailLayer::transitionFinished(OvLayoutLayer* layout) {
  if (layout && layout == currentLayout.get())
    UpdateSlideshowReadiness();
}

void DetailLayer::layoutProgressChanged(OvLayoutLayer* /*layout*/) {
  if (window)
    window->redraw_needed = true;
}

void DetailLayer::mediaStateChanged(OvLayoutLayer* layout) {
  if (!layout)
    return;
  // Taken from the incoming layout as well as the shown one, so an item with failed media can be
  // skipped before it appears.
  if (layout->HasFailedMedia()) {
    AdvanceRunningSlideshow();
  } else {
    UpdateSlideshowReadiness();
  }
}

void DetailLayer::mediaFinished(OvLayoutLayer* layout) {
  if (layout && layout == currentLayout.get())
    AdvanceToNextItem();
}

// Input.

void DetailLayer::handleEvent(const InputEvent& event) {
  // This is the path for window events while the interactive mode is on; of those, only key
  // presses are used, and they go the same way as focused keys.
  if (event.type == kEventKey && event.down)
    keyDown(event);
}

bool DetailLayer::keyDown(const InputEvent& event) {
  InteractiveModeMgr* mode = controller->GetInteractiveModeMgr();
  // With an interactive layout the mode manager has first call on the key, and what it takes does
  // not reach the navigation below.
  if (currentLayout && currentLayout->interactive_mode && mode && mode->HandleKeyDown(event))
    return true;
  HudLayer* hud = controller->GetHudLayer();
  StatsLog* log = controller->GetStatsLog();
  FeedController* feeds = controller->GetFeedController();
  // The item being left is logged before the selection moves. The button press is for show only;
  // running its click action too would step twice.
  auto step = [&](bool forward) {
    LogLeavingSelectedItem(*feeds, *log,
                           UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeArrowKey);
    if (forward)
      feeds->SelectNextItem(false);
    else
      feeds->SelectPreviousItem();
    if (hud) {
      DetailControlsLayer& controls = hud->lowerNav.detailControls;
      (forward ? controls.nextButton : controls.previousButton).Press(false);
    }
  };
  // Alt with Left or Right goes through the history, which the main layer
  // keeps.
  if ((event.modifiers & kModifierAlt) &&
      (event.key == kKeyLeftArrow || event.key == kKeyRightArrow))
    return false;
  switch (event.key) {
    case kKeyEnter:
      log->SetChangeMode(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeEnterKey);
      controller->ShowWall();
      break;
    case kKeyEscape:
      // Alt with Escape switches the toolbars and stays in the detail view; Escape alone goes back
      // to the wall.
      if (event.modifiers & kModifierAlt) {
        if (hud)
          hud->SetToolbarsHidden(!hud->sticky, true);
        break;
      }
      log->SetChangeMode(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeEscapeKey);
      controller->ShowWall();
      break;
    case kKeySpace:
      if (SlideshowController* slideshow = controller->GetSlideshowController())
        slideshow->Toggle();
      if (hud)
        hud->lowerNav.detailControls.playButton.Press(false);
      break;
    case kKeyUpArrow:
    case kKeyLeftArrow:
      step(false);
      break;
    case kKeyDownArrow:
    case kKeyRightArrow:
      step(true);
      break;
    default:
      // Returns before NoteActivity, so a key not handled here does not count as activity for the
      // heads-up layer.
      return false;
  }
  if (hud)
    hud->NoteActivity(GetFrameClock());
  return true;
}

bool DetailLayer::mouseDown(const InputEvent& event) {
  if (event.click_count == 2) {
    controller->GetStatsLog()->SetChangeMode(
        UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeDoubleClick);
    controller->ShowWall();
  }
  return true;
}

void DetailLayer::mouseDragged(const InputEvent& event) {
  if (!currentLayout || !window)
    return;
  // The distance is compared in pixels: a drag_dx of 3 at 2 pixels per unit counts as 6. Vertical
  // movement does not start a drag.
  if (std::fabs(event.drag_dx * window->pixels_per_unit) <= kDragStartPixels)
    return;
  if (ContentItemPtr item = std::dynamic_pointer_cast<ContentItem>(currentLayout->item_group))
    controller->BeginItemDrag(item, nullptr);
}

bool DetailLayer::scrollWheel(const InputEvent& event) {
  // The wheel acts on the thumbstrip even when the pointer is over the item.
  if (HudLayer* hud = controller->GetHudLayer())
    return hud->lowerNav.thumbstrip.scrollWheel(event);
  return false;
}

void DetailLayer::interactiveModeChanged(bool on) {
  if (!IsCurrentDisplay())
    return;
  // Cleared whether the mode goes on or off, so no earlier selection time outlasts the switch.
  if (InteractiveModeMgr* mode = controller->GetInteractiveModeMgr())
    mode->set_selection_time(0);
  Window* shown = controller->GetWindow();
  if (!shown)
    return;
  if (on)
    shown->AddEventListener(this, this);
  else
    shown->RemoveEventListener(this);
}

}  // namespace lumetra
