#include "src/ie/launcher_manager.h"

#include "src/core/app/preference_keys.h"
#include "src/core/app/startup_trace.h"

namespace lumetra {

LauncherManager& LauncherManager::Instance() {
  static LauncherManager* manager = new LauncherManager;
  return *manager;
}

LauncherManager::LauncherManager() {
  NoteStartupCall("LauncherManager::Instance");
  Preferences::Instance().AddListener(this);
}

void LauncherManager::UpdateShortcuts() {
  NoteStartupCall("LauncherManager::UpdateShortcuts");
}

void LauncherManager::preferenceChanged(const std::u16string& key) {
  if (key == kPrefLauncherCreateDesktopShortcut || key == kPrefLauncherCreateStartMenuShortcut)
    UpdateShortcuts();
}

}  // namespace lumetra
