/*
 * Runs one window's layer tree. Tick updates, lays out and hit-tests the layers, Paint draws them,
 * and the Handle methods offer input to a layer and its parents before telling the listeners.
 * Drawing carries its state in the matrix and clip stacks and in an inherited opacity, while
 * Resize builds the projections that drawing and hit testing use. The hovered, captured and
 * focused layers are plain pointers shared by ticks and input, and ForgetInputTarget clears them.
 */
#include "src/core/render/window.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "src/core/app/application_thread.h"
#include "src/core/app/performance_counter.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/string_utils.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/nine_part_image.h"
#include "src/core/render/render_resource.h"
#include "src/core/render/render_resource_registry.h"
#include "src/core/render/three_part_image.h"
#include "src/core/render/vertex_buffer.h"
#include "src/core/render/vertex_buffer_instance.h"
#include "src/core/render/window_controller.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/layer.h"

namespace lumetra {

namespace {

constexpr int kReservedMatrices = 8;
constexpr int kReservedClips = 8;
// After a stall, animations jump at most this far.
constexpr float kMaxFrameDelta = 1;
// A window is never treated as smaller than one pixel, so the aspect and the
// projection stay finite while a window is being minimised or created.
constexpr float kMinWindowExtent = 1;
// The near plane of the projection; the far plane (50) is folded into the
// two depth constants below.
constexpr float kNearPlane = 1e-4f;

// The quad over the corners (x0, y0) and (x1, y1), y downward.
Quad QuadOfEdges(float x0, float y0, float x1, float y1) {
  // The corners run lower-left, lower-right, upper-right, upper-left, the order texture quads use:
  // edges (0, 0, 10, 4) give (0, 4), (10, 4), (10, 0), (0, 0).
  return Quad{{x0, y1, 0, x1, y1, 0, x1, y0, 0, x0, y0, 0}};
}

InputEvent MakePointerEvent(int32_t type, const NativeEvent& native, int modifiers, float x,
                            float y) {
  InputEvent event;
  event.type = type;
  event.modifiers = modifiers;
  event.x = x;
  event.y = y;
  event.native = native;
  return event;
}

}  // namespace

std::u16string GetEffectsPreference() {
  std::u16string value;
  // Without a local configuration group the result is an empty string, which the constructor
  // treats like any value other than "all".
  if (StoredPropertyGroup* group = SharedServiceMgr::Instance().localConfig.get())
    group->Get(kPrefGfxEffects, value);
  return value;
}

Window::Window(WindowController* controller) : controller(controller) {
  // The effects level is worked out here; preferenceChanged does not follow this key, unlike the
  // three switches read below.
  std::u16string effects = GetEffectsPreference();
  if (EqualsNoCase(effects, u"all"))
    effects_level = 3;
  else
    effects_level = 1;
  GetBoolPreference(kPrefControlsInvertScroll, invert_scroll);
  GetBoolPreference(kPrefGfxDitheredGradients, dithered_gradients);
  GetBoolPreference(kPrefDebugPerformanceOverlay, performance_overlay);
  Preferences::Instance().AddListener(this);
  matrix_stack.reserve(kReservedMatrices);
  matrix_stack.push_back(kIdentityMatrix);
  clip_stack.reserve(kReservedClips);
  PublishThumbnailSize();
  // A fresh reading becomes the base, so the first tick counts from here.
  GetPerformanceTickDelta();
  // The tick time, not the system clock: what is animated before the first
  // tick starts from the frame clock, and an off-screen window's stepped
  // frames must find those animations where they would be at that tick.
  if (GetFrameClock() == 0)
    SetFrameClock(GetTickTime());
}

Window::~Window() {
  if (root_layer) {
    // The tree is detached and not deleted, so its layers no longer point at a window that is
    // going away.
    root_layer->SetWindow(nullptr);
    root_layer = nullptr;
    key_layer = nullptr;
    redraw_needed = true;
  }
  // Without this, a later preference change would call into a destroyed window.
  Preferences::Instance().RemoveListener(this);
}

void Window::preferenceChanged(const std::u16string& key) {
  if (key == kPrefControlsInvertScroll)
    GetBoolPreference(key, invert_scroll);
  else if (key == kPrefGfxDitheredGradients)
    GetBoolPreference(key, dithered_gradients);
  else if (key == kPrefDebugPerformanceOverlay)
    GetBoolPreference(key, performance_overlay);
}

void Window::SetColor(const Color& c) {
  SetColor(c.red, c.green, c.blue, c.alpha);
}

void Window::MakeFocusInEvent(NativeEvent* out) {
  *out = NativeEvent{7, 0, 0};
}

void Window::MakeFocusOutEvent(NativeEvent* out) {
  *out = NativeEvent{8, 0, 0};
}

void Window::MakeMouseLeaveEvent(NativeEvent* out) {
  *out = NativeEvent{0x200, 0, 0xFFFFFFFFu};
}

void Window::PublishThumbnailSize() {
  const BitmapSize edge = Bitmap::GetMaxThumbnailSize();
  const float w = edge.width, h = edge.height;
  InMemoryPropertyGroup* sys = SharedServiceMgr::Instance().systemProperties.get();
  if (!sys)
    return;
  // The sizes are published as text in whole pixels, with any fraction cut off: 255.9 becomes
  // "255".
  sys->Set(u"sys.max-thumb-pixel-height", Utf8ToWideString(std::to_string(static_cast<int>(h))),
           PropertyGroup::kChangeCopied);
  sys->Set(u"sys.max-thumb-pixel-width", Utf8ToWideString(std::to_string(static_cast<int>(w))),
           PropertyGroup::kChangeCopied);
}

// Tree.

void Window::SetRootLayer(Layer* layer) {
  DCHECK_ON_APPLICATION_THREAD();
  if (layer == root_layer)
    return;
  // The old tree lets go of the window before the new one is attached.
  if (root_layer)
    root_layer->SetWindow(nullptr);
  root_layer = layer;
  if (layer)
    layer->SetWindow(this);
  // Keys go to the new root when nothing has focus, so that the key target does not stay in the
  // old tree.
  key_layer = layer;
  redraw_needed = true;
}

void Window::SetFocusedLayer(Layer* layer) {
  DCHECK_ON_APPLICATION_THREAD();
  if (layer == focused_layer)
    return;
  // Tested before the present layer is asked to resign: a layer that cannot take focus leaves the
  // focus where it was.
  if (layer) {
    FocusBehavior* fb = layer->focusBehavior();
    if (!fb || !fb->CanFocus(0))
      return;
  }
  // The present layer may refuse to resign, and then nothing changes.
  if (focused_layer && !focused_layer->resignFocus())
    return;
  // Cleared before becomeFocus runs. If the new layer refuses, the window is left with no focused
  // layer, not with the old one.
  focused_layer = nullptr;
  if (layer && layer->becomeFocus())
    focused_layer = layer;
}

void Window::AddEventListener(WindowEventListener* listener, Layer* layer) {
  DCHECK_ON_APPLICATION_THREAD();
  for (const ListenerEntry& e : event_listeners) {
    // A listener is registered once: adding it again with another layer is ignored, and the first
    // pairing stays.
    if (e.listener == listener)
      return;
  }
  event_listeners.push_back({listener, layer});
}

void Window::RemoveEventListener(WindowEventListener* listener) {
  DCHECK_ON_APPLICATION_THREAD();
  for (size_t i = 0; i < event_listeners.size(); ++i) {
    if (event_listeners[i].listener != listener)
      continue;
    if (listener_dispatch_depth_ > 0) {
      // Erasing now would shift the entries a running dispatch has yet to
      // reach; blank it and drop it when the dispatch ends.
      event_listeners[i] = {nullptr, nullptr};
      listeners_blanked_ = true;
    } else {
      event_listeners.erase(event_listeners.begin() + i);
    }
    return;
  }
}

void Window::CompactListeners() {
  // Erasing moves entries, so this must run only when no dispatch is walking the list.
  std::erase_if(event_listeners, [](const ListenerEntry& e) { return !e.listener; });
  listeners_blanked_ = false;
}

void Window::NotifyEventListeners(Layer* target, const InputEvent& event) {
  if (!target)
    return;
  // A listener may delete the target or one of its ancestors (a wall cell
  // removed by its own button), so the chain is read once, before any
  // listener runs, and only compared with afterwards, never followed.
  std::vector<const Layer*> chain;
  for (const Layer* l = target; l; l = l->parent)
    chain.push_back(l);
  // A listener may cause another dispatch, so this is a depth and not a flag; the outermost
  // dispatch removes the blanked entries.
  ++listener_dispatch_depth_;
  // The length is read again on every step: entries added meanwhile are
  // reached in this same dispatch.
  for (size_t i = 0; i < event_listeners.size(); ++i) {
    // Copied, because a listener that adds another can make the vector move its entries.
    ListenerEntry e = event_listeners[i];
    if (!e.listener || !e.layer)
      continue;
    // An entry hears events whose target is its layer or lies below it, so a listener on a panel
    // also hears its buttons.
    if (std::find(chain.begin(), chain.end(), e.layer) != chain.end())
      e.listener->handleEvent(event);
  }
  if (--listener_dispatch_depth_ == 0 && listeners_blanked_)
    CompactListeners();
}

// Transform and clip.

void Window::PushMatrix(const Matrix4& m) {
  // Nothing is multiplied here: the caller passes the complete matrix, as DrawLayer does by
  // starting from a copy of the top one.
  matrix_stack.push_back(m);
  world_matrix_current = false;
}

void Window::PopMatrix() {
  // The identity at the bottom stays.
  if (matrix_stack.size() > 1)
    matrix_stack.pop_back();
  world_matrix_current = false;
}

void Window::ApplyTransform() {
  if (world_matrix_current)
    return;
  // Points are row vectors, as in ProjectedQuadSize, so the layer's transform comes first and the
  // projection second. The result is kept until a push, a pop or a resize marks it stale.
  world_matrix = Matrix4::Multiply(TopMatrix(), projection);
  SetWorldMatrix();
  world_matrix_current = true;
}

void Window::PushClipRect(const LmRect& rect) {
  LmRect r = rect;
  // A nested clip can only shrink the area: (50, 50, 100, 100) inside (0, 0, 100, 100) leaves (50,
  // 50, 50, 50). The stack holds the results, so PopClipRect can restore the one beneath as it
  // stands.
  if (!clip_stack.empty())
    r = LmRect::Intersect(rect, clip_stack.back());
  clip_stack.push_back(r);
  SetScissorRect(r);
}

void Window::PopClipRect() {
  if (!clip_stack.empty())
    clip_stack.pop_back();
  // With no clip left the scissor must be switched off, or the last rectangle would go on cutting
  // later draws.
  if (clip_stack.empty())
    DisableScissor();
  else
    SetScissorRect(clip_stack.back());
}

// Composites.

void Window::DrawThreePartImage(const ThreePartImage& image, float x, float y, float w, float h) {
  // The caps keep this size and the middle takes the rest: a width of 100 with caps of 10
  // stretches the middle from 10 to 90. Below two caps the middle's edges would cross.
  const float c = image.cap_size;
  Bitmap* bitmap = image.bitmap.get();
  if (image.vertical) {
    DrawImageQuad(QuadOfEdges(x, y, x + w, y + c), bitmap, image.quads[0]);
    DrawImageQuad(QuadOfEdges(x, y + c, x + w, y + h - c), bitmap, image.quads[1]);
    DrawImageQuad(QuadOfEdges(x, y + h - c, x + w, y + h), bitmap, image.quads[2]);
  } else {
    DrawImageQuad(QuadOfEdges(x, y, x + c, y + h), bitmap, image.quads[0]);
    DrawImageQuad(QuadOfEdges(x + c, y, x + w - c, y + h), bitmap, image.quads[1]);
    DrawImageQuad(QuadOfEdges(x + w - c, y, x + w, y + h), bitmap, image.quads[2]);
  }
}

void Window::DrawNinePartImage(const NinePartImage& image, float x, float y, float w, float h) {
  // Four column edges and four row edges bound the nine cells. With x 0, width 100, left 10 and
  // right 20 the columns are 0, 10, 80 and 100, so the middle one is 70 wide.
  const float c0 = x, c1 = x + image.left, c2 = x + w - image.right, c3 = x + w;
  const float r0 = y, r1 = y + image.top, r2 = y + h - image.bottom, r3 = y + h;
  struct Region {
    int quad;
    float x0, y0, x1, y1;
  };
  // Each entry names its texture quad, so the drawing order here does not depend on the order of
  // image.quads.
  const Region regions[9] = {
      {NinePartImage::kTopLeft, c0, r0, c1, r1},    {NinePartImage::kTopRight, c2, r0, c3, r1},
      {NinePartImage::kBottomRight, c2, r2, c3, r3}, {NinePartImage::kBottomLeft, c0, r2, c1, r3},
      {NinePartImage::kTopEdge, c1, r0, c2, r1},    {NinePartImage::kBottomEdge, c1, r2, c2, r3},
      {NinePartImage::kLeftEdge, c0, r1, c1, r2},   {NinePartImage::kRightEdge, c2, r1, c3, r2},
      {NinePartImage::kCentre, c1, r1, c2, r2},
  };
  for (const Region& r : regions)
    DrawImageQuad(QuadOfEdges(r.x0, r.y0, r.x1, r.y1), image.bitmap.get(), image.quads[r.quad]);
}

void Window::DrawFrameRect(float x, float y, float w, float h) {
  DrawSolidQuad(QuadOfEdges(x, y, x + 1, y + h));
  DrawSolidQuad(QuadOfEdges(x + w - 1, y, x + w, y + h));
  // The horizontal edges leave out the corners, which the vertical ones have covered; a
  // translucent colour would otherwise be blended twice there.
  DrawSolidQuad(QuadOfEdges(x + 1, y, x + w - 1, y + 1));
  DrawSolidQuad(QuadOfEdges(x + 1, y + h - 1, x + w - 1, y + h));
}

void Window::DrawVerticalGradient(const LmRect& rect, const Color& bottom, const Color& top) {
  const Color colors[4] = {bottom, bottom, top, top};
  DrawGradientQuad(Quad::FromRect(rect), colors);
}

void Window::DrawVertexBuffer(VertexBuffer& buffer, Bitmap* image) {
  DCHECK_ON_APPLICATION_THREAD();
  // The id is taken on the first draw: an instance made under id 0 could
  // never be found again, so every frame would make (and leak) another.
  const uint32_t id = buffer.EnsureResourceId();
  // Windows share the buffer's id but have instances of their own, so the one made for this window
  // is picked out.
  for (RenderResourceInstance* instance : RenderResourceRegistry::Instance().GetInstances(id)) {
    if (instance->window() == this && instance->kind() == kResourceVertexBuffer) {
      DrawMesh(static_cast<VertexBufferInstance*>(instance), image);
      return;
    }
  }
  // If no instance could be made, the batch is skipped and the next draw tries again.
  if (VertexBufferInstance* made = CreateVertexBuffer(buffer, id))
    DrawMesh(made, image);
}

bool Window::PrepareBitmapTexture(Bitmap* bitmap, int index) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!bitmap || bitmap->width() < Bitmap::kMinDrawnSize ||
      bitmap->height() < Bitmap::kMinDrawnSize)
    return false;
  if (index < 0 || index >= Bitmap::kLevelCount)
    return false;
  MipTextures& textures = bitmap->mip_textures();
  // A level this window already has is used again, so a texture is made once for each window and
  // level.
  if (MipTextureSet* set = textures.GetSet(this); set && set->texture(index)) {
    set->GetTexture(index);
    return true;
  }
  BitmapTextureInstance* texture = CreateTexture(TakeResourceSerial(), bitmap, index);
  // A failure records nothing, so a later call tries again.
  if (!texture)
    return false;
  textures.AddTexture(this, texture, index);
  return true;
}

