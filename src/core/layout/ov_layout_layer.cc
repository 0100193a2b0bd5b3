/*
 * Drives a chain of layout states in which each step starts the next: a request fetches a
 * document, its media load, a second request measures it, and the measured result is rendered into
 * element layers. Two element sets are swapped at every pass, so the old picture fades out while
 * the new one takes over the elements it can reuse by name. The state change notice runs the
 * listener in place and the listener may call back in, so steps that continue after a notice check
 * the state or the pending request again. A new request cancels the work in progress, or waits for
 * the end of a pass that is already rendering.
 */
#include "src/core/layout/ov_layout_layer.h"

#include <algorithm>
#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/in_memory_property_group.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/content_item.h"
#include "src/core/layout/ov_layout_button.h"
#include "src/core/layout/ov_layout_media_cell.h"
#include "src/core/layout/ov_layout_text_field.h"
#include "src/core/render/window.h"

namespace lumetra {

namespace {

// Sizes below this count as empty: RequestLayout ignores them, and BeginRender jumps instead of
// animating from them.
constexpr float kEmptySize = 1.1920929e-7f;
// Elements of the previous pass fainter than this go at the next apply.
constexpr float kFaintElement = 0.05f;
// An element at or below this opacity cannot hide the backmost one in OcclusionTest.
constexpr float kOpaqueElement = 0.99f;
// Slack in layout units for comparing edges, so that rounding between neighbouring rectangles does
// not read as a gap.
constexpr float kTolerance = 0.001f;

// Gives null when the group is not a content item or its item has no feed; ConnectGroup and
// DisconnectGroup both accept null.
PropertyGroup* FeedGroupOf(const std::shared_ptr<PropertyGroup>& group) {
  auto* item = dynamic_cast<ContentItem*>(group.get());
  std::shared_ptr<ContentFeed> feed = item ? item->GetFeed() : nullptr;
  return feed ? feed->GetPropertyGroup() : nullptr;
}

// Whether the bands cover [0, extent] with no gap wider than the tolerance.
bool BandsCover(std::vector<std::pair<float, float>> bands, float extent) {
  struct Edge {
    float at;
    int step;
    size_t order;
  };
  // Each band adds an opening edge (+1) and a closing edge (-1). Sweeping them in order, the
  // running count is the number of bands over the current position, so a count of 0 marks a
  // possible gap.
  std::vector<Edge> edges;
  for (const auto& [from, to] : bands) {
    edges.push_back(Edge{from, 1, edges.size()});
    edges.push_back(Edge{to, -1, edges.size()});
  }
  if (edges.empty())
    return false;
  // The sort is stable so that a band of zero length keeps its opening edge ahead of its closing
  // one, and the count does not dip below zero.
  std::stable_sort(edges.begin(), edges.end(),
                   [](const Edge& a, const Edge& b) { return a.at < b.at; });
  if (edges.front().at > kTolerance)
    return false;
  int count = 0;
  float position = 0;
  for (size_t i = 0; i < edges.size(); ++i) {
    count += edges[i].step;
    position = edges[i].at;
    // Tested before the count, because the last band's closing edge brings the count to 0 exactly
    // where the extent has been reached.
    if (position + kTolerance > extent)
      break;
    if (count == 0) {
      // Bands that touch are joined here. With [0, 50] and [50, 100] over 100, the closing edge at
      // 50 gives count 0, the next edge is within the tolerance, so it is consumed and count 1
      // stands for it; the edge at 100 then ends the sweep as covered. With [0, 40] and [60, 100]
      // the sweep stops at 40 and the answer is false.
      if (i + 1 < edges.size() && edges[i + 1].at - position <= kTolerance) {
        count = 1;
        position += kTolerance;
        ++i;
        continue;
      }
      break;
    }
  }
  return position + kTolerance > extent;
}

}  // namespace

// An index outside 0 to kDisplayFullScreen gives an empty name. States 2 and 5 share one name, so
// a name cannot be mapped back to a single state.
const char16_t* OvLayoutLayer::DisplayStateName(int state) {
  static const char16_t* const kNames[] = {u"",         u"placeholder", u"thumbnail",  u"thumbnail-hover",
                                           u"selected", u"thumbnail",   u"full-screen"};
  return state >= 0 && state <= kDisplayFullScreen ? kNames[state] : u"";
}

// The order of the tests matters: full screen to full screen takes 0.5 s and has to be caught
// before the test for either side being full screen, which gives 1 s. Thumbnail to hover and back
// takes 0.165 s.
double OvLayoutLayer::TransitionDurationFor(int previous, int next) {
  if ((previous == kDisplayThumbnail && next == kDisplayThumbnailHover) ||
      (previous == kDisplayThumbnailHover && next == kDisplayThumbnail))
    return 0.165;
  if (previous == kDisplayFullScreen && next == kDisplayFullScreen)
    return 0.5;
  if (previous == kDisplayFullScreen || next == kDisplayFullScreen)
    return 1.0;
  return 0.5;
}

OvLayoutLayer::OvLayoutLayer(UIController* owner) : controller(owner) {
  pixel_snap = false;
  SharedServiceMgr& services = SharedServiceMgr::Instance();
  ConnectGroup(services.localConfig.get());
  ConnectGroup(services.systemProperties.get());
}

// The listener goes first, since Reset ends with a state notice that must not reach an owner
// during destruction. The flag is set last and turns tasks still queued by PostGuarded into
// no-ops.
OvLayoutLayer::~OvLayoutLayer() {
  listener = nullptr;
  Reset();
  *destroyed_ = true;
}

// Keeps one connection for each group, however often it is offered; watched_ is the record
// DisconnectGroup relies on.
void OvLayoutLayer::ConnectGroup(PropertyGroup* group) {
  if (!group || std::find(watched_.begin(), watched_.end(), group) != watched_.end())
    return;
  group->propertyChanged.connect(this, &OvLayoutLayer::PropertyChanged);
  watched_.push_back(group);
}

void OvLayoutLayer::DisconnectGroup(PropertyGroup* group) {
  if (!group)
    return;
  auto found = std::find(watched_.begin(), watched_.end(), group);
  if (found == watched_.end())
    return;
  group->propertyChanged.disconnect(this);
  watched_.erase(found);
}

void OvLayoutLayer::PostGuarded(std::function<void(OvLayoutLayer*)> task) {
  // The lambda holds its own reference to the flag, so the flag can still be read after the layer
  // is gone; the raw this pointer is used only once the flag has been checked.
  ApplicationQueue()->Post([flag = destroyed_, this, task = std::move(task)] {
    if (!*flag)
      task(this);
  });
}

void OvLayoutLayer::getSize(float* width, float* height) {
  *width = scaled_width;
  *height = scaled_height;
}

// Calls the listener synchronously. It may request, cancel or reset the layout, so on return
// layout_state can differ from the value passed in.
void OvLayoutLayer::SetLayoutState(int32_t state) {
  layout_state = state;
  if (listener)
    listener->layoutStateChanged(this);
}

void OvLayoutLayer::SetPropertyGroup(std::shared_ptr<PropertyGroup> group) {
  DCHECK_ON_APPLICATION_THREAD();
  if (group == item_group)
    return;
  // The old groups are disconnected while item_group still keeps the item alive and can still lead
  // to its feed.
  if (item_group) {
    DisconnectGroup(FeedGroupOf(item_group));
    DisconnectGroup(item_group.get());
  }
  if (group) {
    ConnectGroup(group.get());
    ConnectGroup(FeedGroupOf(group));
  }
  item_group = std::move(group);
  // With a null group this returns at once, so the elements already shown stay as they are.
  RequestLayout(true);
}

// Skips the create request and needs no property group. A null document passes the equality test
// and ends in kLayoutFailed; passing the document already in force does nothing.
void OvLayoutLayer::SetLayoutDocument(orvella_layout::OvLayoutPtr next) {
  DCHECK_ON_APPLICATION_THREAD();
  if (next && next == document)
    return;
  CancelLayout();
  dependencies.clear();
  SetLayoutState(kLayoutRequesting);
  ApplyLayoutDocument(std::move(next), {});
}

void OvLayoutLayer::SetDisplayState(int state) {
  DCHECK_ON_APPLICATION_THREAD();
  if (state == display_state)
    return;
  if (item_group) {
    // For example, kDisplayFullScreen stores "full-screen" under the key, while going back to
    // kDisplayThumbnailHover removes it.
    if (state > kDisplayThumbnailHover)
      item_group->Set(kStateKey, DisplayStateName(state), PropertyGroup::kChangeProgram);
    else
      item_group->Remove(kStateKey, PropertyGroup::kChangeProgram);
  }
  display_state = state;
  RequestLayout(true);
}

void OvLayoutLayer::SetPaused(bool pause) {
  DCHECK_ON_APPLICATION_THREAD();
  if (pause == paused)
    return;
  paused = pause;
  // A layout that finished measuring during the pause was held back by SetMeasuredLayout. It is
  // applied from a task, and ApplyMeasuredLayout checks the state again in case something
  // cancelled it first.
  if (!paused && layout_state == kLayoutMeasured)
    PostGuarded([](OvLayoutLayer* layer) { layer->ApplyMeasuredLayout(); });
}

// Does not lay out itself: it cancels the work in progress and posts StartLayout, so several calls
// in a row lead to one start.
void OvLayoutLayer::RequestLayout(bool force) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!item_group || requested_width < kEmptySize || requested_height < kEmptySize)
    return;
  if (force && !layout_enabled)
    return;
  // A pass cannot be restarted from inside itself. The stale mark is written directly, without a
  // notice, and ApplyMeasuredLayout turns it into a real request once the pass is over.
  if (rendering) {
    layout_state = kLayoutStale;
    if (force)
      relayout_requested = true;
    return;
  }
  // CancelLayout leaves the state stale until the posted StartLayout runs, so a stale state here
  // means a start is already queued and no second one is posted.
  if (layout_state != kLayoutStale && layout_enabled) {
    // An unforced request needs no restart before measuring, because StartMeasure reads the
    // requested size only when it runs and so picks up the new values.
    if (!force && (layout_state == kLayoutRequesting || layout_state == kLayoutLoadingMedia))
      return;
    CancelLayout();
    ++layout_requests;
    PostGuarded([](OvLayoutLayer* layer) { layer->StartLayout(); });
  }
  // Without a document StartLayout has to ask for a new one. This also applies when a start is
  // already queued, which upgrades an earlier unforced request to a forced one.
  if (force) {
    document.reset();
    dependencies.clear();
  }
}

