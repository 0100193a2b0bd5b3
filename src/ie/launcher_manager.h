#pragma once

// The desktop and programs-menu shortcuts to the launcher program. Each is
// made once: a one-shot flag in the settings store ("Prefs"/"Misc") says
// whether it is still to be made and reads "no" afterwards, so a shortcut
// the user deletes is not made again. The two launcher preferences only
// make the manager look at the flags again.
//
// On this platform a shortcut is a desktop entry file (".desktop"), made
// executable so that desktops run it from the desktop folder.
//
// Threading: the application thread.

#include <string>

#include "src/core/app/preferences.h"

namespace lumetra {

// The one-shot flags, absent or "yes" (any case) while still to be made.
inline constexpr char16_t kMiscGroup[] = u"Misc";
inline constexpr char16_t kFlagCreateDesktopShortcut[] =
    u"com.orvella.launcher.createdesktopshortcut";
inline constexpr char16_t kFlagCreateStartMenuShortcut[] =
    u"com.orvella.launcher.createstartmenushortcut";
// Left by older releases, which made their own shortcuts.
inline constexpr char16_t kLegacyDesktopShortcutFlag[] = u"CreateDesktopShortcut";
// The programs-menu folder the shortcut goes in.
inline constexpr char16_t kStartMenuFolderName[] = u"Orvella";

class LauncherManager : public Preferences::Listener {
 public:
  // Created on first use; registers itself with the preferences.
  static LauncherManager& Instance();

  // Makes the shortcuts whose flags still ask for them.
  void UpdateShortcuts();
  void preferenceChanged(const std::u16string& key) override;

 private:
  LauncherManager();
  ~LauncherManager() override;
};

// The shortcut |name| on the desktop (the folder is not made when missing).
bool CreateDesktopShortcut(const std::u16string& name);
// The shortcut |name| in |folder_name| of the programs menu, made with its
// missing parents.
bool CreateStartMenuShortcut(const std::u16string& folder_name, const std::u16string& name);
// A shortcut to the launcher program at |link_path|; an existing file is
// left alone (and counts as made) unless |overwrite|.
bool CreateLauncherShortcut(const std::u16string& link_path,
                            const std::u16string& description,
                            bool overwrite);
// Writes the shortcut file: |target| run with no arguments, |description|
// its name, the program's own icon.
bool CreateShellLink(const std::u16string& target,
                     const std::u16string& link_path,
                     const std::u16string& description);

// The launcher program beside the plug-in's installation.
std::u16string LauncherProgramPath();

}  // namespace lumetra
