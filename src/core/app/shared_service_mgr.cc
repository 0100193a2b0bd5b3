#include "src/core/app/shared_service_mgr.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "src/core/app/app_data.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/preferences.h"
#include "src/core/app/thread_queue.h"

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

}  // namespace lumetra
