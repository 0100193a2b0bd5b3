#pragma once

// The full-window view of one item: the second of the content layer's
// displays. It shows the selected item through a layout layer in the
// "full-screen" display state, centred in the window, and hands that layout
// to the wall and back during the view transition.
//
// A first form: a selected item's layout is shown at once (loading the next
// item off screen with a crossfade, the loading overlay, the slideshow's
// readiness, the thumbstrip and the pointer controls come with the detail
// view's own issue). Enter and Escape go back to the wall.
//
// Threading: the application thread only.

#include <memory>

#include "src/core/app/signals.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/ui/content_display_layer.h"
#include "src/core/ui/focus_behavior.h"
#include "src/core/ui/layer_2d.h"

namespace lumetra {

class ContentLayer;
class UIController;

class DetailLayer : public Layer2D,
                    public ContentDisplayLayer,
                    public OvLayoutLayer::LayoutListener,
                    public has_slots {
 public:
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
  bool keyDown(const InputEvent& event) override;

  void layoutStateChanged(OvLayoutLayer* layout) override;

  // The view's size, scale 1 and the full-screen state.
  void FitLayoutToView(OvLayoutLayer* layout);
  // The layout's size centred in the view, rounded to whole pixels.
  LmRect CenteredLayoutRect(OvLayoutLayer* layout);
  void ClearLayouts();

  ContentLayer* const owner;
  UIController* const controller;
  ContentFeedPtr feed;
  std::unique_ptr<OvLayoutLayer> currentLayout;
  bool pendingTransitionOut = false;
  ContainerFocusBehavior containerFocus;

 private:
  void ShowLayout(std::unique_ptr<OvLayoutLayer> layout);
};

}  // namespace lumetra
