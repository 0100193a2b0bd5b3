#pragma once

// The back/forward list of what a wall window has shown. Each entry holds
// enough to make the same feed again (type, address, properties and the
// local files it may read), the item selected in it, the search that made
// it and the side-menu layout on show with it. Reads copy the entry out and
// set the navigating flag, so the feed change that restores an entry pushes
// nothing; the feed controller clears the flag when it is done.
//
// Threading: the application thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "src/core/app/local_read_scope.h"
#include "src/core/app/property_group.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/views/sidebar/layout.h"

namespace lumetra {

struct FeedHistoryEntry {
  // The kind of an entry that names no feed.
  static constexpr int32_t kEmptyKind = 31;

  static FeedHistoryEntry FromFeed(const ContentFeed& feed);
  // The feed again, with the saved properties set in order; empty when no
  // feed class takes the kind and address (or the scope refuses it).
  ContentFeedPtr CreateFeed() const;

  int32_t kind = kEmptyKind;
  std::u16string address;
  PropertyList properties;
  std::u16string selected_guid;
  std::u16string search_query;
  std::u16string search_provider;
  // The side-menu layout on show with the feed, without its action; empty
  // (no key) when none was.
  Layout layout;
  // What the feed was allowed to read when it was shown; a feed opened from
  // outside keeps the empty scope, so its entry never opens local files.
  LocalReadScope local_scope;
};

class FeedHistory {
 public:
  static constexpr size_t kMaxEntries = 100;

  void Push(const FeedHistoryEntry& entry);
  bool Back(FeedHistoryEntry& out);
  bool Forward(FeedHistoryEntry& out);
  bool Current(FeedHistoryEntry& out);

  bool IsEmpty() const { return entries.empty(); }
  bool IsAtFirst() const { return entries.empty() || cursor == 0; }
  bool IsAtLast() const { return entries.empty() || cursor + 1 == entries.size(); }
  void UpdateCurrent(const std::u16string& address, const std::u16string& guid);
  // Keeps a copy of |layout| with the entry under the cursor, its action
  // cleared so that showing it again runs nothing.
  void SetCurrentLayout(const Layout& layout);
  // Removes the entry under the cursor when it was marked; the cursor then
  // lands on the entry before it (backwards) or after it (forwards).
  bool DropCurrentIfMarked(bool forward);
  void Clear();

  void MarkCurrentForRemoval() { dropCurrent = true; }
  void EndNavigation() { navigating = false; }
  bool is_navigating() const { return navigating; }
  bool is_marked_for_removal() const { return dropCurrent; }
  size_t size() const { return entries.size(); }
  // The entry under the cursor; only while the history is not empty.
  const FeedHistoryEntry& current() const { return entries[cursor]; }
  const FeedHistoryEntry& at(size_t index) const { return entries[index]; }
  size_t cursor_index() const { return cursor; }

 private:
  bool HasCurrent() const { return cursor < entries.size(); }
  bool CopyCurrentOut(FeedHistoryEntry& out);

  std::deque<FeedHistoryEntry> entries;
  // Equal to entries.size() while the history is empty.
  size_t cursor = 0;
  bool navigating = false;
  bool dropCurrent = false;
};

}  // namespace lumetra
