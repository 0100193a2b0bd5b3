#pragma once

// The full-window view of one item: the second of the content layer's
// displays. It shows the selected item through a layout layer in the
// "full-screen" display state and adds the choreography around it: the next
// item loads off screen while the current one stays, and is promoted with a
// 0.7 s crossfade once its layout is complete; a loading overlay with a
// progress bar fades in when loading takes longer than 0.25 s; the layout's
// frame is centred and animated; the layout is handed to the wall and back
// during the view switch. It holds a running slideshow while an item loads
// or is interactive, moves it on when an item fails or stalls for 10 s, and
// keeps the thumbstrip's selection in step.
//
// The layout layers are told everything asynchronously: a layout is
// requested, measured on the layout workers and applied through tasks on
// the application thread, and the view moves on only from their state
// notices.
//
// Threading: the application thread only.

#include <map>
#include <memory>

#include "src/core/app/lm_rect.h"
#include "src/core/app/signals.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/render/input_event.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/animated_rect.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/toolkit/progress_bar_style.h"
#include "src/core/views/content_display_layer.h"

namespace lumetra {

class ContentLayer;
class UIController;

class DetailLayer : public Layer2D,
                    public ContentDisplayLayer,
                    public OvLayoutLayer::LayoutListener,
                    public WindowEventListener,
                    public has_slots {
 public:
  static constexpr float kCrossfadeSeconds = 0.7f;
  static constexpr double kOverlayDelaySeconds = 0.25;
  static constexpr float kOverlayFadeSeconds = 1.0f;
  // A running slideshow skips an item whose progress stands this long.
  static constexpr double kStallSeconds = 10;
  // A press dragged further than this many pixels drags the item out.
  static constexpr float kDragStartPixels = 9;

  DetailLayer(ContentLayer* owner, UIController* controller);
  ~DetailLayer() override;

  // ContentDisplayLayer.
  Layer* GetLayer() override { return this; }
  void VisibleAreaChanged() override;
  void SetFeed(const ContentFeedPtr& feed) override;
  void SelectItem(const ContentItemPtr& item) override;
  OvLayoutLayer* GetSelectedItemLayout() override;
  void PrepareIncomingLayout(OvLayoutLayer* layout) override { FitLayoutToView(layout); }
  void SourceLayoutLoaded(OvLayoutLayer* /*layout*/) override {}
  void BeginTransitionOut() override;
  void CancelTransitionOut() override;
  void TakeTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout, LmRect& rect) override;
  void GetTransitionTarget(OvLayoutLayer* layout, LmRect& rect) override;
  void AdoptTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout) override;

  // Layer.
  FocusBehavior* focusBehavior() override { return &containerFocus; }
  void update(Window* window) override;
  // The view covers the whole window in pixels.
  void layout() override;
  void postDraw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  bool scrollWheel(const InputEvent& event) override;
  bool keyDown(const InputEvent& event) override;

  // OvLayoutLayer::LayoutListener, in its slot order.
  void layoutStateChanged(OvLayoutLayer* layout) override;
  void mediaProgressChanged(OvLayoutLayer* layout) override { layoutProgressChanged(layout); }
  void mediaSettled(OvLayoutLayer* layout) override { mediaStateChanged(layout); }
  void mediaActivityChanged(OvLayoutLayer* layout) override { mediaFinished(layout); }
  // The layout's own cross-fade between two passes ended.
  void transitionFinished(OvLayoutLayer* layout) override;
  void layoutProgressChanged(OvLayoutLayer* layout);
  void mediaStateChanged(OvLayoutLayer* layout);
  void mediaFinished(OvLayoutLayer* layout);

  // WindowEventListener: key presses while interactive mode is on.
  void handleEvent(const InputEvent& event) override;
  void interactiveModeChanged(bool on);

  // The view's size, scale 1 and the full-screen state.
  void FitLayoutToView(OvLayoutLayer* layout);
  // The layout's size centred in the view, rounded to whole pixels.
  LmRect CenteredLayoutRect(OvLayoutLayer* layout);
  void CreateItemLayout(const ContentItemPtr& item, std::unique_ptr<OvLayoutLayer>& slot);
  void LoadItem(const ContentItemPtr& item);
  void ClearLayouts();
  void ShowIncomingLayout();
  void UpdateSlideshowReadiness();
  void AdvanceToNextItem();
  // The next item, when the slideshow runs (a failed or stalled item moves
  // it on).
  void AdvanceRunningSlideshow();
  void DrawLoadingOverlay(Window* window, float alpha);

  ContentLayer* const owner;
  UIController* const controller;
  ContentFeedPtr feed;
  AnimatedFloat crossfade;
  std::unique_ptr<OvLayoutLayer> currentLayout;
  std::unique_ptr<OvLayoutLayer> previousLayout;
  AnimatedRect frameAnimation;
  ContentItemPtr incomingItem;
  std::unique_ptr<OvLayoutLayer> incomingLayout;
  AnimatedFloat overlayAlpha;
  double loadStartTime = 0;
  float lastProgress = 0;
  double progressTime = 0;
  bool pendingTransitionOut = false;
  MiniProgressBarStyle miniProgressBar;
  ProgressBarStyle progressBar;
  double indeterminatePhase = 0;
  ContainerFocusBehavior containerFocus;

 private:
  bool IsCurrentDisplay() const;
  bool ModeActive() const;
  bool IsIncomingSelected() const;
  void StopListeningToWindow();
  // Deleted by a task of the application thread.
  void RetireLayout(std::unique_ptr<OvLayoutLayer> layout);
};

}  // namespace lumetra