void Window::ProjectedQuadSize(const Quad& quad, float* width, float* height) const {
  auto project = [this](const float* v, float* out) {
    for (int j = 0; j < 4; ++j) {
      // Multiplies the row vector (x, y, z, 1) by the world matrix; out[3] is the divisor for
      // perspective.
      out[j] = v[0] * world_matrix.at(0, j) + v[1] * world_matrix.at(1, j) +
               v[2] * world_matrix.at(2, j) + world_matrix.at(3, j);
    }
  };
  float p0[4], p1[4];
  // Floats 3 to 5 are the lower-right corner and floats 9 to 11 the upper-left, so two opposite
  // corners give both sizes. For a rotated quad this is the span between those corners, not the
  // length of its sides.
  project(&quad.v[3], p0);
  project(&quad.v[9], p1);
  // A corner with a zero divisor has no place on the screen, so the size is given as zero.
  if (p0[3] == 0 || p1[3] == 0) {
    *width = 0;
    *height = 0;
    return;
  }
  *width = (p0[0] / p0[3] - p1[0] / p1[3]) * bounds.width * 0.5f;
  *height = (p1[1] / p1[3] - p0[1] / p0[3]) * bounds.height * 0.5f;
}

void Window::Resize(float width, float height) {
  DCHECK_ON_APPLICATION_THREAD();
  // NaN and infinity also become the minimum, since a plain maximum would let infinity through.
  const float w = std::isfinite(width) ? std::max(width, kMinWindowExtent) : kMinWindowExtent;
  const float h = std::isfinite(height) ? std::max(height, kMinWindowExtent) : kMinWindowExtent;
  const float a = w / h;
  const float n = kNearPlane;
  const float l = -a * n, r = a * n;
  projection = Matrix4{};
  std::fill(std::begin(projection.m), std::end(projection.m), 0.0f);
  projection.at(0, 0) = 1 / a;
  // Negative because layers measure y downward and clip space upward.
  projection.at(1, 1) = -1;
  // The left and right planes are symmetric, so this comes out as 0.
  projection.at(2, 0) = (l + r) / (r - l);
  projection.at(2, 1) = -0.0f;
  // The usual OpenGL depth terms for a near plane n of 0.0001 and a far plane f of 50: -(f + n) /
  // (f - n), about -1.000004, here, and -2fn / (f - n), about -0.0002, in row 3. Writing the bits
  // fixes the exact floats.
  projection.at(2, 2) = std::bit_cast<float>(0xBF800022u);
  // Makes the divisor -z, which gives the perspective.
  projection.at(2, 3) = -1;
  projection.at(3, 2) = std::bit_cast<float>(0xB951B732u);
  // The view is 2 units high at any window size, and its width follows the aspect: 1600 by 800
  // gives an aspect of 2, a view from (-2, -1) that is 4 by 2, and 400 pixels per unit.
  view_rect = LmRect{-a, -1, 2 * a, 2};
  aspect = a;
  pixels_per_unit = w / (2 * a);
  pointer_projection = projection;
  // Together with the sign change below this cancels the x and y scales of the projection, 1 / a
  // and -1, to 1, so hit testing sees neither the aspect nor the flip.
  if (a != 1) {
    for (int j = 0; j < 4; ++j)
      pointer_projection.at(0, j) *= a;
  }
  for (int j = 0; j < 4; ++j)
    pointer_projection.at(1, j) *= -1;
  // The world matrix has the old projection multiplied in, so it must be made again before the
  // next draw.
  world_matrix_current = false;
  if (controller)
    controller->StoreWindowSize(w, h);
  PublishThumbnailSize();
  // Layout comes last, when the projection, view rectangle and stored window size are already the
  // new ones.
  if (controller)
    controller->MainLayersNeedLayout();
}

