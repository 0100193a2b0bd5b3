/*
 * Creates the launcher's desktop and programs-menu entries and remembers in the settings store
 * that each was attempted. UpdateShortcuts settles the legacy flag, then for each flag still set
 * calls a Create function, which picks the file path and goes through CreateLauncherShortcut to
 * CreateShellLink, where the file is written. The paths of the program and the icon come from the
 * current plug-in, so without one no entry is written. A change of either launcher preference runs
 * the same check again.
 */
#include "src/ie/launcher_manager.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/win32/shell.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "src/ie/plugin.h"

namespace lumetra {

namespace {

constexpr char kShortcutNameKey[] = "core.launch-orvella";
constexpr char16_t kShortcutExtension[] = u".desktop";
constexpr size_t kMaxLinkPath = 260;

// A missing flag and "YES" both mean the shortcut is wanted; another stored value, such as "no" or
// an empty one, means it is not.
bool StillToBeMade(const std::u16string& flag) {
  std::u16string value;
  if (!Storage::Instance().Get(Storage::kPrefs, kMiscGroup, flag, value))
    return true;
  return EqualsNoCase(value, u"yes");
}

void MarkMade(const std::u16string& flag) {
  Storage::Instance().Set(Storage::kPrefs, kMiscGroup, flag, u"no");
}

// A value of a desktop entry: one line, without control characters.
std::string EntryValue(const std::u16string& text) {
  std::string value;
  for (char c : WideToUtf8String(text)) {
    // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character are 0x80 or
    // above and would otherwise be negative and turned into spaces. A line feed in a name becomes
    // a space, so it cannot start a new key.
    if (static_cast<unsigned char>(c) < 0x20)
      c = ' ';
    value.push_back(c);
  }
  return value;
}

// The program as the Exec key quotes it: in double quotes, with ", `, $
// and \ escaped, and % doubled (field codes), so no part of the path is
// read as an argument or a code.
std::string ExecQuoted(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    // Two backslashes go in because the value is unescaped twice, first as an entry string and
    // then as a quoted argument. For example /a$b%c comes out as "/a\\$b%%c".
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += "\\\\";
    if (c == '%')
      quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// |path| without "..": desktops show the entry's paths.
std::u16string Normalized(const std::u16string& path) {
  if (path.empty())
    return path;
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist; on an error the path is used as it
  // was given.
  const std::filesystem::path normal =
      std::filesystem::weakly_canonical(WideToUtf8String(path), ec);
  return ec ? path : Utf8ToWideString(normal.string());
}

std::u16string DataFilePath(const std::u16string& name) {
  Plugin* plugin = Plugin::Current();
  return plugin ? Normalized(plugin->GetResourcePath(name)) : std::u16string();
}

}  // namespace

LauncherManager& LauncherManager::Instance() {
  static LauncherManager* manager = new LauncherManager;
  return *manager;
}

LauncherManager::LauncherManager() {
  NoteStartupCall("LauncherManager::Instance");
  Preferences::Instance().AddListener(this);
}

LauncherManager::~LauncherManager() {
  Preferences::Instance().RemoveListener(this);
}

void LauncherManager::UpdateShortcuts() {
  NoteStartupCall("LauncherManager::UpdateShortcuts");
  Storage& storage = Storage::Instance();
  std::u16string legacy;
  // The old flag means an older release dealt with the shortcuts, so both new flags become "no"
  // before it is removed. This has to come before the flags are read below, or a second set would
  // be made.
  if (storage.Get(Storage::kPrefs, kMiscGroup, kLegacyDesktopShortcutFlag, legacy)) {
    storage.Set(Storage::kPrefs, kMiscGroup, kFlagCreateDesktopShortcut, u"no");
    storage.Set(Storage::kPrefs, kMiscGroup, kFlagCreateStartMenuShortcut, u"no");
    storage.Remove(Storage::kPrefs, kMiscGroup, kLegacyDesktopShortcutFlag);
  }
  const std::u16string name = GetLocalizedString(kShortcutNameKey);
  if (StillToBeMade(kFlagCreateDesktopShortcut)) {
    CreateDesktopShortcut(name);
    // The flag is used up whatever the call returned, so the shortcut gets one attempt.
    MarkMade(kFlagCreateDesktopShortcut);
  }
  if (StillToBeMade(kFlagCreateStartMenuShortcut)) {
    CreateStartMenuShortcut(kStartMenuFolderName, name);
    MarkMade(kFlagCreateStartMenuShortcut);
  }
}

void LauncherManager::preferenceChanged(const std::u16string& key) {
  if (EqualsNoCase(key, kPrefLauncherCreateDesktopShortcut) ||
      EqualsNoCase(key, kPrefLauncherCreateStartMenuShortcut))
    UpdateShortcuts();
}

bool CreateDesktopShortcut(const std::u16string& name) {
  if (name.empty())
    return false;
  const std::filesystem::path desktop = ovp::DesktopFolder();
  if (desktop.empty())
    return false;
  const std::u16string path =
      Utf8ToWideString(desktop.string()) + u"/" + name + kShortcutExtension;
  // Counted in UTF-16 units with the extension: 260 passes, 261 is refused.
  if (path.size() > kMaxLinkPath)
    return false;
  return CreateLauncherShortcut(path, name, false);
}

bool CreateStartMenuShortcut(const std::u16string& folder_name, const std::u16string& name) {
  if (name.empty())
    return false;
  const std::filesystem::path menu = ovp::ProgramsMenuFolder();
  if (menu.empty())
    return false;
  const std::u16string folder = Utf8ToWideString(menu.string()) + u"/" + folder_name;
  if (!CreateDirectoryRecursive(folder))
    return false;
  const std::u16string path = folder + u"/" + name + kShortcutExtension;
  if (path.size() > kMaxLinkPath)
    return false;
  return CreateLauncherShortcut(path, name, false);
}

bool CreateLauncherShortcut(const std::u16string& link_path,
                            const std::u16string& description,
                            bool overwrite) {
  std::error_code ec;
  // An error from exists counts as "not there", and the file is then written.
  if (!overwrite && std::filesystem::exists(WideToUtf8String(link_path), ec))
    return true;
  return CreateShellLink(LauncherProgramPath(), link_path, description);
}

bool CreateShellLink(const std::u16string& target,
                     const std::u16string& link_path,
                     const std::u16string& description) {
  if (target.empty() || link_path.empty())
    return false;
  const std::string path = WideToUtf8String(link_path);
  std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  entry += "Name=" + EntryValue(description) + "\n";
  entry += "Comment=" + EntryValue(description) + "\n";
  entry += "Exec=" + ExecQuoted(WideToUtf8String(target)) + "\n";
  const std::u16string icon = DataFilePath(u"orvella.ico");
  if (!icon.empty())
    entry += "Icon=" + EntryValue(icon) + "\n";
  entry += "Terminal=false\n";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
      return false;
    out << entry;
    // Flushed here so that a failed write, such as on a full disk, is reported; the end of the
    // block then closes the file before its mode is changed.
    if (!out.flush())
      return false;
  }
  // Desktops run an entry from the desktop folder only when it is executable.
  return chmod(path.c_str(), 0755) == 0;
}

std::u16string LauncherProgramPath() {
  Plugin* plugin = Plugin::Current();
  if (!plugin)
    return {};
  return Normalized(plugin->GetBinaryPath(u"../bin/LaunchOrvella"));
}

}  // namespace lumetra
