#include "src/core/app/settings_override.h"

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

bool IsTrueText(const std::u16string& value) {
  static const char16_t kTrue[] = u"true";
  if (value.size() != 4)
    return false;
  for (size_t i = 0; i < 4; ++i) {
    char16_t c = value[i];
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kTrue[i])
      return false;
  }
  return true;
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
  return IsTrueText(*value);
}

}  // namespace lumetra