void OvLayoutLayer::ReleasePendingRequest() {
  // The member is cleared before the release, so nothing reached from Release can find the request
  // here and release it again.
  if (orvella_layout::LayoutRequest* request = std::exchange(pending_request, nullptr))
    request->Release();
}

void OvLayoutLayer::CancelLayout() {
  RetainMedia();
  ReleasePendingRequest();
  measured_layout.reset();
  SetLayoutState(kLayoutStale);
}

// Runs as a posted task and reads the display state of that moment, so changes made since the
// request are included.
void OvLayoutLayer::StartLayout() {
  if (display_state == kDisplayNone) {
    Reset();
    return;
  }
  SetLayoutState(kLayoutRequesting);
  if (layout_state != kLayoutRequesting)
    return;
  if (document) {
    // Both arguments are copied into by-value parameters, so ApplyLayoutDocument can move them
    // back into the same members.
    ApplyLayoutDocument(document, dependencies);
    return;
  }
  auto* request = new orvella_layout::CreateLayoutRequest;
  request->listener = this;
  // Stored before Start, so that requestFinished can recognise the request whenever it reports.
  pending_request = request;
  request->Start(item_group, display_state, false);
}

void OvLayoutLayer::requestFinished(orvella_layout::LayoutRequest* request) {
  // Cleared before the result is used, because applying a document can store the following measure
  // request in the same member.
  if (request == pending_request)
    pending_request = nullptr;
  // A result counts only when both the state and the request type match the current step; anything
  // else is dropped. The request is released at the end in either case.
  if (layout_state == kLayoutRequesting) {
    if (auto* made = dynamic_cast<orvella_layout::CreateLayoutRequest*>(request)) {
      layout_set = made->layout_set();
      auto found = layout_set.find(u"");
      ApplyLayoutDocument(found != layout_set.end() ? found->second : nullptr,
                          made->parameter_names());
    }
  } else if (layout_state == kLayoutMeasuring) {
    if (auto* measured = dynamic_cast<orvella_layout::RenderLayoutRequest*>(request)) {
      const orvella_layout::LayoutSize size = measured->result_size;
      // A measure request that yields no context ends the chain in kLayoutFailed, and the elements
      // of the last pass remain.
      if (std::unique_ptr<orvella_layout::LayoutContext> result = measured->TakeResult())
        SetMeasuredLayout(std::move(result), size.width, size.height);
      else
        SetLayoutState(kLayoutFailed);
    }
  }
  request->Release();
}

