#pragma once

// The content area of the window, below the heads-up layer. It shows one of
// its two displays, the wall and the detail view, and switches between them
// with a transition in which the selected item's layout layer flies from
// its place in one to its place in the other while the two cross-fade. It
// also shows the feed's layouts around the content: a background behind the
// displays, a foreground in front and the upper bar's layout area, kept in
// step with the current feed and, while its own layouts name them, with the
// selected item.
//
// Threading: the application thread only; layout requests report back on
// it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/lm_rect.h"
#include "src/core/app/property_group.h"
#include "src/core/app/signals.h"
#include "src/core/layout/layout_request.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/render/matrix4.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/layer.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/views/content_display_layer.h"
#include "src/core/views/detail_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/wall_layer.h"

namespace lumetra {

class UIController;

// The identity with row 0 scaled by |sx| and row 1 by |sy|.
Matrix4 MakeScaleMatrix(float sx, float sy);

class ContentLayer : public Layer,
                     public orvella_layout::LayoutRequest::Listener,
                     public OvLayoutLayer::LayoutListener,
                     public has_slots {
 public:
  enum TransitionState : int32_t {
    kTransitionNone = 0,
    kTransitionPreparing = 1,  // waiting for the outgoing display
    kTransitionRunning = 2,
  };

  // Takes every pointer hit over the content while a transition runs.
  class TransitionPane : public Layer2D {
   public:
    bool containsPoint(float /*x*/, float /*y*/) override { return active; }
    bool active = false;
  };

  // Seconds of a transition without a flown layout.
  static constexpr double kPlainTransitionSeconds = 1.0;
  static constexpr char16_t kTransparentNavBarIcon[] = u"resource:images/transparent-pixel.png";

  explicit ContentLayer(UIController* controller);
  ~ContentLayer() override;

  // The animated switch; without a current display (or a shown window) the
  // immediate one.
  void SwitchTo(ContentDisplayLayer* display);
  // The immediate switch; null drops the display.
  void SetDisplay(ContentDisplayLayer* display);
  // Called by the outgoing display once it is ready.
  void StartTransition();
  void CancelTransition();
  // The layout of a display's selected item finished loading its document.
  void ItemLayoutLoaded(OvLayoutLayer* layout);

  void feedControllerChanged(FeedController* controller, FeedController::FeedEvent event);
  void propertyChanged(PropertyGroup* group, const std::u16string& key,
                       const std::u16string* value, PropertyGroup::ChangeMode mode);
  void requestFinished(orvella_layout::LayoutRequest* request) override;
  void layoutStateChanged(OvLayoutLayer* layout) override;

  FocusBehavior* focusBehavior() override { return &containerFocus; }
  // While a transition runs the content layer takes the keys and gives them
  // to the display it lands on, so a key pressed during the flight (Escape
  // right after Enter) is not lost.
  bool keyDown(const InputEvent& event) override;
  bool keyUp(const InputEvent& event) override;
  void update(Window* window) override;
  void layout() override;

  void UpdateLayoutReadiness(bool forced);
  // The feed holds an item, or is completely loaded (possibly empty).
  static bool FeedHasContent(const ContentFeedPtr& feed);
  void RequestLayouts(bool forced);
  // |item| null: the feed's own set.
  void ApplyLayoutSet(const orvella_layout::LayoutSet& set,
                      const std::shared_ptr<PropertyGroup>& item);

  ContentDisplayLayer* current() const { return currentDisplay; }
  int32_t transition_state() const { return transitionState; }
  ContentDisplayLayer* transition_from() const { return transitionFrom; }
  ContentDisplayLayer* transition_to() const { return transitionTo; }
  OvLayoutLayer* flown_layout() const { return flownLayout.get(); }

  signal1<ContentDisplayLayer*> displayChanged;
  UIController* const controller;
  WallLayer wall;
  DetailLayer detail;
  std::unique_ptr<TransitionPane> transitionPane;
  AnimatedFloat transitionProgress;
  LmRect fromRect;
  LmRect toRect;
  bool feedPending = false;
  bool selectionPending = false;
  ContainerFocusBehavior containerFocus;
  ContentFeedPtr emptyFeed;
  std::unique_ptr<OvLayoutLayer> backgroundLayout;
  std::unique_ptr<OvLayoutLayer> foregroundLayout;
  std::vector<std::u16string> pendingKeys;
  std::vector<std::u16string> layoutKeys;
  ContentFeedPtr layoutFeed;
  bool backgroundFromItem = false;
  bool foregroundFromItem = false;
  bool navBarFromItem = false;
  bool layoutsBlocked = false;

 private:
  void FinishTransition();
  void Land();
  bool HoldKey(const InputEvent& event);
  void DeliverHeldKeys();
  void RecordDisplaySwitch(ContentDisplayLayer* from, ContentDisplayLayer* to);
  bool IsWindowShown() const;
  bool IsBlocked() const;
  OvLayoutLayer* NavBarLayout() const;
  void FollowFeedProperties(const ContentFeedPtr& feed);

  ContentDisplayLayer* currentDisplay = nullptr;
  orvella_layout::CreateLayoutRequest* layoutRequest = nullptr;
  int32_t transitionState = kTransitionNone;
  ContentDisplayLayer* transitionFrom = nullptr;
  ContentDisplayLayer* transitionTo = nullptr;
  std::unique_ptr<OvLayoutLayer> flownLayout;
  std::vector<InputEvent> heldKeys;
  bool deliveringKeys = false;
};

}  // namespace lumetra
