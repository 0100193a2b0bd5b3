/*
 * Focus is passed here from group to group and recorded in the window. FocusNext and FocusPrevious
 * look for a group that accepts focus, starting with the current one, and let it choose a member.
 * The group then calls back into SetFocus, which updates the group index, the control's flag and
 * the window, in that order. If no move succeeds, the focused layer is asked to resign.
 */
#include "src/core/toolkit/focus_chain.h"

#include <algorithm>

#include "src/core/app/application_thread.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/layer.h"

namespace lumetra {

FocusChain::~FocusChain() {
  // Groups that outlive the chain lose their pointer to it, so their destructors do not call
  // RemoveGroup on freed memory.
  for (ContainerFocusBehavior* g : groups)
    g->Detach();
}

void FocusChain::AddGroup(ContainerFocusBehavior* group) {
  DCHECK_ON_APPLICATION_THREAD();
  groups.push_back(group);
}

bool FocusChain::RemoveGroup(ContainerFocusBehavior* group) {
  DCHECK_ON_APPLICATION_THREAD();
  auto it = std::find(groups.begin(), groups.end(), group);
  if (it == groups.end())
    return false;
  if (static_cast<int32_t>(it - groups.begin()) == current_group && window) {
    group->SetFocused(false);
    current_group = -1;
    window->SetFocusedLayer(nullptr);
    // The calls above may change the list, which would leave the iterator dangling, so the group
    // is looked up again.
    it = std::find(groups.begin(), groups.end(), group);
    if (it == groups.end())
      return true;
  }
  groups.erase(it);
  if (groups.empty())
    current_group = -1;
  return true;
}

void FocusChain::LoseCurrentGroup() {
  if (HasCurrentGroup())
    groups[current_group]->SetFocused(false);
  current_group = -1;
}

void FocusChain::DropFocus() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!window)
    return;
  LoseCurrentGroup();
  window->SetFocusedLayer(nullptr);
}

// The checks come before any change, so a refused layer leaves the present focus untouched. A
// layer that already has focus gives false. A null layer clears the focus and gives true.
bool FocusChain::SetFocus(Layer* layer) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!window)
    return false;
  if (layer) {
    if (window->focused_layer == layer)
      return false;
    FocusBehavior* fb = layer->focusBehavior();
    if (!fb || !fb->CanFocus(0))
      return false;
  }
  LoseCurrentGroup();
  if (layer) {
    FocusBehavior* fb = layer->focusBehavior();
    // A control that belongs to no group can still take focus; current_group then stays -1.
    for (size_t i = 0; i < groups.size(); ++i) {
      if (groups[i]->SelectChild(fb)) {
        current_group = static_cast<int32_t>(i);
        break;
      }
    }
    fb->SetFocused(true);
  }
  window->SetFocusedLayer(layer);
  return true;
}

void FocusChain::ClearFocus(Layer* layer) {
  DCHECK_ON_APPLICATION_THREAD();
  if (layer && window && window->focused_layer == layer)
    DropFocus();
}

bool FocusChain::IsFocused(Layer* layer) const {
  return window && layer && window->focused_layer == layer;
}

// The callers have checked that there is a window. A layer whose resignFocus gives false keeps the
// focus.
void FocusChain::ResignFocusedLayer() {
  Layer* focused = window->focused_layer;
  if (focused && focused->resignFocus())
    window->focused_layer = nullptr;
}

bool FocusChain::FocusNext() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!window || groups.empty())
    return false;
  const int32_t n = static_cast<int32_t>(groups.size());
  if (current_group < 0 || current_group >= n)
    current_group = 0;
  // The current group is asked first, so focus moves inside it before leaving. With 3 groups and
  // group 1 current, the first scan asks 1 and 2 and the second asks 0. If none accepts, the
  // second scan ends at |start|, which puts the index back. A lone group at its last member
  // without wrap-around thus fails once, and the next Tab enters at its first member.
  const int32_t start = current_group;
  ContainerFocusBehavior* target = nullptr;
  // Groups passed over lose their place, so coming back to them starts afresh.
  auto scan = [&](int32_t from, int32_t to) {
    int32_t i = from;
    for (; i < to; ++i) {
      if (groups[i]->CanFocus(0)) {
        target = groups[i];
        break;
      }
      groups[i]->SetFocused(false);
    }
    current_group = i;
  };
  scan(start, n);
  if (!target)
    scan(0, start);
  if (target && target->FocusNext())
    return true;
  ResignFocusedLayer();
  return false;
}

bool FocusChain::FocusPrevious() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!window || groups.empty())
    return false;
  const int32_t n = static_cast<int32_t>(groups.size());
  if (current_group < 0 || current_group >= n)
    current_group = n - 1;
  const int32_t start = current_group;
  ContainerFocusBehavior* target = nullptr;
  // The bound |to| is excluded, as in FocusNext, but the walk goes down: with 3 groups and group 1
  // current it asks 1 and 0, then 2.
  auto scan = [&](int32_t from, int32_t to) {
    int32_t i = from;
    for (; i > to; --i) {
      if (groups[i]->CanFocus(1)) {
        target = groups[i];
        break;
      }
      groups[i]->SetFocused(false);
    }
    current_group = i;
  };
  scan(start, -1);
  if (!target)
    scan(n - 1, start);
  if (target && target->FocusPrevious())
    return true;
  ResignFocusedLayer();
  return false;
}

}  // namespace lumetra