void OvLayoutLayer::ApplyLayoutDocument(orvella_layout::OvLayoutPtr applied,
                                        std::vector<std::u16string> depends_on) {
  if (!applied) {
    SetLayoutState(kLayoutFailed);
    return;
  }
  document = std::move(applied);
  dependencies = std::move(depends_on);
  PrepareMedia(*document);
  // Measured from the state of the last applied pass, not from the last value set. If the state
  // goes from thumbnail to hover to full screen before a pass happens, the transition is thumbnail
  // to full screen and takes 1 s.
  transition_duration = TransitionDurationFor(committed_display_state, display_state);
  window_frame_style = document->frame_style;
  interactive_mode = document->interactive_mode;
  SetLayoutState(kLayoutLoadingMedia);
  if (layout_state != kLayoutLoadingMedia)
    return;
  // Brings the progress up to date even when no cell will report. If no media is pending,
  // measuring starts right here.
  mediaCellProgress(nullptr);
  if (pending_media == 0)
    StartMeasure();
}

void OvLayoutLayer::StartMeasure() {
  auto* request = new orvella_layout::RenderLayoutRequest;
  request->listener = this;
  request->document = document;
  request->width = requested_width;
  request->height = requested_height;
  request->media_sizes = MediaNaturalSizes();
  pending_request = request;
  SetLayoutState(kLayoutMeasuring);
  // The notice above may have cancelled the layout and released the request. Only the pointers are
  // compared, so a released request is not touched.
  if (pending_request == request)
    request->Start();
}