// Frame loop.

void Window::Tick() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!root_layer)
    return;
  const double now = GetTickTime();
  // Set before the layers update, so that what they animate reads this tick's time.
  SetFrameClock(now);
  const double elapsed = now - last_tick_time;
  // The times are subtracted as doubles and only the small difference becomes a float, which could
  // not hold a large clock value finely enough.
  frame_delta = elapsed < kMaxFrameDelta ? static_cast<float>(elapsed) : kMaxFrameDelta;
  ++frame_number;
  last_tick_time = now;
  textures_created_this_tick = 0;
  texture_uploads_this_tick = 0;
  bytes_uploaded_this_tick = 0;
  UpdateLayer(root_layer);
  // Tested again, because an update may have taken the root layer away.
  if (root_layer)
    root_layer->LayoutIfNeeded();
  // Repeated on every tick because layers can move under a pointer that stays still. This follows
  // layout, so the test uses the new positions.
  SetHoveredLayer(root_layer && !pointer_outside
                      ? root_layer->hitTest(pointer_x, pointer_y, pointer_projection)
                      : nullptr);
  // Motion gathers between ticks; the layers have had their chance to read it in update, so it
  // starts again from zero.
  pointer_motion_x = pointer_motion_y = 0;
  wheel_motion_x = wheel_motion_y = 0;
  std::copy(std::begin(buttons_down), std::end(buttons_down), buttons_down_at_last_tick);
  // Measures from the previous reading, so the figure covers the whole time between two ticks and
  // not just the work done above.
  last_tick_duration = GetPerformanceTickDelta();
  // Ticks with no redraw due are left out of the statistics.
  if (redraw_needed) {
    item_is_flash = controller && controller->IsSelectedItemFlash();
    const float ms = static_cast<float>(static_cast<double>(last_tick_duration) *
                                        GetSecondsPerTick() * 1000.0);
    (item_is_flash ? flash_frame_stats : frame_stats).AddSample(ms);
  }
}

