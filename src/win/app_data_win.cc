/*
 * Works out the user's home, pictures, desktop and local data folders from the environment, the
 * password database and user-dirs.dirs. The paths are looked up anew on each call; only the
 * AppData object itself is kept, made on first use under a lock that its reset also takes. The
 * helpers build narrow paths, the AppDataWin methods widen them last, and an empty string means
 * that no folder was found.
 */
#include "src/win/app_data_win.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "src/core/app/string_utils.h"
#include "src/core/service/system_info.h"

namespace lumetra {

namespace {

// Unset, empty and relative values all come back as an empty string, so callers need only one
// test.
std::string AbsoluteEnv(const char* name) {
  const char* value = getenv(name);
  if (!value || value[0] != '/')
    return {};
  return value;
}

std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty())
    return home;
  // Asked only when HOME gives no absolute path.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
    return entry->pw_dir;
  return {};
}

// A path of slashes alone becomes empty, so GetLocalDataFolder treats "/" like an unset variable.
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == '/')
    s.pop_back();
  return s;
}

// The folder named by |variable| (XDG_DESKTOP_DIR ...) in user-dirs.dirs:
// a line VARIABLE="$HOME/Desktop" or an absolute path. |fallback| (under
// the home folder) when the file names none.
std::string UserFolder(const char* variable, const char* fallback) {
  std::string home = HomeFolder();
  std::string config = AbsoluteEnv("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty())
    config = home + "/.config";
  if (!config.empty()) {
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = std::string(variable) + "=\"";
    while (std::getline(file, line)) {
      // The length test keeps a line that ends right at the opening quote from passing that quote
      // off as the closing one, which would make the count below wrap round.
      if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 ||
          line.back() != '"')
        continue;
      std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
      // With home /home/u, "$HOME/Desktop" becomes /home/u/Desktop; "$HOMEX/a" is not expanded and
      // then fails the test for a leading slash.
      if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
        if (home.empty())
          continue;
        value = home + value.substr(5);
      }
      if (!value.empty() && value[0] == '/')
        return Trimmed(value);
    }
  }
  if (home.empty())
    return {};
  return home + "/" + fallback;
}

std::u16string Wide(const std::string& path) {
  return Utf8ToWideString(path);
}

// Never destroyed: threads still at work when the process exits may ask
// for paths after static destructors ran.
std::unique_ptr<AppData>& KeptAppData() {
  static auto* app_data = new std::unique_ptr<AppData>;
  return *app_data;
}
std::mutex& AppDataLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

}  // namespace

AppData& AppData::Instance() {
  std::lock_guard<std::mutex> hold(AppDataLock());
  std::unique_ptr<AppData>& app_data = KeptAppData();
  if (!app_data)
    app_data = std::make_unique<AppDataWin>();
  return *app_data;
}

// Destroys the object, so references from earlier Instance() calls must no longer be used; the
// next call makes a new one.
void AppData::ResetForTesting() {
  std::lock_guard<std::mutex> hold(AppDataLock());
  KeptAppData().reset();
}

std::u16string AppDataWin::GetHomeFolder() {
  return Wide(HomeFolder());
}

std::u16string AppDataWin::GetPicturesFolder() {
  return Wide(UserFolder("XDG_PICTURES_DIR", "Pictures"));
}

std::u16string AppDataWin::GetDesktopFolder() {
  return Wide(UserFolder("XDG_DESKTOP_DIR", "Desktop"));
}

std::u16string AppDataWin::GetLocalDataFolder() {
  std::string data = Trimmed(AbsoluteEnv("XDG_DATA_HOME"));
  if (data.empty()) {
    std::string home = Trimmed(HomeFolder());
    if (home.empty())
      return {};
    data = home + "/.local/share";
  }
  // The suffix joins the folder's own name (share becomes shareLow), which is why trailing slashes
  // were trimmed first.
  if (IsProtectedModeProcess())
    data += "Low";
  return Wide(data);
}

}  // namespace lumetra