void OvLayoutLayer::SetMeasuredLayout(std::unique_ptr<orvella_layout::LayoutContext> layout,
                                      float width, float height) {
  measured_layout = std::move(layout);
  measured_width = width;
  measured_height = height;
  // The measured size is in unscaled units: a width of 200 at scale 1.5 gives a layer 300 wide.
  scaled_width = width * layout_scale;
  scaled_height = height * layout_scale;
  SetLayoutState(kLayoutMeasured);
  // A running size animation or a pause leaves the result in measured_layout. AnimationStep
  // applies it when the animation ends, and SetPaused when the pause does.
  if (layout_state != kLayoutMeasured || size_animation.IsRunning() || paused)
    return;
  ApplyMeasuredLayout();
}

// Performs one render pass. The state and the stored layout are both checked because it is also
// reached from a posted task and from the animation.
void OvLayoutLayer::ApplyMeasuredLayout() {
  if (layout_state != kLayoutMeasured || !measured_layout)
    return;
  // Taken before the pass, since BeginRender changes the bounds; AnimationStep stretches the
  // outgoing set relative to this size.
  width_at_apply = bounds.width;
  height_at_apply = bounds.height;
  // Set before the notice, so that a RequestLayout made by the listener or by a drawing call is
  // deferred to the end of this method.
  rendering = true;
  SetLayoutState(kLayoutApplying);
  committed_width = requested_width;
  committed_height = requested_height;
  committed_scale = layout_scale;
  committed_display_state = display_state;
  safe_rect = LmRect{};

  // After the swap previous_set is the picture on screen, and current_set holds what was left of
  // the pass before it, which is destroyed below to make room.
  std::swap(current_set, previous_set);
  current_set->opacity = 1;
  current_set->scale = layout_scale;
  current_set->stretch_x = current_set->stretch_y = 1;
  // Jumping to 1 first restarts the fade from full opacity even if an earlier one was interrupted
  // midway. With a duration of 0 the second call jumps as well.
  cross_fade.SetTarget(1, false, 0);
  cross_fade.SetTarget(0, transition_duration > 0, static_cast<float>(transition_duration));
  DestroySet(*current_set);
  // Copied because GetElement takes reused elements out of the previous set, and RestackElements
  // needs the old stacking order.
  const std::vector<OvLayoutElement*> previous_order = previous_set->elements;

  measured_layout->set_render_context(this);
  measured_layout->Render(LmRect{0, 0, measured_width, measured_height});
  measured_layout->set_render_context(nullptr);
  current_set->document = document;

  RestackElements(previous_order);
  // Iterates over a copy, as a destroyed element leaves its set and would invalidate the
  // iteration.
  for (OvLayoutElement* element : std::vector<OvLayoutElement*>(previous_set->elements)) {
    if (element->alpha.Value() * previous_set->opacity < kFaintElement)
      DestroyElement(element);
  }
  for (OvLayoutElement* element : previous_set->elements)
    element->reused = false;

  const bool again = relayout_requested;
  rendering = false;
  relayout_requested = false;
  if (layout_state == kLayoutApplying) {
    SetLayoutState(kLayoutDone);
    if (transition_duration == 0)
      FinishAnimations();
  } else if (layout_state == kLayoutStale) {
    // RequestLayout posts nothing while the state is stale, so the state is moved away from it
    // first. The saved flag keeps a forced request forced.
    layout_state = kLayoutApplying;
    RequestLayout(again);
  }
}

