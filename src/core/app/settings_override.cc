#include "src/core/app/settings_override.h"

#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

const std::u16string* Find(const SettingsOverrideMap& table, const std::u16string& group,
                           const std::u16string& key) {
  auto g = table.find(group);
  if (g == table.end())
    return nullptr;
  auto k = g->second.find(key);
  return k == g->second.end() ? nullptr : &k->second;
}

}  // namespace

SettingsOverrideMap& GetSettingsOverrideMap() {
  static SettingsOverrideMap* table = new SettingsOverrideMap;
  return *table;
}

std::u16string GetSettingValue(const std::u16string& group, const std::u16string& key,
                               const SettingsOverrideMap& table, const std::u16string& fallback) {
  const std::u16string* value = Find(table, group, key);
  return value ? *value : fallback;
}

bool GetSettingBool(const std::u16string& group, const std::u16string& key,
                    const SettingsOverrideMap& table, bool fallback) {
  const std::u16string* value = Find(table, group, key);
  if (!value || value->empty())
    return fallback;
  return EqualsNoCase(*value, u"true");
}

}  // namespace lumetra
