#pragma once

// The installed-version check of start-up, the version of the last confirmed
// run, and the settings migration that runs after a version change.
//
// Threading: the application thread only.

#include <cstdint>
#include <string>

namespace lumetra {

struct InstalledVersionCheck {
  std::u16string storedVersion;   // empty when none
  std::u16string currentVersion;  // this build's
  int32_t status = 0;             // 0 same, 1 none stored (first run), 2 another
};

// The download-partner id of the edition that keeps its effects setting
// across the upgrade from 1.8.0.
inline constexpr char16_t kSpecialDownloadPartnerId[] = u"100000000042";

void CheckInstalledVersion(InstalledVersionCheck& check);
// The browser-storage "Version" when present and not empty, else
// "Prefs"/"Misc"/"Version" of the settings store, else empty.
std::u16string GetStoredVersion();
// Writes the settings-store row, then the browser-storage value. Called once
// the service has confirmed the install report.
void SetStoredVersion(const std::u16string& version);
void MigrateSettingsOnUpgrade(const InstalledVersionCheck& check);

}  // namespace lumetra