// GetElement brings reused elements to the front, which would leave the old ones all behind them.
// Each run without the reused mark is put back below the marked element that followed it.
void OvLayoutLayer::RestackElements(const std::vector<OvLayoutElement*>& previous_order) {
  std::vector<OvLayoutElement*> run;
  OvLayoutElement* last_anchor = nullptr;
  for (OvLayoutElement* element : previous_order) {
    if (std::find(previous_set->elements.begin(), previous_set->elements.end(), element) ==
            previous_set->elements.end() &&
        !element->reused)
      continue;  // destroyed meanwhile
    if (element->reused) {
      for (OvLayoutElement* moved : run)
        Layer::MoveBelow(moved, element);
      run.clear();
      last_anchor = element;
    } else {
      run.push_back(element);
    }
  }
  if (!last_anchor)
    return;
  // Elements after the last anchor are inserted directly above it, in reverse. For an anchor B
  // followed by C and D, D goes above B first and then C between them, giving B, C, D.
  for (auto it = run.rbegin(); it != run.rend(); ++it) {
    auto at = std::find(children.begin(), children.end(), last_anchor);
    if (at == children.end() || at + 1 == children.end())
      (*it)->BringToFront();
    else
      Layer::MoveBelow(*it, *(at + 1));
  }
}

// Reuse needs a name, the same kind and keep. Otherwise a named old element gives up its name and
// stays in its set to fade out, while a new element takes the name.
template <typename T>
T* OvLayoutLayer::GetElement(const std::string& name, const LmRect& rect, int32_t kind, bool keep) {
  auto found = name.empty() ? elements_by_id.end() : elements_by_id.find(name);
  if (found != elements_by_id.end()) {
    OvLayoutElement* old = found->second;
    if (keep && old->GetType() == kind) {
      ElementSet* from = old->set;
      // Converts the old rectangle into the units of the new scale, so that the element starts
      // where it was seen. Going from scale 1 to 2 gives 0.5: a width of 100 becomes 50, which
      // still shows as 100.
      const float f = from && current_set->scale != 0 ? from->scale / current_set->scale : 1;
      LmRect shown = old->VisibleRect();
      shown.x *= f * previous_set->stretch_x;
      shown.width *= f * previous_set->stretch_x;
      shown.y *= f * previous_set->stretch_y;
      shown.height *= f * previous_set->stretch_y;
      old->Rescale(f);
      // The first call jumps to the converted rectangle and the second animates from there to the
      // new one.
      old->SetRect(shown, false);
      old->SetRect(rect, true);
      old->SetOpacityTarget(1);
      old->reused = true;
      // A name drawn twice in one pass finds its element already in the current set, and it must
      // not be listed there twice.
      if (from != current_set) {
        if (from)
          std::erase(from->elements, old);
        old->set = current_set;
        current_set->elements.push_back(old);
      }
      old->BringToFront();
      return static_cast<T*>(old);
    }
    old->reused = false;
    old->BringToFront();
    old->id.clear();
    elements_by_id.erase(found);
  }
  auto made = std::make_unique<T>(this);
  T* element = made.get();
  element->set = current_set;
  current_set->elements.push_back(element);
  if (!name.empty()) {
    element->id = name;
    elements_by_id[name] = element;
  }
  // all_elements is the owner. The sets, the name map and the media entries hold plain pointers
  // that DestroyElement has to clear.
  all_elements.push_back(std::move(made));
  AddChild(element);
  element->SetRect(rect, false);
  element->SetOpacityTarget(1);
  return element;
}

