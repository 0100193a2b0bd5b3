/*
 * Finds per-user settings and folders from environment variables and user-dirs.dirs, and hands
 * folders and URLs to xdg-open. The lookups read the environment anew at each call and keep
 * nothing. The two open functions build an argument vector and give it to the replacement opener
 * if one is set, else to Spawn. That opener is the only shared state and is guarded by its own
 * mutex.
 */
#include "platform/win32/shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace ovp {
namespace {

std::mutex& OpenerMutex() {
  static auto* m = new std::mutex();
  return *m;
}
// Empty means that the real program is started. Access it only under OpenerMutex().
std::function<bool(const std::vector<std::string>&)>& Opener() {
  static auto* f = new std::function<bool(const std::vector<std::string>&)>();
  return *f;
}

// Looks the program up in PATH and blocks until it ends; only a normal exit with status 0 counts
// as success. The argv pointers refer into |args|, which must stay unchanged during the call.
bool Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  // xdg-open hands the folder on and ends; reap it so no zombie stays.
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::u16string UserDefaultLocaleRfc1766() {
  std::string name;
  // The first variable that is set and not empty decides, even if its value proves unusable below.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    if (value && *value) {
      name = value;
      break;
    }
  }
  // Drops the encoding and modifier: "de_DE.UTF-8" becomes "de_DE", which the loop turns into
  // "de-de". A name without either stays whole.
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX")
    return u"en-us";
  std::u16string out;
  for (char c : name) {
    if (c == '_')
      c = '-';
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
      return u"";
    out.push_back(static_cast<char16_t>(c));
  }
  return out;
}

std::vector<std::filesystem::path> FontFolders() {
  std::vector<std::filesystem::path> folders;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data_home && *data_home)
    folders.emplace_back(std::filesystem::path(data_home) / "fonts");
  else if (home && *home)
    folders.emplace_back(std::filesystem::path(home) / ".local/share/fonts");
  folders.emplace_back("/usr/local/share/fonts");
  folders.emplace_back("/usr/share/fonts");
  return folders;
}

namespace {

std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::filesystem::path(home) : std::filesystem::path();
}

// A relative value counts as unset. An empty result means that no home is known either, and
// callers must test for it before appending a name.
std::filesystem::path BaseFolder(const char* variable, const char* under_home) {
  const char* set = std::getenv(variable);
  if (set && *set && set[0] == '/')
    return set;
  const std::filesystem::path home = HomeFolder();
  return home.empty() ? home : home / under_home;
}

// One line of user-dirs.dirs: NAME="$HOME/Folder" or NAME="/absolute".
std::filesystem::path UserDirFromLine(const std::string& line, const std::string& name) {
  const std::string prefix = name + "=\"";
  // The length test makes sure the closing quote is not the opening one, as in a line that ends
  // right after NAME=". Without it the length computed below would wrap around.
  if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 ||
      line.back() != '"')
    return {};
  std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
  // With HOME=/home/u, "$HOME/Desk" becomes "/home/u/Desk". Only a leading $HOME is expanded;
  // other values must be absolute.
  if (value.compare(0, 5, "$HOME") == 0) {
    const std::filesystem::path home = HomeFolder();
    if (home.empty())
      return {};
    value = home.string() + value.substr(5);
  }
  if (value.empty() || value[0] != '/')
    return {};
  return value;
}

}  // namespace

std::filesystem::path DesktopFolder() {
  const std::filesystem::path config = BaseFolder("XDG_CONFIG_HOME", ".config");
  if (!config.empty()) {
    std::ifstream dirs(config / "user-dirs.dirs");
    std::string line;
    // The first usable line wins. If the file cannot be opened, getline fails at once and the
    // default below applies.
    while (std::getline(dirs, line)) {
      const std::filesystem::path found = UserDirFromLine(line, "XDG_DESKTOP_DIR");
      if (!found.empty())
        return found;
    }
  }
  const std::filesystem::path home = HomeFolder();
  return home.empty() ? home : home / "Desktop";
}

std::filesystem::path ProgramsMenuFolder() {
  const std::filesystem::path data = BaseFolder("XDG_DATA_HOME", ".local/share");
  return data.empty() ? data : data / "applications";
}

bool OpenFolderInFileManager(const std::filesystem::path& folder) {
  std::error_code ec;
  // The error_code overload turns a failed lookup into false instead of an exception.
  if (!std::filesystem::is_directory(folder, ec))
    return false;
  std::vector<std::string> args = {"xdg-open", folder.string()};
  std::function<bool(const std::vector<std::string>&)> opener;
  {
    // The opener is copied under the lock and called after it is released, so it may itself
    // replace the opener without a deadlock, and a slow one holds up nobody.
    std::lock_guard<std::mutex> lock(OpenerMutex());
    opener = Opener();
  }
  return opener ? opener(args) : Spawn(args);
}

bool OpenUrlWithDesktop(const std::string& url) {
  // "--" would be taken as a file name by xdg-open; a URL that looks like an
  // option is refused instead.
  if (url.empty() || url[0] == '-')
    return false;
  std::vector<std::string> args = {"xdg-open", url};
  std::function<bool(const std::vector<std::string>&)> opener;
  {
    std::lock_guard<std::mutex> lock(OpenerMutex());
    opener = Opener();
  }
  return opener ? opener(args) : Spawn(args);
}

void SetFileManagerOpenerForTesting(std::function<bool(const std::vector<std::string>&)> opener) {
  std::lock_guard<std::mutex> lock(OpenerMutex());
  Opener() = std::move(opener);
}

}  // namespace ovp
