/*
 * Brings the process up in a fixed order: locale and fonts, storage, the installed-version check,
 * the property groups, the platform, then the updaters and heartbeats. The version check steers
 * the rest: its status decides whether the upgrade branch runs and is handed on to the property
 * groups. Shutdown stops the three timers started along the way and gives up two cached render
 * resources. SetSystemProperties gathers build constants, the locale, the Flash state and a stored
 * preference into one in-memory group, reading the locale and storage that the earlier steps
 * prepared.
 */
#include "src/core/app/shared_service_mgr.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "src/core/app/client_version.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/flash_version.h"
#include "src/core/app/installed_version.h"
#include "src/core/app/locale.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/performance_counter.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/system_time.h"
#include "src/core/feeds/search_providers.h"
#include "src/core/render/bitmap_loader.h"
#include "src/core/render/effect_definition.h"
#include "src/core/render/noise_bytes.h"
#include "src/core/render/render_startup.h"
#include "src/core/render/system_fonts.h"
#include "src/core/service/orphaned_log_updater.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/pyrrax_config_updater.h"
#include "src/core/service/pyrrax_uninstall_updater.h"
#include "src/core/service/pyrrax_welcome_updater.h"
#include "src/core/service/shared_stats_log_updater.h"
#include "src/core/service/system_info.h"
#include "src/core/service/uninstall_reports.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/ui_controller.h"
#include "src/ie/launcher_manager.h"
#include "src/ie/plugin.h"
#include "src/win/direct3d_probe.h"
#include "src/win/obsolete_media_files.h"
#include "src/win/start_platform.h"

// The process start-up steps, their teardown and the sys.* values of
// SharedServiceMgr. They reach every subsystem, so they live in the host,
// the one layer that sees them all; the core keeps the once-per-process
// machinery and the property groups.

namespace lumetra {

bool SharedServiceMgr::RunStartupSteps() {
  // The locale is fixed before anything else reads it.
  GetLocale();
  SetLayoutDefaultFontFamily(GetDefaultFontFamily());
  FillSystemArchInfo(SystemInfo::Instance());
  // A missing string table leaves lookups empty; start-up goes on.
  LocalizationManager::Instance()->Init();
  UIParts::Instance().Load();
  BitmapLoader::Start();
  EffectDefinition::RegisterBuiltins();
  Storage::Instance().Open();

  // Storage is already open here and the property groups do not exist yet, so they can be created
  // with the outcome of the check. A status of 0 means no version change; any other value selects
  // the upgrade branch below and reaches the welcome updater unchanged.
  InstalledVersionCheck check;
  CheckInstalledVersion(check);
  const bool versionChanged = check.status != 0;
  const bool result = CreatePropertyGroups(versionChanged);

  StartPlatform();
  InitFontLibrary();
  RegisterFallbackFonts();
  StartPerformanceCounter();

  if (versionChanged) {
    PyrraxWelcomeUpdater& welcome = PyrraxWelcomeUpdater::Instance();
    welcome.installStatus = check.status;
    // A new foreground tab, at once or after the first page completes.
    welcome.openWelcomePage = [](const std::u16string& url) {
      // The plugin is looked up when the callback runs, not when it is set, because the page may
      // open later. With no current plugin the request is dropped.
      if (Plugin* plugin = Plugin::Current())
        plugin->OpenWelcomePage(url);
    };
    // The install status and the callback are filled in before this call, so the updater has both
    // when it runs.
    welcome.RunOnce();
    PyrraxUninstallUpdater::Instance();
    WriteUninstallReports();
    // The new version fetches a fresh configuration.
    DeleteFileAt(PyrraxConfigUpdater::Instance().cachedConfigPath);
    RemoveObsoleteMediaFiles();
    MigrateSettingsOnUpgrade(check);
  }

  // Runs on every start, changed version or not. It has to follow the branch above, which deletes
  // the cached configuration file; the other way round, the updater could still meet the old
  // version's file.
  PyrraxConfigUpdater::Instance().RunOnce();
  SharedStatsLogUpdater::Instance().StartHeartbeat();
  // The counter is handed over before the heartbeat starts, so no beat can run without it.
  OrphanedLogUpdater::SetOpenSessionCount(&UIController::OpenWindowCount);
  OrphanedLogUpdater::Instance().StartHeartbeat();
  SearchProviders::Instance();
  LauncherManager::Instance().UpdateShortcuts();

  // The time goes through a 64-bit integer because converting a floating-point value straight to
  // unsigned is undefined once it is out of range. The mask keeps the low 32 bits: 4294967298.7
  // becomes 4294967298, then 2.
  srand(static_cast<unsigned>(static_cast<int64_t>(GetSystemTimeSeconds()) & 0xFFFFFFFF));
  // Only the creation of the property groups decides the result; nothing after it can turn success
  // into failure.
  return result;
}

// The timers are stopped before the shared render resources are released.
void SharedServiceMgr::Shutdown() {
  PyrraxConfigUpdater::Instance().StopTimer();
  SharedStatsLogUpdater::Instance().StopTimer();
  OrphanedLogUpdater::Instance().StopTimer();
  FreeNoiseBytes();
  ReleaseCachedDirect3D();
}

bool SharedServiceMgr::SetSystemProperties(bool versionChanged) {
  NoteStartupCall("SetSystemProperties");
  InMemoryPropertyGroup& group = *systemProperties;
  const PropertyGroup::ChangeMode mode = PropertyGroup::kChangeCopied;
  group.Set(kSysClientVersion, IntToWString(kClientVersionNumber), mode);
  group.Set(kSysClientRevision, IntToWString(kClientRevision), mode);
  group.Set(kSysClientBrowser, u"ie", mode);
  group.Set(kSysBuildLocale, u"en-US", mode);
  group.Set(kSysLocale, GetLocale(), mode);
  group.Set(kSysClientOs, u"win", mode);
  group.Set(kSysClientOsVersion, Utf8ToWideString(GetOsDisplayName()), mode);
  group.Set(kSysSolidColorBackground, u"true", mode);
  group.Set(kSysConfigCookie, PyrraxConfig::Instance().GetCookie(), mode);
  std::string flash_version;
  // The version and the enabled flag come from separate checks, so either can be set without the
  // other. When a check fails its key is not written at all, and a reader sees a missing value,
  // not "false".
  if (GetFlashVersion(flash_version))
    group.Set(kSysFlashVersion, Utf8ToWideString(flash_version), mode);
  if (IsFlashInstalled())
    group.Set(kSysFlashEnabled, u"true", mode);

  // Picks one of three profiles. No stored preference gives "new". A stored "true" together with a
  // changed version gives "upgrade". Everything else stays "repeat", for example "true" on an
  // unchanged version, or "false" after an update.
  std::u16string welcome;
  const char16_t* profile = u"repeat";
  if (!Storage::Instance().Get(Storage::kPrefs, u"Misc", u"ShowWelcomeOnUpdate", welcome))
    profile = u"new";
  else if (welcome == u"true" && versionChanged)
    profile = u"upgrade";
  group.Set(kSysUsageProfile, profile, mode);
  return true;
}

}  // namespace lumetra
