#pragma once

// The process-wide settings-override table: group -> key -> value. Nothing
// in the program writes it, so every lookup yields the caller's default
// unless a test or a later configuration source puts entries in.
//
// Threading: any thread may read or change it. A change copies the table
// under a lock and publishes the copy; readers (feed parse threads and the
// network side among them) look values up in the published snapshot, which
// never changes once made.

#include <map>
#include <memory>
#include <string>

namespace lumetra {

using SettingsOverrideMap = std::map<std::u16string, std::map<std::u16string, std::u16string>>;

// The current table, empty until something is set.
std::shared_ptr<const SettingsOverrideMap> GetSettingsOverrides();
void SetSettingOverride(const std::u16string& group,
                        const std::u16string& key,
                        const std::u16string& value);
// Puts |table| in place of the whole table.
void SetSettingOverrides(SettingsOverrideMap table);
// Drops every override of |group|.
void RemoveSettingOverrides(const std::u16string& group);
void ClearSettingOverrides();

// Lookups in the current table.
std::u16string GetSettingValue(const std::u16string& group,
                               const std::u16string& key,
                               const std::u16string& fallback);
// A non-empty value is true exactly when it is "true" in any letter case.
bool GetSettingBool(const std::u16string& group, const std::u16string& key, bool fallback);

// The same lookups in a given table.
std::u16string GetSettingValue(const std::u16string& group,
                               const std::u16string& key,
                               const SettingsOverrideMap& table,
                               const std::u16string& fallback);
bool GetSettingBool(const std::u16string& group, const std::u16string& key,
                    const SettingsOverrideMap& table, bool fallback);

}  // namespace lumetra