OvLayoutFillRect* OvLayoutLayer::GetFillRect(const std::string& name, const LmRect& rect) {
  return GetElement<OvLayoutFillRect>(name, rect, OvLayoutElement::kTypeFillRect);
}
OvLayoutOutlineRect* OvLayoutLayer::GetOutlineRect(const std::string& name, const LmRect& rect) {
  return GetElement<OvLayoutOutlineRect>(name, rect, OvLayoutElement::kTypeOutlineRect);
}
OvLayoutGradientRect* OvLayoutLayer::GetGradientRect(const std::string& name, const LmRect& rect) {
  return GetElement<OvLayoutGradientRect>(name, rect, OvLayoutElement::kTypeGradientRect);
}
OvLayoutMediaCell* OvLayoutLayer::GetMediaElement(const std::string& name, const LmRect& rect) {
  return GetElement<OvLayoutMediaCell>(name, rect, OvLayoutElement::kTypeMediaCell);
}
// Changed text is given a new element, so the old and new wording cross-fade instead of switching
// at once.
OvLayoutText* OvLayoutLayer::GetTextElement(const std::string& name, const LmRect& rect,
                                            bool changed) {
  return GetElement<OvLayoutText>(name, rect, OvLayoutElement::kTypeText, !changed);
}
OvLayoutTooltip* OvLayoutLayer::GetTooltipElement(const std::string& name, const LmRect& rect) {
  return GetElement<OvLayoutTooltip>(name, rect, OvLayoutElement::kTypeTooltip);
}
OvLayoutButton* OvLayoutLayer::GetButtonElement(const std::string& name, const LmRect& rect) {
  return GetElement<OvLayoutButton>(name, rect, OvLayoutElement::kTypeButton);
}
OvLayoutTextField* OvLayoutLayer::GetTextFieldElement(const std::string& name, const LmRect& rect) {
  return GetElement<OvLayoutTextField>(name, rect, OvLayoutElement::kTypeTextField);
}

// Clears the name map and the media entries before the object is deleted; the element's destructor
// takes care of its set and its parent layer.
void OvLayoutLayer::DestroyElement(OvLayoutElement* element) {
  if (!element)
    return;
  if (!element->id.empty()) {
    auto found = elements_by_id.find(element->id);
    // The name may by now belong to a newer element, whose entry must stay.
    if (found != elements_by_id.end() && found->second == element)
      elements_by_id.erase(found);
  }
  if (element->GetType() == OvLayoutElement::kTypeMediaCell) {
    for (auto& [node, entry] : media_by_node) {
      if (entry->element == element)
        entry->element = nullptr;
    }
    for (auto& [id, entry] : retained_media) {
      if (entry->element == element)
        entry->element = nullptr;
    }
  }
  all_elements.remove_if([element](const auto& owned) { return owned.get() == element; });
}

void OvLayoutLayer::DestroySet(ElementSet& set) {
  // The loop ends because destroying an element removes it from this vector.
  while (!set.elements.empty())
    DestroyElement(set.elements.back());
  set.document.reset();
}

void OvLayoutLayer::update(Window* /*shown*/) {
  if (size_animation.IsRunning() || cross_fade.IsRunning())
    AnimationStep();
  OcclusionTest();
}

void OvLayoutLayer::AnimationStep() {
  if (size_animation.IsRunning()) {
    float now[4];
    size_animation.GetValue(now);
    SetBounds(LmRect{0, 0, now[0], now[1]});
    const float tw = size_animation.to[0], th = size_animation.to[1];
    // Elements are laid out for the final size and stretched to the current one. Growing from 100
    // to 200 and now at 150, the new set is stretched by 0.75 and the old one by 1.5.
    current_set->stretch_x = tw > 0 ? now[0] / tw : 1;
    current_set->stretch_y = th > 0 ? now[1] / th : 1;
    previous_set->stretch_x = width_at_apply > 0 ? now[0] / width_at_apply : 1;
    previous_set->stretch_y = height_at_apply > 0 ? now[1] / height_at_apply : 1;
    // Asked again because reading the value above may have been the last step; a layout measured
    // in the meantime is applied now.
    if (!size_animation.IsRunning() && layout_state == kLayoutMeasured && !paused)
      ApplyMeasuredLayout();
  }
  if (cross_fade.IsRunning()) {
    previous_set->opacity = cross_fade.Value();
    if (!cross_fade.IsRunning()) {
      DestroySet(*previous_set);
      if (listener)
        listener->transitionFinished(this);
    }
  }
  if (window)
    window->redraw_needed = true;
}