void Window::UpdateLayer(Layer* layer) {
  // A hidden layer that still needs layout is let through, together with its children.
  if (layer->hidden && !layer->needs_layout)
    return;
  layer->update(this);
  if (!layer->tooltip.empty() && controller)
    controller->CheckTooltipHoverDelay(layer, this);
  // Done after the layer's own update and before its children's, so the children update against
  // the new layout.
  if (layer->needs_layout) {
    layer->layout();
    layer->needs_layout = false;
  }
  // Walked by index with the size read afresh, because an update may add or remove children.
  for (size_t i = 0; i < layer->children.size(); ++i)
    UpdateLayer(layer->children[i]);
}

void Window::Paint() {
  DCHECK_ON_APPLICATION_THREAD();
  // Cleared before drawing, so a redraw requested while the layers draw is kept for the next
  // frame.
  redraw_needed = false;
  if (!BeginFrame())
    return;
  if (root_layer)
    DrawLayer(root_layer);
  Present();
}

void Window::DrawLayer(Layer* layer) {
  if (layer->hidden)
    return;
  const float saved = opacity;
  // Opacity multiplies down the tree: a layer at 0.5 inside another at 0.5 draws at 0.25. A
  // product below the visible minimum skips the layer and its children.
  opacity = layer->opacity * saved;
  if (opacity >= Layer::kMinVisibleOpacity) {
    // Undoes any alpha that an earlier layer's drawing left behind.
    SetAlpha(1);
    Matrix4 m = TopMatrix();
    layer->applyTransform(m);
    PushMatrix(m);
    layer->draw(this);
    for (size_t i = 0; i < layer->children.size(); ++i)
      DrawLayer(layer->children[i]);
    // Called after the children but before the matrix is popped, so it draws over them in the
    // layer's own coordinates.
    layer->postDraw(this);
    PopMatrix();
  }
  // Restored for the siblings that follow, including when the layer was too faint to draw.
  opacity = saved;
}

