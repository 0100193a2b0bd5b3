/*
 * Keeps one process-wide table behind a mutex, as a shared pointer to a const map. Each change
 * goes through one helper that copies the table, edits the copy and swaps the pointer, so a
 * snapshot a reader already holds stays as it was. Lookups given no table take the current
 * snapshot and pass it to the overloads that search a given one.
 */
#include "src/core/app/settings_override.h"

#include <mutex>
#include <utility>

#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

// The result points into |table|, so it is good only while the caller keeps that table alive.
const std::u16string* Find(const SettingsOverrideMap& table, const std::u16string& group,
                           const std::u16string& key) {
  auto g = table.find(group);
  if (g == table.end())
    return nullptr;
  auto k = g->second.find(key);
  return k == g->second.end() ? nullptr : &k->second;
}

// Made on first use and never freed: threads that outlive main read it.
struct Published {
  std::mutex lock;
  std::shared_ptr<const SettingsOverrideMap> table = std::make_shared<SettingsOverrideMap>();
};

Published& Current() {
  static auto* current = new Published;
  return *current;
}

// Publishes |change| applied to a copy of the current table.
template <typename Change>
void Update(Change&& change) {
  Published& current = Current();
  // Held over copy, edit and swap; otherwise two writers could start from the same table and the
  // later swap would lose the earlier change.
  std::lock_guard<std::mutex> hold(current.lock);
  auto next = std::make_shared<SettingsOverrideMap>(*current.table);
  change(*next);
  current.table = std::move(next);
}

}  // namespace

std::shared_ptr<const SettingsOverrideMap> GetSettingsOverrides() {
  Published& current = Current();
  std::lock_guard<std::mutex> hold(current.lock);
  return current.table;
}

void SetSettingOverride(const std::u16string& group,
                        const std::u16string& key,
                        const std::u16string& value) {
  Update([&](SettingsOverrideMap& table) { table[group][key] = value; });
}

void SetSettingOverrides(SettingsOverrideMap table) {
  Update([&](SettingsOverrideMap& current) { current = std::move(table); });
}

void RemoveSettingOverrides(const std::u16string& group) {
  Update([&](SettingsOverrideMap& table) { table.erase(group); });
}

void ClearSettingOverrides() {
  Update([](SettingsOverrideMap& table) { table.clear(); });
}

std::u16string GetSettingValue(const std::u16string& group,
                               const std::u16string& key,
                               const std::u16string& fallback) {
  // The temporary snapshot lives until this full expression ends, by which time the value has been
  // copied into the result.
  return GetSettingValue(group, key, *GetSettingsOverrides(), fallback);
}

bool GetSettingBool(const std::u16string& group, const std::u16string& key, bool fallback) {
  return GetSettingBool(group, key, *GetSettingsOverrides(), fallback);
}

std::u16string GetSettingValue(const std::u16string& group, const std::u16string& key,
                               const SettingsOverrideMap& table, const std::u16string& fallback) {
  const std::u16string* value = Find(table, group, key);
  return value ? *value : fallback;
}

bool GetSettingBool(const std::u16string& group, const std::u16string& key,
                    const SettingsOverrideMap& table, bool fallback) {
  const std::u16string* value = Find(table, group, key);
  // An empty value counts as unset here, while GetSettingValue returns it as it is. "TRUE" gives
  // true; "1" gives false even when |fallback| is true.
  if (!value || value->empty())
    return fallback;
  return EqualsNoCase(*value, u"true");
}

}  // namespace lumetra
