#include "src/core/layout/ov_layout_layer.h"

#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/property_group.h"

namespace lumetra {

namespace {

constexpr float kEmptySize = 1.1920929e-7f;

// Seconds the next pass animates for, by the state shown and the new one.
double TransitionDurationFor(int previous, int next) {
  using L = OvLayoutLayer;
  if ((previous == L::kDisplayThumbnail && next == L::kDisplayThumbnailHover) ||
      (previous == L::kDisplayThumbnailHover && next == L::kDisplayThumbnail))
    return 0.165;
  if (previous == L::kDisplayFullScreen && next == L::kDisplayFullScreen)
    return 0.5;
  if (previous == L::kDisplayFullScreen || next == L::kDisplayFullScreen)
    return 1.0;
  return 0.5;
}

}  // namespace

const char16_t* OvLayoutLayer::DisplayStateName(int state) {
  static const char16_t* const kNames[] = {u"",         u"placeholder", u"thumbnail",  u"thumbnail-hover",
                                           u"selected", u"thumbnail",   u"full-screen"};
  return state >= 0 && state <= kDisplayFullScreen ? kNames[state] : u"";
}

OvLayoutLayer::OvLayoutLayer(UIController* owner) : controller(owner) {}

OvLayoutLayer::~OvLayoutLayer() = default;

void OvLayoutLayer::getSize(float* width, float* height) {
  *width = scaled_width;
  *height = scaled_height;
}

void OvLayoutLayer::SetPropertyGroup(std::shared_ptr<PropertyGroup> group) {
  DCHECK_ON_APPLICATION_THREAD();
  if (group == item_group)
    return;
  item_group = std::move(group);
  RequestLayout(true);
}

void OvLayoutLayer::SetLayoutDocument(orvella_layout::OvLayoutPtr next) {
  DCHECK_ON_APPLICATION_THREAD();
  if (next && next == document)
    return;
  SetLayoutState(kLayoutRequesting);
  ApplyLayoutDocument(std::move(next));
}

void OvLayoutLayer::ApplyLayoutDocument(orvella_layout::OvLayoutPtr applied) {
  if (!applied) {
    SetLayoutState(kLayoutFailed);
    return;
  }
  document = std::move(applied);
  transition_duration = TransitionDurationFor(committed_display_state, display_state);
  window_frame_style = document->frame_style;
  interactive_mode = document->interactive_mode;
  SetLayoutState(kLayoutLoadingMedia);
  committed_display_state = display_state;
  committed_scale = layout_scale;
  RequestLayout(false);
  SetLayoutState(kLayoutDone);
}

void OvLayoutLayer::SetDisplayState(int state) {
  DCHECK_ON_APPLICATION_THREAD();
  if (state == display_state)
    return;
  if (item_group) {
    if (state > kDisplayThumbnailHover)
      item_group->Set(kStateKey, DisplayStateName(state), PropertyGroup::kChangeProgram);
    else
      item_group->Remove(kStateKey, PropertyGroup::kChangeProgram);
  }
  display_state = state;
  RequestLayout(true);
}

void OvLayoutLayer::SetPaused(bool pause) {
  paused = pause;
}

void OvLayoutLayer::RequestLayout(bool /*force*/) {
  DCHECK_ON_APPLICATION_THREAD();
  if (requested_width < kEmptySize || requested_height < kEmptySize)
    return;
  ++layout_requests;
  // Without measuring, the layout fills the size asked for, and each
  // request commits its display state as an apply would.
  scaled_width = requested_width * layout_scale;
  scaled_height = requested_height * layout_scale;
  transition_duration = TransitionDurationFor(committed_display_state, display_state);
  committed_display_state = display_state;
  if (bounds.width < kEmptySize || bounds.height < kEmptySize)
    SetBounds(LmRect{0, 0, scaled_width, scaled_height});
}

void OvLayoutLayer::ScaleGeometry(float factor) {
  DCHECK_ON_APPLICATION_THREAD();
  committed_scale *= factor;
  // The layer's animated size: its bounds here.
  SetBounds(LmRect{bounds.x, bounds.y, bounds.width * factor, bounds.height * factor});
}

void OvLayoutLayer::FinishAnimations() {
  DCHECK_ON_APPLICATION_THREAD();
  SetBounds(LmRect{0, 0, scaled_width, scaled_height});
}

void OvLayoutLayer::requestFinished(orvella_layout::LayoutRequest* /*request*/) {}

void OvLayoutLayer::SetLayoutState(int32_t state) {
  layout_state = state;
  if (listener)
    listener->layoutStateChanged(this);
}

}  // namespace lumetra
