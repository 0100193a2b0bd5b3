/*
 * Compares the version recorded by an earlier run with this build's and drops one setting after
 * certain upgrades. CheckInstalledVersion takes a snapshot that MigrateSettingsOnUpgrade relies
 * on, so it must run before SetStoredVersion overwrites the record; afterwards the old version can
 * no longer be recognised.
 */
#include "src/core/app/installed_version.h"

#include "src/core/app/application_thread.h"
#include "src/core/app/browser_storage.h"
#include "src/core/app/client_version.h"
#include "src/core/app/instance_id.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"

namespace lumetra {

std::u16string GetStoredVersion() {
  DCHECK_ON_APPLICATION_THREAD();
  std::u16string version;
  if (GetBrowserStorageVersion(GetBrowserStorage(), version) && !version.empty())
    return version;
  if (Storage::Instance().Get(Storage::kPrefs, u"Misc", u"Version", version))
    return version;
  return {};
}

void SetStoredVersion(const std::u16string& version) {
  DCHECK_ON_APPLICATION_THREAD();
  Storage::Instance().Set(Storage::kPrefs, u"Misc", u"Version", version);
  SetBrowserStorageVersion(GetBrowserStorage(), version);
}

void CheckInstalledVersion(InstalledVersionCheck& check) {
  NoteStartupCall("CheckInstalledVersion");
  DCHECK_ON_APPLICATION_THREAD();
  check.currentVersion = Utf8ToWideString(kClientVersion);
  check.storedVersion = GetStoredVersion();
  if (check.storedVersion.empty())
    check.status = 1;
  else if (CompareNoCase(check.storedVersion.c_str(), check.currentVersion.c_str()) == 0)
    check.status = 0;
  else
    check.status = 2;
}

void MigrateSettingsOnUpgrade(const InstalledVersionCheck& check) {
  NoteStartupCall("MigrateSettingsOnUpgrade");
  DCHECK_ON_APPLICATION_THREAD();
  Storage& storage = Storage::Instance();
  std::u16string effects;
  if (!storage.Get(Storage::kPrefs, u"LocalConfig", u"EffectsMode", effects))
    return;
  std::u16string partner;
  // The result is ignored on purpose: with no stored id |partner| stays empty, which differs from
  // the special id and so does not protect the setting.
  storage.Get(Storage::kPrefs, u"DownloadPartner", u"dlpId", partner);
  if (StartsWith(check.storedVersion, u"1.8.0") && partner != kSpecialDownloadPartnerId)
    storage.Remove(Storage::kPrefs, u"LocalConfig", u"EffectsMode");
}

}  // namespace lumetra
