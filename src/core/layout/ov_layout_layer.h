#pragma once

// The layer that shows one layout document for one property group (a
// content item, a feed's own item): a wall cell's face, the detail page,
// the content area's background and foreground and the upper bar's layout
// area. It asks the layout engine for a document (CreateLayoutRequest),
// preloads the media the document waits for, has it measured off the
// application thread (RenderLayoutRequest) and renders the measured layout
// through its own RenderContext: every drawing call makes or reuses a small
// element layer, named by its node id. Between two passes reused elements
// move to their new rectangles, new ones fade in and the previous pass's
// fade out as one set. Buttons and text links fire the layout's actions
// through it.
//
// Owners set its size, scale and display state and follow its layout state
// through their LayoutListener.
//
// Threading: the application thread only. The two requests run on the
// layout workers and report back through tasks on the application thread;
// every task the layer posts carries its shared destroyed flag, so a task
// that outlives the layer does nothing.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/core/app/lm_rect.h"
#include "src/core/app/property_group.h"
#include "src/core/app/signals.h"
#include "src/core/layout/layout_request.h"
#include "src/core/layout/ov_layout.h"
#include "src/core/layout/ov_layout_element.h"
#include "src/core/layout/ov_layout_text.h"
#include "src/core/layout/render_context.h"
#include "src/core/toolkit/animated_rect.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/toolkit/media_cell.h"

