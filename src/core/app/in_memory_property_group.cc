/*
 * Stores pairs in a list searched from the front and reports each effective change through
 * propertyChanged. Both mutators finish updating the list before they notify, so a slot that reads
 * the group back sees the new state. Each method, reads included, must run on the application
 * thread.
 */
#include "src/core/app/in_memory_property_group.h"

#include <algorithm>

#include "src/core/app/application_thread.h"

namespace lumetra {

namespace {

PropertyList::iterator FindKey(PropertyList& list, const std::u16string& key) {
  return std::find_if(list.begin(), list.end(), [&key](const auto& p) { return p.first == key; });
}

}  // namespace

bool InMemoryPropertyGroup::GetProperties(PropertyList& out) {
  DCHECK_ON_APPLICATION_THREAD();
  out = properties;
  return true;
}

// Leaves |value| untouched when the key is absent.
bool InMemoryPropertyGroup::Get(const std::u16string& key, std::u16string& value) {
  DCHECK_ON_APPLICATION_THREAD();
  auto it = FindKey(properties, key);
  if (it == properties.end())
    return false;
  value = it->second;
  return true;
}

void InMemoryPropertyGroup::Set(const std::u16string& key, const std::u16string& value,
                                ChangeMode mode) {
  DCHECK_ON_APPLICATION_THREAD();
  auto it = FindKey(properties, key);
  if (it != properties.end()) {
    if (it->second == value)
      return;
    it->second = value;
  } else {
    properties.emplace_back(key, value);
  }
  // A copy: a slot may change the group while it is being told.
  const std::u16string announced = value;
  propertyChanged(this, key, &announced, mode);
}

void InMemoryPropertyGroup::Remove(const std::u16string& key, ChangeMode mode) {
  DCHECK_ON_APPLICATION_THREAD();
  auto it = FindKey(properties, key);
  if (it == properties.end())
    return;
  // |key| may be the stored key itself, which the erase frees.
  const std::u16string removed = key;
  properties.erase(it);
  // The null value pointer tells slots that the key is gone; Set passes a pointer even when the
  // new value is empty.
  propertyChanged(this, removed, nullptr, mode);
}

}  // namespace lumetra
