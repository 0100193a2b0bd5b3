/*
 * Tells which parts of a layout carry anything, and merges an update into a layout part by part.
 * Merge relies on the IsEmpty methods: an empty part leaves the old one, any other replaces it
 * whole.
 */
#include "src/core/views/sidebar/layout.h"

#include <cmath>

namespace lumetra {

bool LayoutState::IsEmpty() const {
  return prevItem.empty() && prevQuery.empty() && prevStore.empty() && !present;
}

bool LayoutOffset::IsEmpty() const {
  return std::fabs(width) < kLayoutEpsilon && std::fabs(height) < kLayoutEpsilon;
}

bool LayoutAction::IsEmpty() const {
  // msg only ever accompanies a feed, so it does not make an action.
  return layout.empty() && feed.empty() && embedFragment.empty() && url.empty() &&
         statusMsg.empty() && !launchRegistrationPanel && !reauthenticate && !none;
}

bool LayoutWall::IsEmpty() const {
  // A wall with no value set still counts as filled once untouched is false, so Merge takes it
  // over.
  return !hasRows && !hasEnableZoom && !hasMaxTilt && !hasViscosity && !hasDisplayMetadata &&
         untouched;
}

bool LayoutSubheader::IsEmpty() const {
  return text.IsEmpty() && icon.IsEmpty() && resource.IsEmpty() && filledRect.IsEmpty() &&
         buttons.empty() && items.empty();
}

void Layout::Merge(const Layout& update) {
  // Category and address are taken over even when the update leaves them empty.
  category = update.category;
  address = update.address;
  if (!update.state.IsEmpty())
    state = update.state;
  if (!update.background.IsEmpty())
    background = update.background;
  if (!update.action.IsEmpty())
    action = update.action;
  if (!update.searchbox.IsEmpty())
    searchbox = update.searchbox;
  if (!update.wall.IsEmpty())
    wall = update.wall;
  if (!update.list.IsEmpty())
    list = update.list;
  // Groups merge by location: an update for B and C replaces B, adds C and leaves A alone.
  for (const auto& [location, group] : update.buttons)
    buttons[location] = group;
}

}  // namespace lumetra