// Saves drawing the backmost element when opaque ones in front of it cover it. Only elements
// spanning its full width or full height count, and the two directions are tested separately.
void OvLayoutLayer::OcclusionTest() {
  const std::vector<OvLayoutElement*>& elements = current_set->elements;
  if (elements.size() < 2 || elements.front()->hidden)
    return;
  OvLayoutElement* back = elements.front();
  const float W = back->bounds.width, H = back->bounds.height;
  std::vector<std::pair<float, float>> vertical, horizontal;
  for (size_t i = 1; i < elements.size(); ++i) {
    OvLayoutElement* e = elements[i];
    if (e->hidden || e->opacity <= kOpaqueElement || !e->IsOpaque())
      continue;
    const LmRect r = e->VisibleRect();
    if (W <= r.width + kTolerance)
      vertical.emplace_back(r.y, r.y + r.height);
    if (H <= r.height + kTolerance)
      horizontal.emplace_back(r.x, r.x + r.width);
  }
  if (BandsCover(vertical, H) || BandsCover(horizontal, W))
    back->hidden = true;
}

void OvLayoutLayer::FinishAnimations() {
  DCHECK_ON_APPLICATION_THREAD();
  // Worked out first, because the calls below stop the fade and would hide that a transition was
  // under way.
  const bool fading = cross_fade.IsRunning() || !previous_set->elements.empty();
  size_animation.duration = 0;
  cross_fade.SetTarget(0, false, 0);
  SetBounds(LmRect{0, 0, size_animation.to[0], size_animation.to[1]});
  current_set->stretch_x = current_set->stretch_y = 1;
  for (OvLayoutElement* element : current_set->elements)
    element->FinishAnimations();
  previous_set->opacity = 0;
  if (fading) {
    DestroySet(*previous_set);
    if (listener)
      listener->transitionFinished(this);
  }
  // ApplyLayoutDocument sets the duration again for the next document.
  transition_duration = 0;
  if (window)
    window->redraw_needed = true;
}

// Start and target are multiplied alike, so a running size animation keeps its progress; its next
// step updates the bounds. No new pass is made.
void OvLayoutLayer::ScaleGeometry(float factor) {
  DCHECK_ON_APPLICATION_THREAD();
  for (ElementSet& set : sets)
    set.scale *= factor;
  committed_scale *= factor;
  width_at_apply *= factor;
  height_at_apply *= factor;
  for (int i = 0; i < 2; ++i) {
    size_animation.from[i] *= factor;
    size_animation.to[i] *= factor;
  }
  if (!size_animation.IsRunning())
    SetBounds(LmRect{0, 0, size_animation.to[0], size_animation.to[1]});
}

// Leaves the layer empty with a requested size of 0, so RequestLayout does nothing until the owner
// sets a size again. The notice comes last, when the members are consistent.
void OvLayoutLayer::Reset() {
  ReleasePendingRequest();
  DestroySet(*current_set);
  DestroySet(*previous_set);
  DestroyAllMedia();
  document.reset();
  // Made again by the next request, like the document.
  layout_set.clear();
  dependencies.clear();
  measured_layout.reset();
  display_state = committed_display_state = kDisplayNone;
  requested_width = requested_height = committed_width = committed_height = 0;
  scaled_width = scaled_height = 0;
  layout_scale = committed_scale = 1;
  SetLayoutState(kLayoutDone);
}

void OvLayoutLayer::PropertyChanged(PropertyGroup* /*group*/, const std::u16string& key,
                                    const std::u16string* /*value*/,
                                    PropertyGroup::ChangeMode /*mode*/) {
  // The request is forced because these values go into building the document itself, so measuring
  // the old one again would not be enough.
  if (key == orvella_layout::kXmlOverrideKey ||
      std::find(dependencies.begin(), dependencies.end(), key) != dependencies.end())
    RequestLayout(true);
}

orvella_layout::LayoutSize OvLayoutLayer::GetMediaNaturalSize(const std::string& /*node_id*/,
                                                              const orvella_layout::Node& /*node*/) {
  // Measuring gets its natural sizes from the map StartMeasure puts into the request, not from
  // this context.
  return {0, 0};
}

