#pragma once

// The layer that shows one layout document for one property group (a
// content item, a feed's own item): a wall cell's face, the detail page,
// the content area's background and foreground and the upper bar's layout
// area. Owners set its size, scale and display state and follow its layout
// state through their LayoutListener.
//
// A first form: it keeps every value the displays write and read and runs
// the layout state through its steps when a document is handed in
// (requested, media, done; failed without a document), with the transition
// duration of its display states. Requesting a document for the group,
// measuring, and the element layers that draw it come with the layout
// layer of the layout engine; until then it draws nothing.
//
// Threading: the application thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "src/core/app/lm_rect.h"
#include "src/core/app/signals.h"
#include "src/core/layout/layout_request.h"
#include "src/core/layout/ov_layout.h"
#include "src/core/ui/layer_2d.h"

namespace lumetra {

class PropertyGroup;
class UIController;

class OvLayoutLayer : public Layer2D, public orvella_layout::LayoutRequest::Listener, public has_slots {
 public:
  enum DisplayState : int32_t {
    kDisplayNone = 0,
    kDisplayPlaceholder = 1,
    kDisplayThumbnail = 2,
    kDisplayThumbnailHover = 3,
    kDisplaySelected = 4,
    kDisplayThumbnailAlt = 5,
    kDisplayFullScreen = 6,
  };
  enum LayoutState : int32_t {
    kLayoutStale = 0,
    kLayoutRequesting = 1,
    kLayoutLoadingMedia = 2,
    kLayoutMeasuring = 3,
    kLayoutMeasured = 4,
    kLayoutApplying = 5,
    kLayoutDone = 6,
    kLayoutFailed = 7,
  };

  // The owner's view of the layer; every notice comes on the application
  // thread, the first after each change of the layout state.
  class LayoutListener {
   public:
    virtual void layoutStateChanged(OvLayoutLayer* /*layer*/) {}
    virtual void mediaProgressChanged(OvLayoutLayer* /*layer*/) {}
    virtual void mediaSettled(OvLayoutLayer* /*layer*/) {}
    virtual void mediaActivityChanged(OvLayoutLayer* /*layer*/) {}
    virtual void transitionFinished(OvLayoutLayer* /*layer*/) {}

   protected:
    virtual ~LayoutListener() = default;
  };

  // The item value that carries the display state names above 3.
  static constexpr char16_t kStateKey[] = u"com.orvella.state";
  // The names of the display states, by index.
  static const char16_t* DisplayStateName(int state);

  explicit OvLayoutLayer(UIController* controller);
  ~OvLayoutLayer() override;

  // The scaled layout size.
  void getSize(float* width, float* height) override;
  bool ignoresHits() override { return true; }
  bool clipsHits() override { return true; }

  void SetPropertyGroup(std::shared_ptr<PropertyGroup> group);
  // A ready document (the content area's layouts): applied at once.
  void SetLayoutDocument(orvella_layout::OvLayoutPtr document);
  void SetDisplayState(int state);
  void SetPaused(bool paused);
  // Lays out again for the current group and size; nothing while the size
  // is zero.
  void RequestLayout(bool force);
  void ScaleGeometry(float factor);
  void FinishAnimations();
  void ActivateMedia() { media_activated = true; }
  bool HasInteractiveMedia() const { return false; }
  bool HasFailedMedia() const { return false; }

  void requestFinished(orvella_layout::LayoutRequest* request) override;

  UIController* const controller;
  std::shared_ptr<PropertyGroup> item_group;
  bool layout_enabled = true;
  LayoutListener* listener = nullptr;
  float requested_width = 0;
  float requested_height = 0;
  float layout_scale = 1;
  bool second_layout_option = true;
  int32_t display_state = kDisplayNone;
  int32_t committed_display_state = kDisplayNone;
  float committed_scale = 1;
  bool paused = false;
  bool media_activated = false;
  int32_t layout_state = kLayoutDone;
  float media_progress = 1;
  orvella_layout::LayoutSet layout_set;
  double transition_duration = 0;
  int32_t window_frame_style = orvella_layout::kWindowFrameAuto;
  bool interactive_mode = false;
  bool crossfade = false;
  // The visible-area ("safe") rectangle of the last pass; zero when none.
  LmRect safe_rect;
  orvella_layout::OvLayoutPtr document;
  float scaled_width = 0;
  float scaled_height = 0;
  int32_t layout_requests = 0;

 private:
  void SetLayoutState(int32_t state);
  void ApplyLayoutDocument(orvella_layout::OvLayoutPtr applied);
};

}  // namespace lumetra