void Window::SetHoveredLayer(Layer* layer) {
  if (layer == hovered_layer)
    return;
  Layer* old = hovered_layer;
  if (old)
    old->mouseExited();
  if (layer)
    layer->mouseEntered();
  if (controller)
    controller->TooltipHoverChanged(last_tick_time, old, layer);
  // Changed last: the callbacks above still find the old layer in hovered_layer.
  hovered_layer = layer;
}

// Input.

void Window::MovePointer(float x, float y) {
  // Added up, since several moves can arrive between two ticks: moves from 0 to 3 and then to 5
  // leave a motion of 5.
  pointer_motion_x += x - pointer_x;
  pointer_motion_y += y - pointer_y;
  pointer_x = x;
  pointer_y = y;
}

void Window::ForgetInputTarget(Layer* layer) {
  if (hovered_layer == layer)
    hovered_layer = nullptr;
  if (captured_layer == layer)
    captured_layer = nullptr;
  if (focused_layer == layer)
    focused_layer = nullptr;
}

void Window::HandleMouseButton(const NativeEvent& native, bool pressed, int button,
                               int click_count, int modifiers, float x, float y) {
  DCHECK_ON_APPLICATION_THREAD();
  if (button < 0 || button > 2)
    return;
  // Recorded before the checks that return early, so the button state stays right without a root
  // layer or during a capture.
  buttons_down[button] = pressed;
  MovePointer(x, y);
  if (!root_layer)
    return;
  InputEvent event = MakePointerEvent(kEventMouseButton, native, modifiers, x, y);
  event.button = button;
  event.down = pressed;
  event.click_count = click_count;
  if (pressed) {
    // While one button holds a capture, pressing another reaches neither the layers nor the
    // listeners.
    if (captured_layer)
      return;
    press_x = x;
    press_y = y;
    Layer* hit = root_layer->hitTest(pointer_x, pointer_y, pointer_projection);
    SetHoveredLayer(hit);
    // The press is offered to the layer that was hit and then to its parents. The first to accept
    // it captures the pointer, and further drags and the release go to that layer.
    for (Layer* l = hit; l; l = l->parent) {
      if (l->mouseDown(event)) {
        captured_layer = l;
        captured_button = button;
        if (!l->tooltip.empty()) {
          // A press on a layer with a tooltip restarts its hover delay and takes down the tooltip
          // if it is showing.
          l->hover_start_time = 0;
          if (controller && controller->IsShowingTooltipOf(l))
            controller->HideTooltip();
        }
        break;
      }
    }
  } else if (captured_layer && button == captured_button) {
    event.drag_dx = pointer_x - press_x;
    event.drag_dy = pointer_y - press_y;
    Layer* captured = captured_layer;
    captured->mouseUp(event);
    // mouseUp may itself have dropped or replaced the capture, so it is cleared only if it is
    // still the same layer.
    if (captured_layer == captured)
      captured_layer = nullptr;
  }
  last_event = event;
  // A null target reaches no listener, so a press that no layer accepted is not passed on.
  NotifyEventListeners(captured_layer, event);
}

