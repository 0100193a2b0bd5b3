#include "src/core/app/shared_service_mgr.h"

#include <atomic>
#include <mutex>

#include "src/core/app/app_data.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/preferences.h"

namespace lumetra {

namespace {

std::mutex& InstanceMutex() {
  static std::mutex m;
  return m;
}
std::atomic<SharedServiceMgr*> g_instance{nullptr};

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

bool SharedServiceMgr::CreatePropertyGroups() {
  localConfig = std::make_unique<StoredPropertyGroup>(u"LocalConfig");
  bool result = false;
  if (localConfig)
    result = SetDefaultPreferences();
  if (result)
    systemProperties = std::make_unique<InMemoryPropertyGroup>();
  // The front end follows the new group, so listeners keep hearing changes.
  Preferences::Instance();
  if (!systemProperties)
    return false;
  return result;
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

}  // namespace lumetra