orvella_layout::TextMeasurement OvLayoutLayer::MeasureText(const std::string& text, size_t start,
                                                           size_t end,
                                                           const orvella_layout::TextStyle& style) {
  orvella_layout::DefaultMeasurementRenderContext measuring;
  return measuring.MeasureText(text, start, end, style);
}

void OvLayoutLayer::BeginRender(const LmRect& /*rect*/) {
  const float w = scaled_width, h = scaled_height;
  // The first pass has no earlier size to start from, so the layer takes its size at once. The
  // target is still stored, as the next pass and FinishAnimations read it.
  if (size_animation.to[0] < kEmptySize || size_animation.to[1] < kEmptySize ||
      transition_duration <= 0) {
    const float to[4] = {w, h, 0, 0};
    std::copy(std::begin(to), std::end(to), size_animation.to);
    size_animation.duration = 0;
    SetBounds(LmRect{0, 0, w, h});
    return;
  }
  const float to[4] = {w, h, 0, 0};
  size_animation.AnimateTo(to, static_cast<float>(transition_duration));
}

void OvLayoutLayer::FillRect(const std::string& name, const LmRect& rect, const Color& color) {
  GetFillRect(name, rect)->SetColor(color);
}

void OvLayoutLayer::GradientRect(const std::string& name, const LmRect& rect, const Color& first,
                                 const Color& second, float angle) {
  OvLayoutGradientRect* element = GetGradientRect(name, rect);
  element->SetColors(first, second);
  element->SetAngle(angle);
}

void OvLayoutLayer::OutlineRect(const std::string& name, const LmRect& rect, float line_width,
                                const Color& color) {
  OvLayoutOutlineRect* element = GetOutlineRect(name, rect);
  element->SetLineWidth(line_width);
  element->SetColor(color);
}

void OvLayoutLayer::BeginTextBox(const std::string& name, const LmRect& rect) {
  text_box.Begin(name, rect);
}

void OvLayoutLayer::DrawTextRun(const LmRect& rect, const orvella_layout::TextStyle& style,
                                const std::string& text, size_t start, size_t end,
                                const orvella_layout::LayoutActionList* link) {
  text_box.AddRun(rect, style, text, start, end, link);
}

void OvLayoutLayer::EndTextBox() {
  bool changed = true;
  // Compares the collected runs with those of the element now holding the name. A box without a
  // name, or whose name belongs to another kind, counts as changed.
  if (auto found = elements_by_id.find(text_box.id);
      !text_box.id.empty() && found != elements_by_id.end() &&
      found->second->GetType() == OvLayoutElement::kTypeText)
    changed = !static_cast<OvLayoutText*>(found->second)->SameContent(text_box);
  OvLayoutText* element = GetTextElement(text_box.id, text_box.rect, changed);
  element->TakeTextBox(text_box);
}

void OvLayoutLayer::DrawTooltip(const std::string& name, const LmRect& rect,
                                const std::string& text) {
  GetTooltipElement(name, rect)->set_tooltip(Utf8ToWideString(text));
}

void OvLayoutLayer::DrawButton(const std::string& name, const LmRect& rect,
                               const std::string& image, const std::string& hover_image,
                               const std::string& pressed_image, const std::string& clicked_image,
                               bool animate_mouse_out, const std::string& tooltip,
                               const orvella_layout::LayoutActionList& actions) {
  // The button may be a reused one, so each property is set again on every pass.
  OvLayoutButton* button = GetButtonElement(name, rect);
  button->animate_mouse_out = animate_mouse_out;
  button->SetImages(Utf8ToWideString(image), Utf8ToWideString(hover_image),
                    Utf8ToWideString(pressed_image), Utf8ToWideString(clicked_image));
  button->set_tooltip(Utf8ToWideString(tooltip));
  button->actions = actions;
}

void OvLayoutLayer::DrawTextField(const std::string& name, const LmRect& rect,
                                  const std::string& text, const orvella_layout::TextStyle& style,
                                  bool action_on_enter,
                                  const orvella_layout::LayoutActionList& actions) {
  OvLayoutTextField* field = GetTextFieldElement(name, rect);
  field->SetInitialText(text);
  field->SetTextStyle(style);
  field->action_on_enter = action_on_enter;
  field->actions = actions;
}

}  // namespace lumetra