void Window::HandleMouseMove(const NativeEvent& native, int modifiers, float x, float y) {
  DCHECK_ON_APPLICATION_THREAD();
  // Lets Tick hit-test again after the pointer had left the window.
  pointer_outside = false;
  MovePointer(x, y);
  if (!root_layer)
    return;
  SetHoveredLayer(root_layer->hitTest(pointer_x, pointer_y, pointer_projection));
  InputEvent event = MakePointerEvent(kEventMouseMove, native, modifiers, x, y);
  // During a capture the drag goes to the capturing layer wherever the pointer is, measured from
  // the point of the press. Plain moves go to the hovered layer and are not sent to the listeners.
  if (captured_layer) {
    event.drag_dx = pointer_x - press_x;
    event.drag_dy = pointer_y - press_y;
    captured_layer->mouseDragged(event);
    last_event = event;
    NotifyEventListeners(captured_layer, event);
  } else if (hovered_layer) {
    hovered_layer->mouseMoved(event);
  }
}

void Window::HandleScrollWheel(const NativeEvent& native, int modifiers, float dx, float dy) {
  DCHECK_ON_APPLICATION_THREAD();
  // Inverted before anything uses the amounts, so the motion gathered for the tick and the event
  // agree.
  if (invert_scroll) {
    dx = -dx;
    dy = -dy;
  }
  wheel_motion_x += dx;
  wheel_motion_y += dy;
  if (!root_layer)
    return;
  InputEvent event;
  event.type = kEventScrollWheel;
  event.modifiers = modifiers;
  event.wheel_dx = dx;
  event.wheel_dy = dy;
  event.native = native;
  Layer* target = nullptr;
  for (Layer* l = root_layer->hitTest(pointer_x, pointer_y, pointer_projection); l; l = l->parent) {
    // The first layer to accept the wheel, starting from the one under the pointer, ends the
    // search and becomes the listeners' target.
    if (l->scrollWheel(event)) {
      target = l;
      break;
    }
  }
  last_event = event;
  NotifyEventListeners(target, event);
}

