/*
 * Edits a capped deque of entries around one cursor. Push cuts off whatever follows the cursor and
 * appends, while Back, Forward and Current pick an entry and hand out a copy through
 * CopyCurrentOut. That copy raises navigating, and until EndNavigation lowers it, Push,
 * UpdateCurrent and SetCurrentLayout do nothing. A marked entry stays listed until a Push, Back or
 * Forward gets past its early return.
 */
#include "src/core/views/feed_history.h"

#include "src/core/app/application_thread.h"
#include "src/core/feeds/java_script_property_group.h"

namespace lumetra {

// Leaves selected_guid and layout at their defaults; UpdateCurrent and SetCurrentLayout fill them
// once the entry is under the cursor.
FeedHistoryEntry FeedHistoryEntry::FromFeed(const ContentFeed& feed) {
  FeedHistoryEntry entry;
  entry.kind = static_cast<int32_t>(feed.type);
  entry.address = feed.GetUrl();
  if (JavaScriptPropertyGroup* group = feed.GetPropertyGroup())
    group->GetProperties(entry.properties);
  entry.search_query = feed.searchQuery;
  entry.search_provider = feed.searchProvider;
  entry.local_scope = feed.GetLocalReadScope();
  return entry;
}

ContentFeedPtr FeedHistoryEntry::CreateFeed() const {
  ContentFeedPtr feed = ContentFeed::Create(address, static_cast<uint32_t>(kind), local_scope);
  if (!feed)
    return nullptr;
  if (JavaScriptPropertyGroup* group = feed->GetPropertyGroup()) {
    for (const auto& [name, value] : properties)
      group->Set(name, value, PropertyGroup::kChangeCopied);
  }
  return feed;
}

void FeedHistory::Push(const FeedHistoryEntry& entry) {
  DCHECK_ON_APPLICATION_THREAD();
  if (navigating || entry.address.empty())
    return;
  DropCurrentIfMarked(true);
  if (!IsAtLast())
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(cursor) + 1, entries.end());
  // At 100 entries the oldest goes first, so the size stays 100 and the cursor ends on index 99.
  if (entries.size() >= kMaxEntries)
    entries.pop_front();
  entries.push_back(entry);
  cursor = entries.size() - 1;
}

bool FeedHistory::CopyCurrentOut(FeedHistoryEntry& out) {
  if (entries.empty()) {
    cursor = 0;
    return false;
  }
  out = entries[cursor];
  navigating = true;
  return true;
}

bool FeedHistory::Back(FeedHistoryEntry& out) {
  DCHECK_ON_APPLICATION_THREAD();
  if (IsAtFirst())
    return false;
  // A drop already moves the cursor back, so stepping as well would skip an entry.
  if (!DropCurrentIfMarked(false))
    --cursor;
  return CopyCurrentOut(out);
}

bool FeedHistory::Forward(FeedHistoryEntry& out) {
  DCHECK_ON_APPLICATION_THREAD();
  if (IsAtLast())
    return false;
  if (!DropCurrentIfMarked(true))
    ++cursor;
  return CopyCurrentOut(out);
}

bool FeedHistory::Current(FeedHistoryEntry& out) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!HasCurrent())
    return false;
  return CopyCurrentOut(out);
}

void FeedHistory::UpdateCurrent(const std::u16string& address, const std::u16string& guid) {
  DCHECK_ON_APPLICATION_THREAD();
  if (navigating || !HasCurrent())
    return;
  entries[cursor].address = address;
  entries[cursor].selected_guid = guid;
}

void FeedHistory::SetCurrentLayout(const Layout& layout) {
  DCHECK_ON_APPLICATION_THREAD();
  if (navigating || !HasCurrent())
    return;
  entries[cursor].layout = layout;
  entries[cursor].layout.ClearAction();
}

bool FeedHistory::DropCurrentIfMarked(bool forward) {
  if (!dropCurrent)
    return false;
  dropCurrent = false;
  if (entries.empty())
    return false;
  // d is the cursor's index after the erase. With A, B, C and the cursor on B, going back gives 0
  // (A); going forward keeps 1, where C has moved.
  size_t d = cursor;
  if (d != 0 && (!forward || cursor + 1 == entries.size()))
    --d;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(cursor));
  cursor = entries.empty() ? 0 : d;
  return true;
}

void FeedHistory::Clear() {
  entries.clear();
  cursor = 0;
  navigating = false;
  dropCurrent = false;
}

}  // namespace lumetra
