/*
 * A tree of layers is kept consistent here as layers are added, moved and deleted. AddChild and
 * RemoveFromParent go through SetWindow, which carries the window down the subtree and makes
 * controls leave and join focus containers. Layout marks climb from a changed layer towards the
 * root, and LayoutIfNeeded follows them back down. Hit tests and coordinate conversion combine the
 * transforms from the root down to a layer.
 */
#include "src/core/toolkit/layer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "src/core/app/application_thread.h"
#include "src/core/render/window.h"
#include "src/core/render/window_controller.h"
#include "src/core/toolkit/focus_chain.h"

namespace lumetra {

namespace {

// Room for the path to the root of any ordinary tree before the heap is used.
constexpr int kInlinePathLength = 64;

}  // namespace

float FloorFloat(float value) {
  return std::floor(value);
}

// Derived parts are already gone, so virtual calls made on this layer from here reach Layer's own
// versions: a derived detachedFromWindow does not run, and focusBehavior gives the default one. A
// layer that had a parent has no window left after RemoveFromParent.
Layer::~Layer() {
  RemoveFromParent();
  // A root (or unlinked) layer that dies while its window still points at it
  // must not leave the window sending events to freed memory.
  if (window) {
    window->ForgetInputTarget(this);
    if (window->key_layer == this)
      window->key_layer = nullptr;
    if (window->root_layer == this)
      window->root_layer = nullptr;
  }
  // The children are not owned and may live on, so they must not keep a link to this layer.
  for (Layer* child : children)
    child->parent = nullptr;
}

void Layer::getSize(float* width, float* height) {
  *width = 0;
  *height = 0;
}

// The pointer stays in window coordinates while the matrix gathers transforms on the way down.
// Children are asked from last to first, so the front one wins, and before the layer itself. They
// can be hit outside its area unless clipsHits is true; ignoresHits excludes the layer but not its
// children.
Layer* Layer::hitTest(float x, float y, const Matrix4& parent_matrix) {
  if (hidden || opacity < kMinVisibleOpacity)
    return nullptr;
  Matrix4 m = parent_matrix;
  applyTransform(m);
  const PlanePoint local = LocalHitPoint(m, x, y);
  if (clipsHits() && !containsPoint(local.x, local.y))
    return nullptr;
  for (size_t i = children.size(); i-- > 0;) {
    // A child's hitTest is virtual and may shorten the list, so the index is checked again before
    // use.
    if (i >= children.size())
      continue;
    if (Layer* hit = children[i]->hitTest(x, y, m))
      return hit;
  }
  if (containsPoint(local.x, local.y) && !ignoresHits())
    return this;
  return nullptr;
}

PlanePoint Layer::LocalHitPoint(const Matrix4& m, float x, float y) {
  HitPoint& h = last_hit_;
  // Comparing bits also keeps 0 and -0 apart and lets a NaN match itself, which == would not do.
  if (h.valid && std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(h.x) &&
      std::bit_cast<uint32_t>(y) == std::bit_cast<uint32_t>(h.y) &&
      std::memcmp(h.matrix.m, m.m, sizeof(m.m)) == 0)
    return h.local;
  Matrix4 inv;
  Matrix4::Invert(inv, m);
  h.local = Matrix4::MapPointToPlane(inv, x, y);
  h.matrix = m;
  h.x = x;
  h.y = y;
  h.valid = true;
  return h.local;
}

void Layer::AddChild(Layer* child) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!child)
    return;
  if (child->parent)
    child->RemoveFromParent();
  // The parent link must be set before SetWindow, because a control joining its container walks up
  // through it.
  child->parent = this;
  children.push_back(child);
  child->SetWindow(window);
  // Marks made while the child was outside this tree have not reached these ancestors.
  // SetNeedsLayout below does not set this layer's own child_needs_layout, so without this loop
  // the pass could miss the child.
  if (child->needs_layout || child->child_needs_layout) {
    for (Layer* p = this; p; p = p->parent)
      p->child_needs_layout = true;
  }
  SetNeedsLayout();
}

void Layer::RemoveFromParent() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!parent)
    return;
  auto& list = parent->children;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end())
    return;
  list.erase(it);
  Layer* former = parent;
  former->SetNeedsLayout();
  // The link is cut before SetWindow so that the layout mark set in there does not climb into the
  // former tree.
  parent = nullptr;
  SetWindow(nullptr);
}

void Layer::BringToFront() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!parent)
    return;
  auto& list = parent->children;
  if (!list.empty() && list.back() == this)
    return;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end())
    return;
  list.erase(it);
  list.push_back(this);
}

// In a list A, B, C, moving C below A gives C, A, B. A sibling that is not in the list puts the
// layer at the end, in front of the others.
void Layer::MoveBelow(Layer* layer, Layer* sibling) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!layer || !layer->parent)
    return;
  auto& list = layer->parent->children;
  auto from = std::find(list.begin(), list.end(), layer);
  if (from == list.end())
    return;
  auto to = std::find(list.begin(), list.end(), sibling);
  if (from == to)
    return;
  list.erase(from);
  // The erase invalidates iterators and may shift the sibling, so it is searched for again.
  list.insert(std::find(list.begin(), list.end(), sibling), layer);
}

