#include "src/core/app/shared_service_mgr.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "src/core/app/app_data.h"
#include "src/core/app/client_version.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/flash_version.h"
#include "src/core/app/installed_version.h"
#include "src/core/app/locale.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/performance_counter.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/preferences.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/system_time.h"
#include "src/core/app/thread_queue.h"
#include "src/core/feeds/search_providers.h"
#include "src/core/layout/default_font_family.h"
#include "src/core/render/bitmap_loader.h"
#include "src/core/render/effect_definition.h"
#include "src/core/render/render_startup.h"
#include "src/core/service/orphaned_log_updater.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/pyrrax_config_updater.h"
#include "src/core/service/pyrrax_uninstall_updater.h"
#include "src/core/service/pyrrax_welcome_updater.h"
#include "src/core/service/shared_stats_log_updater.h"
#include "src/core/service/system_info.h"
#include "src/core/service/uninstall_reports.h"
#include "src/core/ui/uiparts/ui_parts.h"
#include "src/ie/launcher_manager.h"
#include "src/win/obsolete_media_files.h"
#include "src/win/start_platform.h"

namespace lumetra {

namespace {

std::mutex& InstanceMutex() {
  static std::mutex m;
  return m;
}
std::atomic<SharedServiceMgr*> g_instance{nullptr};

// The start-up state beside the instance; read and written under the
// start-up mutex.
struct StartupState {
  std::mutex mutex;
  std::condition_variable done;
  bool started = false;
  bool initialised = false;
};
StartupState& Startup() {
  static StartupState* state = new StartupState;
  return *state;
}

// A tab thread never waits for ever: past this it goes on with the answer
// it has (false), as a caller that arrived during start-up would.
constexpr std::chrono::seconds kStartupWaitLimit{120};

}  // namespace

SharedServiceMgr& SharedServiceMgr::Instance() {
  if (SharedServiceMgr* existing = g_instance.load(std::memory_order_acquire))
    return *existing;
  // Built outside the lock; a thread that loses the race drops its spare.
  auto made = std::make_unique<SharedServiceMgr>();
  std::lock_guard<std::mutex> lock(InstanceMutex());
  if (!g_instance.load(std::memory_order_relaxed))
    g_instance.store(made.release(), std::memory_order_release);
  return *g_instance.load(std::memory_order_relaxed);
}

bool SharedServiceMgr::EnsureInitialized() {
  StartupState& state = Startup();
  std::unique_lock<std::mutex> lock(state.mutex);
  if (!state.started) {
    state.started = true;
    ThreadQueue* queue = ApplicationQueue();
    if (queue->IsOwningThread()) {
      lock.unlock();
      Init();
      lock.lock();
    } else {
      queue->Post([this] { Init(); });
      state.done.wait_for(lock, kStartupWaitLimit, [&state] { return state.initialised; });
    }
  }
  return ok;
}

void SharedServiceMgr::Init() {
  bool result = false;
  try {
    result = RunStartupSteps();
  } catch (...) {
    // A step that throws ends start-up with false; the waiters still wake.
    result = false;
  }
  StartupState& state = Startup();
  std::lock_guard<std::mutex> lock(state.mutex);
  ok = result;
  state.initialised = true;
  state.done.notify_all();
}

bool SharedServiceMgr::RunStartupSteps() {
  // The locale is fixed before anything else reads it.
  GetLocale();
  orvella_layout::DefaultFontFamily = GetDefaultFontFamily();
  FillSystemArchInfo(SystemInfo::Instance());
  // A missing string table leaves lookups empty; start-up goes on.
  LocalizationManager::Instance()->Init();
  UIParts::Instance().Load();
  BitmapLoader::Start();
  EffectDefinition::RegisterBuiltins();
  Storage::Instance().Open();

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
    welcome.Run();
    PyrraxUninstallUpdater::Instance();
    WriteUninstallReports();
    // The new version fetches a fresh configuration.
    DeleteFileAt(PyrraxConfigUpdater::Instance().cachedConfigPath);
    RemoveObsoleteMediaFiles();
    MigrateSettingsOnUpgrade(check);
  }

  PyrraxConfigUpdater::Instance().Run();
  SharedStatsLogUpdater::Instance();
  OrphanedLogUpdater::Instance();
  SearchProviders::Instance();
  LauncherManager::Instance().UpdateShortcuts();

  srand(static_cast<unsigned>(static_cast<int64_t>(GetSystemTimeSeconds()) & 0xFFFFFFFF));
  return result;
}

void SharedServiceMgr::Shutdown() {
  PyrraxConfigUpdater::Instance().StopTimer();
  SharedStatsLogUpdater::Instance().StopTimer();
  OrphanedLogUpdater::Instance().StopTimer();
  FreeDitherNoise();
  ReleaseCachedDirect3D();
}

bool SharedServiceMgr::CreatePropertyGroups(bool versionChanged) {
  localConfig = std::make_unique<StoredPropertyGroup>(u"LocalConfig");
  bool result = false;
  if (localConfig) {
    result = SetDefaultPreferences();
    if (result) {
      systemProperties = std::make_unique<InMemoryPropertyGroup>();
      if (systemProperties)
        result = SetSystemProperties(versionChanged);
    }
  }
  // The front end follows the new group, so listeners keep hearing changes.
  Preferences::Instance();
  return result && localConfig && systemProperties;
}

bool SharedServiceMgr::SetDefaultPreferences() {
  StoredPropertyGroup& group = *localConfig;
  group.SetDefault(kPrefSlideshowSpeed, u"2.618");
  group.SetDefault(kPrefWallTilt, u"45.0");
  group.SetDefault(kPrefWallViscosity, u"1.0");
  group.SetDefault(kPrefWallRows, u"0");
  group.SetDefault(kPrefWallZoom, u"1");
  group.SetDefault(kPrefGfxEffects, u"auto");
  group.SetDefault(kPrefGfxBackground, u"");
  group.SetDefault(kPrefGfxDitheredGradients, u"1");
  group.SetDefault(kPrefGfxMaxThumbnailSize, u"auto");
  group.SetDefault(kPrefGfxMultisampling, u"auto");
  group.SetDefault(kPrefDebugPerformanceOverlay, u"0");
  group.SetDefault(kPrefControlsInvertScroll, u"0");
  group.SetDefault(kPrefLauncherCreateDesktopShortcut, u"no");
  group.SetDefault(kPrefLauncherCreateStartMenuShortcut, u"no");
  // Follows the user's desktop folder at each start; it is a default, not a
  // stored value.
  group.SetDefault(kPrefFolderDownload, AppData::Instance().GetDesktopFolder());
  group.SetDefault(kPrefLaunchingNewTab, u"yes");
  group.SetDefault(kPrefLaunchingStartFullscreen, u"no");
  group.SetDefault(kPrefLinkoutNewTab, u"no");
  group.SetDefault(kPrefDebugFpsLimit, u"1");
  group.SetDefault(kPrefEnvSite, u"");
  return true;
}

bool SharedServiceMgr::SetSystemProperties(bool versionChanged) {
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
  if (GetFlashVersion(flash_version))
    group.Set(kSysFlashVersion, Utf8ToWideString(flash_version), mode);
  if (IsFlashInstalled())
    group.Set(kSysFlashEnabled, u"true", mode);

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