void Window::HandleKey(const NativeEvent& native, uint16_t key, bool down, int modifiers) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!root_layer)
    return;
  InputEvent event;
  event.type = kEventKey;
  event.modifiers = modifiers;
  event.down = down;
  event.key = key;
  event.native = native;
  Layer* target = nullptr;
  // Starts at the focused layer, or at the key layer when there is none, and climbs through the
  // parents until one accepts the key.
  for (Layer* l = focused_layer ? focused_layer : key_layer; l; l = l->parent) {
    if (down ? l->keyDown(event) : l->keyUp(event)) {
      target = l;
      break;
    }
  }
  last_event = event;
  NotifyEventListeners(target, event);
}

void Window::HandleChar(const NativeEvent& native, char16_t character) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!root_layer)
    return;
  Layer* target = focused_layer ? focused_layer : key_layer;
  InputEvent event;
  event.type = kEventChar;
  event.key = character;
  event.native = native;
  // Unlike a key, a character is not offered to the parents, and the listeners are told whatever
  // the layer did with it.
  if (target)
    target->keyChar(event);
  last_event = event;
  NotifyEventListeners(target, event);
}

void Window::HandleMouseLeave() {
  DCHECK_ON_APPLICATION_THREAD();
  // Keeps Tick from hovering a layer at the last known position, which is no longer where the
  // pointer is.
  pointer_outside = true;
  SetHoveredLayer(nullptr);
}

void Window::ResetInputState() {
  // The capture is dropped without a mouseUp, so the layer gets no release for its press.
  captured_layer = nullptr;
  FocusChain* chain = controller ? controller->GetFocusChain() : nullptr;
  if (chain && chain->window) {
    chain->LoseCurrentGroup();
    SetFocusedLayer(nullptr);
  }
  std::fill(std::begin(buttons_down), std::end(buttons_down), false);
  std::fill(std::begin(buttons_down_at_last_tick), std::end(buttons_down_at_last_tick), false);
  // Set directly and not through MovePointer, so the jump to the origin does not count as motion.
  pointer_x = pointer_y = 0;
  press_x = press_y = 0;
  pointer_motion_x = pointer_motion_y = 0;
  wheel_motion_x = wheel_motion_y = 0;
  if (hovered_layer) {
    hovered_layer->mouseExited();
    // Tested again because mouseExited may have led to ForgetInputTarget, which clears the
    // pointer.
    if (hovered_layer && controller)
      controller->HideTooltip();
    hovered_layer = nullptr;
  }
}

}  // namespace lumetra