// Leaving comes first, while |window| still holds the old value, so detachedFromWindow can use it.
// The control leaves its group with keep_focus false, so the focus is dropped if it was the
// group's current member. A layer is handled before its children.
void Layer::SetWindow(Window* new_window) {
  DCHECK_ON_APPLICATION_THREAD();
  if (window == new_window)
    return;
  FocusBehavior* fb = focusBehavior();
  ControlFocusBehavior* control =
      fb && fb->GetKind() == kFocusKindControl ? static_cast<ControlFocusBehavior*>(fb) : nullptr;
  if (window) {
    if (control && control->container) {
      control->container->RemoveControl(control, false);
      control->container = nullptr;
    }
    detachedFromWindow(new_window);
    window->ForgetInputTarget(this);
  }
  window = new_window;
  SetNeedsLayout();
  if (new_window) {
    attachedToWindow(new_window);
    if (control)
      control->JoinContainer();
  } else {
    // SetNeedsLayout has just marked the layer, but outside a window the marks are cleared;
    // attaching it again sets a new one.
    needs_layout = false;
    child_needs_layout = false;
    in_layout = false;
  }
  for (size_t i = 0; i < children.size(); ++i)
    children[i]->SetWindow(new_window);
}

bool Layer::IsDescendantOf(const Layer* ancestor) const {
  for (const Layer* p = parent; p; p = p->parent) {
    if (p == ancestor)
      return true;
  }
  return false;
}

bool Layer::IsHoverWithin() const {
  if (!window || !window->hovered_layer)
    return false;
  return window->hovered_layer == this || window->hovered_layer->IsDescendantOf(this);
}

WindowController* Layer::GetController() const {
  return window ? window->controller : nullptr;
}

void Layer::SetFocused(bool take) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!window)
    return;
  WindowController* controller = window->controller;
  FocusChain* chain = controller ? controller->GetFocusChain() : nullptr;
  if (take) {
    if (chain)
      chain->SetFocus(this);
    return;
  }
  // Giving up focus has an effect only for the layer that holds it, so a late call cannot take
  // focus from another layer.
  if (window->focused_layer != this)
    return;
  if (chain && chain->window)
    chain->LoseCurrentGroup();
  window->SetFocusedLayer(nullptr);
}

void Layer::SetNeedsLayout() {
  DCHECK_ON_APPLICATION_THREAD();
  if (needs_layout)
    return;
  needs_layout = true;
  layoutInvalidated();
  // The climb stops at an ancestor already marked, since the call that marked it has carried on
  // upwards from there.
  for (Layer* p = parent; p && !p->child_needs_layout; p = p->parent) {
    p->child_needs_layout = true;
    p->layoutInvalidated();
  }
}

// Each flag is cleared before the work it stands for, so a request made during layout() or by a
// child survives and causes another round. A layout() must therefore stop marking its own layer at
// some point, or the loop would not end.
void Layer::LayoutIfNeeded() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!needs_layout && !child_needs_layout)
    return;
  in_layout = true;
  for (;;) {
    if (needs_layout) {
      needs_layout = false;
      layout();
    } else if (!child_needs_layout) {
      break;
    }
    if (child_needs_layout) {
      child_needs_layout = false;
      for (size_t i = 0; i < children.size(); ++i)
        children[i]->LayoutIfNeeded();
    }
  }
  in_layout = false;
}

Matrix4 Layer::GetAccumulatedTransform(const Matrix4& start) {
  Layer* inline_path[kInlinePathLength];
  std::vector<Layer*> heap_path;
  int depth = 0;
  for (Layer* l = this; l; l = l->parent) {
    if (depth < kInlinePathLength) {
      inline_path[depth] = l;
    } else {
      // The first 64 layers fit the inline array. The 65th copies them to the heap, and the path
      // grows there from then on.
      if (heap_path.empty())
        heap_path.assign(inline_path, inline_path + kInlinePathLength);
      heap_path.push_back(l);
    }
    ++depth;
  }
  Layer** path = heap_path.empty() ? inline_path : heap_path.data();
  Matrix4 m = start;
  // The path was gathered from this layer up, so it is walked backwards to apply the root's
  // transform first.
  for (int i = depth - 1; i >= 0; --i)
    path[i]->applyTransform(m);
  return m;
}

PlanePoint Layer::ConvertFromWindow(float x, float y) {
  if (!window)
    return {};
  Matrix4 m = GetAccumulatedTransform(window->pointer_projection);
  Matrix4 inv;
  Matrix4::Invert(inv, m);
  return Matrix4::MapPointToPlane(inv, x, y);
}

PlanePoint Layer::ConvertToWindow(float x, float y) {
  if (!window)
    return {};
  Matrix4 m = GetAccumulatedTransform(window->pointer_projection);
  // The point lies in the layer's plane, so z is 0 and the matrix's third row drops out. Dividing
  // by w applies perspective: X = 10 with w = 2 gives 5.
  float w = x * m.at(0, 3) + y * m.at(1, 3) + m.at(3, 3);
  float X = x * m.at(0, 0) + y * m.at(1, 0) + m.at(3, 0);
  float Y = x * m.at(0, 1) + y * m.at(1, 1) + m.at(3, 1);
  if (w == 0)
    return {};
  X /= w;
  Y /= w;
  // A tiny w can overflow the division even though it is not zero.
  if (!std::isfinite(X) || !std::isfinite(Y))
    return {};
  return {X, Y};
}

}  // namespace lumetra