namespace lumetra {

class OvLayoutButton;
class OvLayoutMediaCell;
class OvLayoutTextField;
class UIController;

// The media state of one content node of the document in force.
struct MediaEntry {
  const orvella_layout::Node* node = nullptr;
  orvella_layout::MediaSourceList sources;
  // The layout waits for this media before it is measured.
  bool waits = false;
  int32_t source_index = -1;
  bool loaded = false;
  MediaCellPtr cell;
  float width = 0;
  float height = 0;
  float max_pixel_width = 0;
  float max_pixel_height = 0;
  OvLayoutMediaCell* element = nullptr;
  int32_t natural_width = 0;
  int32_t natural_height = 0;
};

class OvLayoutLayer : public Layer2D,
                      public orvella_layout::RenderContext,
                      public MediaCell::Listener,
                      public orvella_layout::LayoutRequest::Listener,
                      public has_slots {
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
  // Seconds the next pass animates for, from the state shown to the new one.
  static double TransitionDurationFor(int previous, int next);

  explicit OvLayoutLayer(UIController* controller);
  ~OvLayoutLayer() override;

  // The scaled layout size: zero until a measured layout was applied.
  void getSize(float* width, float* height) override;
  bool ignoresHits() override { return true; }
  bool clipsHits() override { return true; }
  void update(Window* window) override;

  void SetPropertyGroup(std::shared_ptr<PropertyGroup> group);
  // A ready document (the content area's layouts): applied at once.
  void SetLayoutDocument(orvella_layout::OvLayoutPtr document);
  void SetDisplayState(int state);
  void SetPaused(bool paused);
  // Lays out again: forced when the document itself may have changed, else
  // only media and measuring are redone. Nothing while the size is zero or
  // there is no group.
  void RequestLayout(bool force);
  void ScaleGeometry(float factor);
  void FinishAnimations();
  // A size change or a cross-fade to a new layout is under way (the
  // elements' own moves run for as long as the cross-fade).
  bool IsAnimating() const { return size_animation.IsRunning() || cross_fade.IsRunning(); }

  // Media (ov_layout_layer_media.cc).
  void ActivateMedia();
  bool HasInteractiveMedia() const;
  bool HasFailedMedia() const;

  // Actions (ov_layout_layer_actions.cc): copies the list and runs it in a
  // task after the current event.
  void FireActions(const std::string& element_id, int32_t element_kind,
                   const orvella_layout::LayoutActionList& actions);
  void OpenLayoutUrl(const std::string& element_id, int32_t element_kind, const std::u16string& url,
                     const std::u16string& select_item);

  // RenderContext: one render pass makes the elements.
  orvella_layout::LayoutSize GetMediaNaturalSize(const std::string& node_id,
                                                 const orvella_layout::Node& node) override;
  orvella_layout::TextMeasurement MeasureText(const std::string& text, size_t start, size_t end,
                                              const orvella_layout::TextStyle& style) override;
  void BeginRender(const LmRect& rect) override;
  void FillRect(const std::string& name, const LmRect& rect, const Color& color) override;
  void GradientRect(const std::string& name, const LmRect& rect, const Color& first,
                    const Color& second, float angle) override;
  void OutlineRect(const std::string& name, const LmRect& rect, float line_width,
                   const Color& color) override;
  void DrawContent(const std::string& name, const LmRect& rect, float opacity, bool repeat,
                   const orvella_layout::Content& node,
                   const orvella_layout::LayoutSize& max_pixel_size) override;
  void BeginTextBox(const std::string& name, const LmRect& rect) override;
  void DrawTextRun(const LmRect& rect, const orvella_layout::TextStyle& style,
                   const std::string& text, size_t start, size_t end,
                   const orvella_layout::LayoutActionList* link) override;
  void EndTextBox() override;
  void DrawTooltip(const std::string& name, const LmRect& rect, const std::string& text) override;
  void DrawButton(const std::string& name, const LmRect& rect, const std::string& image,
                  const std::string& hover_image, const std::string& pressed_image,
                  const std::string& clicked_image, bool animate_mouse_out,
                  const std::string& tooltip,
                  const orvella_layout::LayoutActionList& actions) override;
  void DrawTextField(const std::string& name, const LmRect& rect, const std::string& text,
                     const orvella_layout::TextStyle& style, bool action_on_enter,
                     const orvella_layout::LayoutActionList& actions) override;
  void EndRender() override {}

  // MediaCell::Listener.
  void mediaCellLoaded(MediaCell* cell) override;
  // Recomputes the media progress; |cell| may be null.
  void mediaCellProgress(MediaCell* cell) override;
  void mediaCellActivity(MediaCell* cell) override;

  // LayoutRequest::Listener.
  void requestFinished(orvella_layout::LayoutRequest* request) override;

  void PropertyChanged(PropertyGroup* group, const std::u16string& key, const std::u16string* value,
                       PropertyGroup::ChangeMode mode);

  // The element of the kind under |name| (reused when it has the kind),
  // placed at |rect|.
  OvLayoutFillRect* GetFillRect(const std::string& name, const LmRect& rect);
  OvLayoutOutlineRect* GetOutlineRect(const std::string& name, const LmRect& rect);
  OvLayoutGradientRect* GetGradientRect(const std::string& name, const LmRect& rect);
  OvLayoutMediaCell* GetMediaElement(const std::string& name, const LmRect& rect);
  OvLayoutText* GetTextElement(const std::string& name, const LmRect& rect, bool changed);
  OvLayoutTooltip* GetTooltipElement(const std::string& name, const LmRect& rect);
  OvLayoutButton* GetButtonElement(const std::string& name, const LmRect& rect);
  OvLayoutTextField* GetTextFieldElement(const std::string& name, const LmRect& rect);

  UIController* const controller;
  std::shared_ptr<PropertyGroup> item_group;
  bool layout_enabled = true;
  LayoutListener* listener = nullptr;
  float requested_width = 0;
  float requested_height = 0;
  float layout_scale = 1;
  // Kept for the displays that set it; it chooses nothing here.
  bool second_layout_option = true;
  int32_t display_state = kDisplayNone;
  float committed_width = 0;
  float committed_height = 0;
  float committed_scale = 1;
  int32_t committed_display_state = kDisplayNone;
  bool paused = false;
  bool media_activated = false;
  int32_t layout_state = kLayoutDone;
  float media_progress = 1;
  orvella_layout::LayoutSet layout_set;
  double transition_duration = 0;
  int32_t window_frame_style = orvella_layout::kWindowFrameAuto;
  // The document in force enables the interactive mode.
  bool interactive_mode = false;
  // The visible-area ("safe") rectangle of the last pass; zero when none.
  LmRect safe_rect;
  orvella_layout::LayoutRequest* pending_request = nullptr;
  orvella_layout::OvLayoutPtr document;
  std::unique_ptr<orvella_layout::LayoutContext> measured_layout;
  float measured_width = 0;
  float measured_height = 0;
  float scaled_width = 0;
  float scaled_height = 0;
  std::vector<std::u16string> dependencies;
  bool rendering = false;
  bool relayout_requested = false;
  std::map<std::string, OvLayoutElement*> elements_by_id;
  std::list<std::unique_ptr<OvLayoutElement>> all_elements;
  // The layer's animated width and height (the first two values).
  AnimatedRect size_animation;
  ElementSet sets[2];
  ElementSet* current_set = &sets[0];
  ElementSet* previous_set = &sets[1];
  AnimatedFloat cross_fade;
  float width_at_apply = 0;
  float height_at_apply = 0;
  LayoutTextBox text_box;
  // Layout requests started, for the displays' tests.
  int32_t layout_requests = 0;

  // Media state (ov_layout_layer_media.cc).
  std::unordered_map<const orvella_layout::Node*, std::unique_ptr<MediaEntry>> media_by_node;
  std::unordered_map<MediaCell*, MediaEntry*> media_by_cell;
  std::unordered_map<std::string, std::unique_ptr<MediaEntry>> retained_media;
  // Natural sizes of media of nodes without id, kept across passes so that
  // their loads do not lay out again without end.
  std::map<std::string, std::pair<int32_t, int32_t>> anonymous_natural_sizes;
  int32_t pending_media = 0;

 private:
  using DestroyedFlag = std::shared_ptr<bool>;

  void SetLayoutState(int32_t state);
  // Posts |task| to the application thread; it runs only while the layer
  // lives.
  void PostGuarded(std::function<void(OvLayoutLayer*)> task);
  void CancelLayout();
  void ReleasePendingRequest();
  void StartLayout();
  void ApplyLayoutDocument(orvella_layout::OvLayoutPtr applied,
                           std::vector<std::u16string> depends_on);
  void StartMeasure();
  void SetMeasuredLayout(std::unique_ptr<orvella_layout::LayoutContext> layout, float width,
                         float height);
  void ApplyMeasuredLayout();
  void AnimationStep();
  void OcclusionTest();
  void Reset();
  void DestroyElement(OvLayoutElement* element);
  void DestroySet(ElementSet& set);
  void RestackElements(const std::vector<OvLayoutElement*>& previous_order);
  void ConnectGroup(PropertyGroup* group);
  void DisconnectGroup(PropertyGroup* group);
  // The element under |name| of the kind, made when missing or of
  // another kind.
  template <typename T>
  T* GetElement(const std::string& name, const LmRect& rect, int32_t kind, bool keep = true);

  // Media (ov_layout_layer_media.cc).
  void RetainMedia();
  void PrepareMedia(const orvella_layout::OvLayout& layout);
  void CollectMedia(const orvella_layout::Node& node);
  bool StartMediaLoad(MediaEntry& entry);
  void DestroyMediaEntry(std::unique_ptr<MediaEntry> entry);
  void DestroyAllMedia();
  std::map<const orvella_layout::Node*, orvella_layout::LayoutSize> MediaNaturalSizes() const;

  DestroyedFlag destroyed_ = std::make_shared<bool>(false);
  std::vector<PropertyGroup*> watched_;
};

}  // namespace lumetra
