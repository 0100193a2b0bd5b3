#pragma once

// The user's folders on a freedesktop system: HOME, the XDG user folders
// (user-dirs.dirs) for pictures and the desktop, and XDG_DATA_HOME for local
// data. In the browser's protected mode local data goes to the "Low" twin of
// that folder. Relative or empty variables are ignored.

#include "src/core/app/app_data.h"

namespace lumetra {

class AppDataWin : public AppData {
 public:
  AppDataWin() = default;

  std::u16string GetHomeFolder() override;
  std::u16string GetPicturesFolder() override;
  std::u16string GetDesktopFolder() override;
  std::u16string GetLocalDataFolder() override;
};

}  // namespace lumetra
