/*
 * Puts a per-process memory in front of one group of rows in the settings store. A read tries the
 * cache, then the known-missing keys, then the store, then the defaults, and records the outcome
 * so the next read of that key ends earlier. Writes and removals go to the store first, then
 * adjust the cache, and emit propertyChanged last, so a handler that calls Get already sees the
 * new state.
 */
#include "src/core/app/stored_property_group.h"

#include <algorithm>

#include "src/core/app/application_thread.h"
#include "src/core/app/storage.h"

namespace lumetra {

namespace {

PropertyList::iterator FindKey(PropertyList& list, const std::u16string& key) {
  return std::find_if(list.begin(), list.end(), [&key](const auto& p) { return p.first == key; });
}

}  // namespace

StoredPropertyGroup::StoredPropertyGroup(const std::u16string& groupName, Storage* storage)
    : groupName(groupName), storage(storage) {}

Storage& StoredPropertyGroup::store() {
  return storage ? *storage : Storage::Instance();
}

// Register a default before the first Get of its key: once that Get has missed, the key sits in
// knownMissing, which is consulted before defaults.
void StoredPropertyGroup::SetDefault(const std::u16string& key, const std::u16string& value) {
  DCHECK_ON_APPLICATION_THREAD();
  defaults.emplace_back(key, value);
}

bool StoredPropertyGroup::Get(const std::u16string& key, std::u16string& value) {
  DCHECK_ON_APPLICATION_THREAD();
  if (auto it = FindKey(cache, key); it != cache.end()) {
    value = it->second;
    return true;
  }
  if (std::find(knownMissing.begin(), knownMissing.end(), key) != knownMissing.end())
    return false;
  std::u16string stored;
  if (store().Get(Storage::kPrefs, groupName, key, stored)) {
    cache.emplace_back(key, stored);
    value = stored;
    return true;
  }
  if (auto it = FindKey(defaults, key); it != defaults.end()) {
    cache.emplace_back(key, it->second);
    value = it->second;
    return true;
  }
  knownMissing.push_back(key);
  return false;
}

void StoredPropertyGroup::Set(const std::u16string& key, const std::u16string& value,
                              ChangeMode mode) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!store().Set(Storage::kPrefs, groupName, key, value))
    return;
  // Copies: |key| or |value| may be the cached strings this changes.
  const std::u16string changed_key = key;
  const std::u16string changed_value = value;
  if (auto it = FindKey(cache, changed_key); it != cache.end())
    it->second = changed_value;
  else
    cache.emplace_back(changed_key, changed_value);
  // Get finds the cache entry first, so a leftover mark would only matter after a later Remove,
  // when it would answer false without asking the store.
  knownMissing.erase(std::remove(knownMissing.begin(), knownMissing.end(), changed_key),
                     knownMissing.end());
  propertyChanged(this, changed_key, &changed_value, mode);
}

void StoredPropertyGroup::Remove(const std::u16string& key, ChangeMode mode) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!store().Remove(Storage::kPrefs, groupName, key))
    return;
  // Copied because the caller's reference may be to the cached key that the erase destroys.
  const std::u16string removed = key;
  if (auto it = FindKey(cache, removed); it != cache.end())
    cache.erase(it);
  propertyChanged(this, removed, nullptr, mode);
}

}  // namespace lumetra
