#pragma once

// The process-wide settings-override table: group -> key -> value. Nothing
// in the program writes it, so every lookup yields the caller's default
// unless a test or a later configuration source puts entries in.
//
// Threading: read on any thread (feed parse threads read it too); written
// only while nothing reads it, as tests do before and after their work. A
// source that writes it while the program runs needs a lock first.

#include <map>
#include <string>

namespace lumetra {

using SettingsOverrideMap = std::map<std::u16string, std::map<std::u16string, std::u16string>>;

// Created empty on first use, never freed.
SettingsOverrideMap& GetSettingsOverrideMap();
std::u16string GetSettingValue(const std::u16string& group, const std::u16string& key,
                               const SettingsOverrideMap& table, const std::u16string& fallback);
// A non-empty value is true exactly when it is "true" in any letter case.
bool GetSettingBool(const std::u16string& group, const std::u16string& key,
                    const SettingsOverrideMap& table, bool fallback);

}  // namespace lumetra
