/*
 * Keyboard focus moves here among the controls grouped under a container layer. A control looks up
 * the tree for the nearest container and joins its member list, whose order is the order of
 * joining. To move focus, the container picks a member by index and passes that member's layer to
 * the focus chain, which calls SelectChild to record the place. The links are plain pointers, so
 * each destructor unhooks its object from the other side.
 */
#include "src/core/toolkit/focus_behavior.h"

#include <algorithm>

#include "src/core/app/application_thread.h"
#include "src/core/render/window.h"
#include "src/core/render/window_controller.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/layer.h"

namespace lumetra {

namespace {

void SetFlag(uint32_t& flags, uint32_t bit, bool on) {
  flags = on ? (flags | bit) : (flags & ~bit);
}

}  // namespace

// A null layer counts as shown, because the walk then meets nothing hidden.
bool IsLayerShownInTree(Layer* layer) {
  for (Layer* l = layer; l; l = l->parent) {
    if (l->hidden)
      return false;
  }
  return true;
}

// Controls.

ControlFocusBehavior::~ControlFocusBehavior() {
  if (container)
    container->RemoveControl(this, true);
}

void ControlFocusBehavior::SetDisabled(bool disabled) {
  SetFlag(flags, kDisabled, disabled);
}

bool ControlFocusBehavior::CanFocus(int /*direction*/) {
  return IsLayerShownInTree(owner) && !(flags & kDisabled);
}

bool ControlFocusBehavior::SetFocused(bool focused) {
  DCHECK_ON_APPLICATION_THREAD();
  SetFlag(flags, kFocused, focused);
  return true;
}

// The walk starts at the owner's parent, so the owner's own layer is not considered. The kind
// check is what makes the static_cast valid.
ContainerFocusBehavior* ControlFocusBehavior::FindContainerLayer() {
  for (Layer* l = owner ? owner->parent : nullptr; l; l = l->parent) {
    FocusBehavior* fb = l->focusBehavior();
    if (fb && fb->GetKind() == kFocusKindContainer)
      return static_cast<ContainerFocusBehavior*>(fb);
  }
  return nullptr;
}

// Layer::SetWindow calls this once the layer has its new window. With no container above, the
// current membership stays as it is. The old container is left with keep_focus true, so a change
// of group does not drop the window's focus.
void ControlFocusBehavior::JoinContainer() {
  DCHECK_ON_APPLICATION_THREAD();
  ContainerFocusBehavior* found = FindContainerLayer();
  if (!found || found == container)
    return;
  if (container)
    container->RemoveControl(this, true);
  container = found;
  found->AddControl(this);
}

// Containers.

ContainerFocusBehavior::ContainerFocusBehavior(Layer* owner, WindowController* controller)
    : chain(controller ? controller->GetFocusChain() : nullptr), owner(owner) {
  DCHECK_ON_APPLICATION_THREAD();
  if (chain)
    chain->AddGroup(this);
}

// RemoveGroup may call SetFocused back on this object, so the chain is left while the container is
// still whole. The members are then detached, or their destructors would call into a dead
// container.
ContainerFocusBehavior::~ContainerFocusBehavior() {
  if (chain)
    chain->RemoveGroup(this);
  for (ControlFocusBehavior* m : members)
    m->Detach();
}

void ContainerFocusBehavior::SetDisabled(bool disabled) {
  SetFlag(flags, kDisabled, disabled);
}

void ContainerFocusBehavior::SetWrapAround(bool wrap) {
  SetFlag(flags, kWrapAround, wrap);
}

void ContainerFocusBehavior::SetReversed(bool reversed) {
  SetFlag(flags, kReversed, reversed);
}

// The members are asked without moving the index, so a question from the chain changes nothing.
// With wrap-around the answer is yes without asking them. A reversed group swaps directions to
// match FocusNext: forward (0) then looks for a previous member.
bool ContainerFocusBehavior::CanFocus(int direction) {
  if ((flags & kDisabled) || members.empty() || !IsLayerShownInTree(owner))
    return false;
  if (flags & kWrapAround)
    return true;
  if (flags & kReversed) {
    if (direction == 0)
      direction = 1;
    else if (direction == 1)
      direction = 0;
  }
  if (direction == 0)
    return FindNext(false) != nullptr;
  if (direction == 1)
    return FindPrevious(false) != nullptr;
  return false;
}

bool ContainerFocusBehavior::SetFocused(bool focused) {
  DCHECK_ON_APPLICATION_THREAD();
  SetFlag(flags, kFocused, focused);
  // Forgetting the place makes the next entry start at an end: the first member going forward, the
  // last going backward.
  if (!focused)
    current_index = -1;
  return true;
}

// A behaviour that is no member leaves the index alone and gives false, which FocusChain::SetFocus
// takes as a sign to try the next group.
bool ContainerFocusBehavior::SelectChild(FocusBehavior* child) {
  auto it = std::find(members.begin(), members.end(), child);
  if (it == members.end())
    return false;
  current_index = static_cast<int32_t>(it - members.begin());
  return true;
}

bool ContainerFocusBehavior::FocusMember(ControlFocusBehavior* member) {
  if (!member || !member->SetFocused(true))
    return false;
  // SetFocus first makes the current group lose its index and then restores it through
  // SelectChild, so the index set by the search does not survive on its own.
  return chain->SetFocus(member->owner);
}

bool ContainerFocusBehavior::FocusNext() {
  if (!chain)
    return false;
  return FocusMember((flags & kReversed) ? FindPrevious(true) : FindNext(true));
}

bool ContainerFocusBehavior::FocusPrevious() {
  if (!chain)
    return false;
  return FocusMember((flags & kReversed) ? FindNext(true) : FindPrevious(true));
}

void ContainerFocusBehavior::AddControl(ControlFocusBehavior* control) {
  DCHECK_ON_APPLICATION_THREAD();
  if (std::find(members.begin(), members.end(), control) == members.end())
    members.push_back(control);
}

bool ContainerFocusBehavior::RemoveControl(ControlFocusBehavior* control, bool keep_focus) {
  DCHECK_ON_APPLICATION_THREAD();
  auto it = std::find(members.begin(), members.end(), control);
  if (it == members.end())
    return false;
  int32_t pos = static_cast<int32_t>(it - members.begin());
  // An index of -1 matches no position, so a group without a current member skips this. DropFocus
  // also tells the chain's current group that it lost focus.
  if (pos == current_index) {
    if (!keep_focus && chain && chain->window)
      chain->DropFocus();
    current_index = -1;
  }
  members.erase(it);
  if (members.empty())
    current_index = -1;
  return true;
}

// The search starts after the current member and does not ask that member again. With 3 members,
// index 1 and wrap-around it asks 2, then 0, and stops on reaching 1. Without wrap-around it asks
// 2 and ends.
ControlFocusBehavior* ContainerFocusBehavior::FindNext(bool move_index) {
  const int32_t n = static_cast<int32_t>(members.size());
  if (n == 0 || current_index >= n)
    return nullptr;
  int32_t d = current_index;
  int32_t i = current_index;
  for (;;) {
    ++i;
    if (i >= n) {
      if (!(flags & kWrapAround))
        return nullptr;
      i = 0;
    }
    if (i == d)
      return nullptr;
    // From -1 the walk has no member to come back to, so the first one becomes the stopping point.
    // Otherwise a wrapping group in which no member can focus would loop forever.
    if (d == -1)
      d = 0;
    if (members[i]->CanFocus(0)) {
      if (move_index)
        current_index = i;
      return members[i];
    }
  }
}

ControlFocusBehavior* ContainerFocusBehavior::FindPrevious(bool move_index) {
  const int32_t n = static_cast<int32_t>(members.size());
  if (n == 0)
    return nullptr;
  int32_t a = current_index;
  // An index left past the end by a removal is no member: the walk starts
  // from the last one. It then never comes back to |a|, so with wrap-around
  // only the count of steps ends it; n + 1 steps ask every member once.
  int32_t i = std::min(current_index, n);
  for (int32_t step = 0; step <= n; ++step) {
    --i;
    if (i < 0) {
      // A start of -1 may step below zero once even without wrap-around, because that is how the
      // walk reaches the last member. After that step |a| is n - 1, so a second pass below zero
      // ends it.
      if (!(flags & kWrapAround) && a != -1)
        return nullptr;
      i = n - 1;
    }
    if (i == a)
      return nullptr;
    if (a == -1)
      a = n - 1;
    if (members[i]->CanFocus(1)) {
      if (move_index)
        current_index = i;
      return members[i];
    }
  }
  return nullptr;
}

}  // namespace lumetra
