/*
 * Runs one cell of the wall: it owns the layout layer that shows the item, and draws the frame,
 * thumbnail, reflection, loading bars and highlight around it. The wall decides which cell is
 * selected, and SetDisplayState() passes the wanted size of presentation on to the layout. The
 * layout reports back through layoutStateChanged() and layoutProgressChanged(), which steer the
 * bars and, once a selected layout is complete, connect the cell to interactive mode. update()
 * advances the fades and the selection scale and asks for redraws. Leaving the selected state
 * undoes the interactive registration, so state changes must go through SetDisplayState().
 */
#include "src/core/views/wall_cell.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/render/approach_value.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "src/core/service/pyrrax_feed_config.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/cell_frames.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/interactive_mode_mgr.h"
#include "src/core/toolkit/progress_bar_style.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"

namespace lumetra {

namespace {

// 2 to the power -23, about 0.00000012: sizes and amounts below it are treated as zero.
constexpr float kTiny = 1.0f / (1 << 23);
constexpr float kReflectionGap = 20;
constexpr float kReflectionTop = 0.3f;
// Fade-in speed: opacity per second, and how close to 1 snaps to 1.
constexpr float kFadeInRate = 2;
constexpr float kFadeInSnap = 0.01f;
constexpr float kSelectionRate = 4;
constexpr float kHighlightOnSeconds = 0.7f;
constexpr float kHighlightOffSeconds = 0.3f;
constexpr float kBarSeconds = 0.3f;
// Bars are drawn only once their fade has reached this opacity.
constexpr float kBarMinOpacity = 0.05f;
// The bars sit this far under the cell, this part of the mini bar high.
constexpr float kBarGap = 2;
constexpr float kBarHeightFactor = 0.2f;
// Media progress counted as complete (the float just under 1).
constexpr float kProgressComplete = 0.9999998807907104f;
// Shadow frames are left out once the camera is this far away.
constexpr float kShadowMaxDistance = 2;
constexpr float kGlowOutset = 5;

// Both loading bars are shared by every cell; made on first use, and again
// while the atlas had not been loaded yet.
MiniProgressBarStyle& MiniBar() {
  static MiniProgressBarStyle* bar = new MiniProgressBarStyle;
  if (bar->height() <= 0)
    *bar = MiniProgressBarStyle();
  return *bar;
}

// Remaking deletes the old object, so the returned reference must not be kept across calls.
ProgressBarStyle& SweepBar() {
  static ProgressBarStyle* bar = new ProgressBarStyle;
  if (bar->rightCap.height <= 0) {
    delete bar;
    bar = new ProgressBarStyle;
  }
  return *bar;
}

// The display state a failed layout falls back to, by the state it was
// asked for.
int32_t SteppedDown(int32_t requested) {
  // Indexed by the requested state, so the table needs an entry for each state up to
  // kDisplayFullScreen. Repeated failures walk 6, 4, 2, 1, 0 and stay at 0; a value out of range
  // gives 0 as well.
  static constexpr int32_t kSteps[] = {0, 0, 1, 2, 2, 2, 4};
  return requested >= 0 && requested <= OvLayoutLayer::kDisplayFullScreen ? kSteps[requested] : 0;
}

// The corners start on the y1 edge and end on the y0 edge. DrawReflection() relies on this order
// when it gives a colour to each corner.
Quad Rect(float x0, float y0, float x1, float y1) {
  return Quad{{x0, y1, 0, x1, y1, 0, x1, y0, 0, x0, y0, 0}};
}

}  // namespace

WallCell::WallCell(WallLayer* owner, ContentItemPtr shown) : wall(owner), item(std::move(shown)) {
  // The position is the cell's centre, which GetRect() and the reflection's arithmetic both depend
  // on.
  anchor_x = anchor_y = 0.5f;
  // Shown by the wall's culling once it is in view.
  hidden = true;
  pixel_snap = false;
  opacity = kStartOpacity;
  bounds = LmRect{0, 0, WallLayer::kDefaultCellWidth, WallLayer::kDefaultCellHeight};
  // A cell without a wall gets no layout layer, which is one reason the methods below test
  // layoutLayer for null.
  if (wall) {
    wall->AddChild(this);
    MakeLayout();
  }
}

WallCell::~WallCell() {
  // The window was given a bare pointer to this cell, which must not outlive it.
  if (window)
    window->RemoveEventListener(this);
}

void WallCell::MakeLayout() {
  // The old layer leaves the child list before the assignment below destroys it; otherwise the
  // list would keep a dangling pointer.
  if (layoutLayer)
    layoutLayer->RemoveFromParent();
  layoutLayer = std::make_unique<OvLayoutLayer>(wall ? wall->controller : nullptr);
  // Set before the calls that follow, so that a change they report can already reach this cell.
  layoutLayer->listener = this;
  layoutLayer->requested_width = bounds.width;
  layoutLayer->requested_height = bounds.height;
  layoutLayer->SetPropertyGroup(item);
  layoutLayer->SetDisplayState(displayState);
  layoutLayer->ActivateMedia();
  AddChild(layoutLayer.get());
}

// The wall holds a single pointer, so at most one cell is selected. This is separate from
// displayState, which may differ from it.
bool WallCell::IsSelected() const {
  return wall && wall->selectedCell == this;
}

InteractiveModeMgr* WallCell::ModeManager() const {
  return wall && wall->controller ? wall->controller->GetInteractiveModeMgr() : nullptr;
}

bool WallCell::ModeActive() const {
  InteractiveModeMgr* mode = ModeManager();
  return mode && mode->active;
}

void WallCell::SetHighlight(bool on) {
  DCHECK_ON_APPLICATION_THREAD();
  if (on) {
    // Switching on restarts the fade from 0 even if the veil is partly up; switching off hands the
    // target to the animation instead.
    highlight.from = 0;
    highlight.to = kHighlightOpacity;
    highlight.startTime = GetFrameClock();
    highlight.duration = kHighlightOnSeconds;
  } else {
    highlight.SetTarget(0, true, kHighlightOffSeconds);
  }
  if (window)
    window->redraw_needed = true;
}

void WallCell::SetDisplayState(int state) {
  DCHECK_ON_APPLICATION_THREAD();
  if (state == displayState)
    return;
  // Has to run while the old state is still known, as this is the only place that takes the cell
  // out of interactive mode on leaving the selected state.
  if (displayState == OvLayoutLayer::kDisplaySelected)
    OnDeselected();
  displayState = state;
  if (layoutLayer) {
    layoutLayer->SetDisplayState(state);
    // While a transition is pending the layout's geometry is left as it is.
    if (wall && !wall->transitionPending)
      wall->ApplyDisplayStateGeometry(layoutLayer.get(), state);
  }
  // The bars and the interactive registration depend on displayState, so they are judged again
  // after it has changed.
  layoutProgressChanged(layoutLayer.get());
}

void WallCell::SetThumbnail(const BitmapPtr& bitmap) {
  thumbnail = bitmap;
  if (!layoutLayer)
    return;
  if (!bitmap) {
    // Losing the bitmap drops the cell to the placeholder from whatever state it had. Gaining one
    // raises it only if the layout both asks for and has committed the placeholder, so a larger
    // presentation is not shrunk.
    SetDisplayState(OvLayoutLayer::kDisplayPlaceholder);
  } else if (layoutLayer->display_state == OvLayoutLayer::kDisplayPlaceholder &&
             layoutLayer->committed_display_state == OvLayoutLayer::kDisplayPlaceholder) {
    SetDisplayState(OvLayoutLayer::kDisplayThumbnail);
  }
}

// Gives the resting rectangle around the centre: a selected cell counts at its full scale even
// while the growth is still running. Unselected, a layout 80 wide at position_x 100 starts at 60.
LmRect WallCell::GetRect() const {
  float w = bounds.width, h = bounds.height;
  if (layoutLayer)
    layoutLayer->getSize(&w, &h);
  if (IsSelected()) {
    w *= kSelectedScale;
    h *= kSelectedScale;
  }
  return LmRect{position_x - w * 0.5f, position_y - h * 0.5f, w, h};
}

// Jumps to the end of the fade, the selection growth and the layout's own animations, without
// waiting for update().
void WallCell::SnapToRest() {
  if (layoutLayer)
    layoutLayer->FinishAnimations();
  awaitingFirstLayout = false;
  selectionAmount = IsSelected() ? 1 : 0;
  opacity = 1;
  ApplySelectionScale();
}

void WallCell::ApplySelectionScale() {
  // Squaring makes the growth start gently: at half the selection amount the cell has a quarter of
  // its lift and of its extra scale.
  const float p = selectionAmount * selectionAmount;
  position_z = kSelectedLift * p;
  Matrix4 m;
  if (selectionAmount > kTiny) {
    const float k = 1 + (kSelectedScale - 1) * p;
    for (int c = 0; c < 4; ++c) {
      m.at(0, c) *= k;
      m.at(1, c) *= k;
    }
    // Kept in step with the transform, so that the scale can be cancelled by a multiplication.
    inverseScale = 1 / k;
  } else {
    inverseScale = 1;
  }
  SetExtraTransform(m);
}

// Hands the layout over to the caller and leaves this cell without one; the result is null if
// there was none. Clearing the listener stops the layout from calling a cell that no longer owns
// it.
std::unique_ptr<OvLayoutLayer> WallCell::DetachLayout() {
  if (layoutLayer) {
    layoutLayer->RemoveFromParent();
    layoutLayer->listener = nullptr;
  }
  if (window)
    window->RemoveEventListener(this);
  return std::move(layoutLayer);
}

void WallCell::AdoptLayout(std::unique_ptr<OvLayoutLayer> taken) {
  if (layoutLayer && layoutLayer != taken)
    layoutLayer->RemoveFromParent();
  layoutLayer = std::move(taken);
  if (!layoutLayer)
    return;
  // The offset belonged to the former parent and would misplace the layout here.
  layoutLayer->position_x = 0;
  layoutLayer->position_y = 0;
  layoutLayer->listener = this;
  // DetachLayout() drops the window listener, so a cell that takes a layout during interactive
  // mode has to register again.
  if (ModeActive() && window)
    window->AddEventListener(this, this);
  AddChild(layoutLayer.get());
}

FocusBehavior* WallCell::focusBehavior() {
  return interactive ? static_cast<FocusBehavior*>(&controlFocusBehavior) : &focus_behavior;
}

void WallCell::update(Window* shown) {
  // Without a window no time passes, so the fade stands still.
  const float dt = shown ? shown->frame_delta : 0;
  bool redraw = false;
  if (awaitingFirstLayout && layoutLayer) {
    float w = 0, h = 0;
    layoutLayer->getSize(&w, &h);
    if (w > 0 && h > 0) {
      // The layout's first real size is taken at once rather than animated, and only then may the
      // cell fade in.
      layoutLayer->FinishAnimations();
      awaitingFirstLayout = false;
    }
  }
  if (!awaitingFirstLayout && opacity != 1) {
    opacity += kFadeInRate * dt;
    // Also catches overshoot: at 0.95, a frame of 0.1 seconds adds 0.2, and the resulting 1.15
    // becomes 1.
    if (1 - opacity < kFadeInSnap)
      opacity = 1;
    redraw = true;
  }
  if (ApproachValue(selectionAmount, IsSelected() ? 1.0f : 0.0f, std::min(kSelectionRate * dt, 1.0f))) {
    ApplySelectionScale();
    redraw = true;
  }
  if (IsSelected() && LayoutIsInteractive()) {
    if (InteractiveModeMgr* mode = ModeManager())
      mode->CheckTimeout();
  }
  // These run on the clock rather than on state changed here, so frames must keep coming. The
  // sweep moves even after its fade has ended, hence the extra test of its target.
  if (indeterminateBar.IsRunning() || determinateBar.IsRunning() || indeterminateBar.to != 0 ||
      highlight.IsRunning())
    redraw = true;
  if (redraw && shown)
    shown->redraw_needed = true;
}

void WallCell::layout() {
  if (!layoutLayer)
    return;
  float w = 0, h = 0;
  layoutLayer->getSize(&w, &h);
  SetBounds(LmRect{0, 0, w, h});
}

void WallCell::draw(Window* target) {
  const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
  if (w < kTiny || h < kTiny || !target)
    return;
  DrawFrame(target, x, y, w, h);
  if (thumbnail)
    DrawThumbnailFace(target);
  DrawReflection(target, x, w, h);
  DrawProgress(target, w, h);
}

void WallCell::DrawFrame(Window* target, float x, float y, float w, float h) {
  int32_t style = frameStyle;
  Color glowColor{1, 1, 1, 1};
  // Under the automatic style, an advertisement with a configured colour glows in that colour,
  // selected or not. Other cells glow white when selected and have a shadow otherwise.
  if (style == orvella_layout::kWindowFrameAuto) {
    PyrraxFeedConfig* config = wall && wall->controller ? wall->controller->GetActiveFeedConfig() : nullptr;
    if (item->advertisement == 1 && config && config->placement().has_ad_border_color_rgba()) {
      // Red is in the highest byte: 0xFF800040 gives red 1, green about 0.5, blue 0 and alpha
      // about 0.25.
      const uint32_t rgba = static_cast<uint32_t>(config->placement().ad_border_color_rgba());
      glowColor = Color{static_cast<float>((rgba >> 24) & 0xff) / 255,
                        static_cast<float>((rgba >> 16) & 0xff) / 255,
                        static_cast<float>((rgba >> 8) & 0xff) / 255,
                        static_cast<float>(rgba & 0xff) / 255};
      style = orvella_layout::kWindowFrameGlow;
    } else {
      style = IsSelected() ? orvella_layout::kWindowFrameGlow : orvella_layout::kWindowFrameShadow;
    }
  }
  if (style == orvella_layout::kWindowFrameGlow) {
    target->SetColor(glowColor);
    target->DrawNinePartImage(GetCellGlowImage(), x - kGlowOutset, y - kGlowOutset,
                              w + 2 * kGlowOutset, h + 2 * kGlowOutset);
  } else if (style == orvella_layout::kWindowFrameShadow && wall && wall->distance < kShadowMaxDistance) {
    DrawCellFrame(GetCellShadowImage(), target, x, y, w, h);
  }
}

void WallCell::DrawReflection(Window* target, float x, float w, float h) {
  if (!wall || !lastRow || !thumbnail)
    return;
  target->SetAlpha(1);
  // The mirror starts below the wall's bottom edge and grows as the camera
  // moves away.
  const float top = (wall->contentHeight - position_y) * 2 + kReflectionGap;
  const float bottom = top + (0.5f + 0.12f * wall->distance) * h;
  const Quad quad = Rect(x, top, x + w, bottom);
  TextureQuad tex = BitmapImage(thumbnail).quad;
  // Upside down: corners 1 and 4, 2 and 3 exchanged.
  std::swap(tex.uv[0], tex.uv[6]);
  std::swap(tex.uv[1], tex.uv[7]);
  std::swap(tex.uv[2], tex.uv[4]);
  std::swap(tex.uv[3], tex.uv[5]);
  const Color clear{0, 0, 0, 0};
  const Color lit{kReflectionTop, kReflectionTop, kReflectionTop, kReflectionTop};
  // Rect() lists the lower corners first, so the image is brightest next to the wall and fades out
  // downwards.
  const Color colors[4] = {clear, clear, lit, lit};
  target->DrawImageQuadColored(quad, thumbnail.get(), tex, colors);
}

void WallCell::DrawProgress(Window* target, float w, float h) {
  if (displayState != OvLayoutLayer::kDisplaySelected || (wall && wall->transitionPending))
    return;
  MiniProgressBarStyle& mini = MiniBar();
  const float barY = bounds.y + h + kBarGap;
  const float barHeight = kBarHeightFactor * mini.height();
  // The two bars fade independently, so both can be drawn for a moment while loading passes from
  // unknown to measured progress.
  const float sweeping = indeterminateBar.Value();
  if (sweeping > kBarMinOpacity)
    SweepBar().DrawIndeterminate(target, 0, barY, w, barHeight, sweeping, indeterminateSweepStart);
  const float filling = determinateBar.Value();
  if (filling > kBarMinOpacity) {
    // Progress below 0 means unknown and would give a negative length while this bar fades out,
    // hence the clamp.
    mini.fraction = layoutLayer ? std::clamp(layoutLayer->media_progress, 0.0f, 1.0f) : 1;
    mini.Draw(target, 0, barY, w, barHeight, filling);
  }
}

void WallCell::postDraw(Window* target) {
  if (!target)
    return;
  const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
  if (IsSelected() && layoutLayer && layoutLayer->layout_state == OvLayoutLayer::kLayoutFailed &&
      wall) {
    const BitmapImage& badge = wall->GetNotFoundIcon();
    if (badge.bitmap) {
      // The layout drew with colours of its own.
      target->SetAlpha(1);
      // A quarter of the size on either side of the corner draws the badge at half size, centred
      // on the cell's lower right corner: a 64-pixel badge covers 32 by 32, half of its width
      // beyond the edge.
      const float iw = badge.width / 4, ih = badge.height / 4;
      target->DrawImageQuad(Rect(x + w - iw, y + h - ih, x + w + iw, y + h + ih), badge.bitmap.get(),
                            badge.quad);
    }
  }
  const float veil = highlight.Value();
  if (veil > kTiny) {
    target->SetColor(0, 0, 0, veil);
    target->DrawSolidQuad(Rect(x, y, x + w, y + h));
  }
}

void WallCell::DrawThumbnailFace(Window* window) {
  // The layout engine's image element does not draw yet, so the cell shows
  // its thumbnail itself, fitted into its bounds.
  const float tw = thumbnail->width(), th = thumbnail->height();
  if (tw < Bitmap::kMinDrawnSize || th < Bitmap::kMinDrawnSize)
    return;
  // The smaller ratio keeps the proportions and fits both sides: a 200 by 100 bitmap in a 100 by
  // 100 cell is drawn 100 by 50, with 25 free above and below.
  const float k = std::min(bounds.width / tw, bounds.height / th);
  const float w = tw * k, h = th * k;
  window->SetAlpha(1);
  window->DrawImage(Quad::FromRect(bounds.x + (bounds.width - w) * 0.5f,
                                   bounds.y + (bounds.height - h) * 0.5f, w, h),
                    thumbnail.get());
}

void WallCell::layoutStateChanged(OvLayoutLayer* layer) {
  // Comes before the null test, so the wall is told about the selected cell even when there is no
  // layer. IsSelected() already implies a wall.
  if (IsSelected())
    wall->selectedLayoutStateChanged(layer);
  if (!layer)
    return;
  if (layer->layout_state == OvLayoutLayer::kLayoutLoadingMedia)
    frameStyle = layer->window_frame_style;
  layoutProgressChanged(layer);
  // Only the layout's state steps down; the cell keeps asking for its own.
  if (layer->layout_state == OvLayoutLayer::kLayoutFailed)
    layer->SetDisplayState(SteppedDown(layer->display_state));
}

void WallCell::layoutProgressChanged(OvLayoutLayer* layer) {
  // Negative progress runs the sweep, 0 up to just under 1 fills the bar, and 1 fades both out; a
  // missing layer counts as 1.
  const float p = layer ? layer->media_progress : 1;
  // Both the cell and its layer must be in the selected state, so a layout that stepped down after
  // a failure does not start interactive mode.
  if (displayState == OvLayoutLayer::kDisplaySelected && layer &&
      layer->display_state == OvLayoutLayer::kDisplaySelected && p > kProgressComplete)
    OnSelectedAndProgressComplete();
  const bool selected = IsSelected();
  indeterminateBar.SetTarget(selected && p < 0 ? 1 : 0, true, kBarSeconds);
  determinateBar.SetTarget(selected && p >= 0 && p < 1 ? 1 : 0, true, kBarSeconds);
  if (window)
    window->redraw_needed = true;
}

void WallCell::OnSelectedAndProgressComplete() {
  if (interactiveRegistered)
    return;
  // Set before the test below, so that repeated progress reports do their work only once per
  // selection. It can therefore be true for a layout that is not interactive, which is why
  // mouseDown() asks again.
  interactiveRegistered = true;
  InteractiveModeMgr* mode = ModeManager();
  if (!LayoutIsInteractive() || !mode)
    return;
  if (window)
    window->AddEventListener(this, this);
  mode->set_selection_time(GetFrameClock());
  mode->connect(this, &WallCell::interactiveModeChanged);
}

void WallCell::OnDeselected() {
  if (window)
    window->RemoveEventListener(this);
  InteractiveModeMgr* mode = ModeManager();
  // Interactive mode is ended while the cell is still connected, so that interactiveModeChanged()
  // can give the focus back; disconnecting first would cut it off.
  if (mode && mode->active)
    mode->SetInteractive(false);
  interactiveRegistered = false;
  if (mode) {
    mode->set_selection_time(0);
    mode->disconnect(this);
  }
}

void WallCell::interactiveModeChanged(bool on) {
  if (!wall || !wall->owner || wall->owner->current() != wall)
    return;
  if (on) {
    Layer* focused = window ? window->focused_layer : nullptr;
    // If a layer inside the cell already has the focus it keeps it, and |interactive| stays false,
    // so that leaving the mode takes nothing away.
    const bool holdsFocus = focused && focused->IsDescendantOf(this);
    if (!holdsFocus) {
      // Must precede SetFocus(), because focusBehavior() picks the control's behaviour by this
      // flag.
      interactive = true;
      controlFocusBehavior.JoinContainer();
      FocusChain* chain = wall->controller ? wall->controller->GetFocusChain() : nullptr;
      if (chain)
        chain->SetFocus(this);
    }
  } else if (interactive) {
    interactive = false;
    if (controlFocusBehavior.container) {
      controlFocusBehavior.container->RemoveControl(&controlFocusBehavior, false);
      controlFocusBehavior.container = nullptr;
    }
    SetFocused(false);
  }
  if (InteractiveModeMgr* mode = ModeManager())
    mode->set_selection_time(0);
}

// Receives the window's events while the cell is registered as a listener; releases are dropped
// and the handlers' results are ignored.
void WallCell::handleEvent(const InputEvent& event) {
  if (!event.down)
    return;
  if (event.type == kEventMouseButton)
    mouseDown(event);
  else if (event.type == kEventKey)
    keyDown(event);
}

bool WallCell::mouseDown(const InputEvent& /*event*/) {
  InteractiveModeMgr* mode = ModeManager();
  // The press that enters interactive mode also goes on to select the item below.
  if (interactiveRegistered && mode && !mode->active && LayoutIsInteractive())
    mode->SetInteractive(true);
  FeedController* feeds = wall && wall->controller ? wall->controller->GetFeedController() : nullptr;
  if (feeds)
    feeds->SelectItem(item);
  return true;
}

void WallCell::mouseDragged(const InputEvent& event) {
  if (ModeActive() || !window || !wall)
    return;
  // Only sideways movement starts a drag, measured in screen pixels so that the threshold does not
  // change with the window's scale.
  if (std::fabs(event.drag_dx * window->pixels_per_unit) > kDragStartPixels)
    wall->StartItemDrag(this);
}

void WallCell::mouseUp(const InputEvent& event) {
  if (ModeActive() || !wall || event.click_count != 2)
    return;
  if (StatsLog* log = wall->controller ? wall->controller->GetStatsLog() : nullptr) {
    // The cause is noted before the opening, so that it is in place when the view mode changes.
    log->pending_change_mode = UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeDoubleClick;
    log->change_mode_pending = true;
  }
  wall->OpenSelected();
}

bool WallCell::keyDown(const InputEvent& event) {
  InteractiveModeMgr* mode = ModeManager();
  // Without an interactive layout or a mode manager the key counts as unhandled.
  return LayoutIsInteractive() && mode ? mode->HandleKeyDown(event) : false;
}

bool WallCell::keyUp(const InputEvent& /*event*/) {
  return ModeActive();
}

void WallCell::detachedFromWindow(Window* /*new_window*/) {
  if (window)
    window->RemoveEventListener(this);
}

}  // namespace lumetra
