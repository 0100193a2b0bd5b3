#pragma once

// The desktop and menu shortcuts to the launcher program. It listens to the
// preferences so a change of the two launcher flags takes effect. A first
// form: it records what it is asked; making the shortcut files comes with
// the shortcut issue.

#include <string>

#include "src/core/app/preferences.h"

namespace lumetra {

class LauncherManager : public Preferences::Listener {
 public:
  // Created on first use; registers itself with the preferences.
  static LauncherManager& Instance();

  // Creates the shortcuts the two launcher preferences ask for.
  void UpdateShortcuts();

  void preferenceChanged(const std::u16string& key) override;

 private:
  LauncherManager();
};

}  // namespace lumetra
