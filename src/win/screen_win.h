#pragma once

// Screen of one monitor of the platform.

#include "platform/win32/monitor.h"
#include "src/core/app/screen.h"

namespace lumetra {

class ScreenWin : public Screen {
 public:
  explicit ScreenWin(HMONITOR monitor);
  LmRect GetBounds() override;
  int GetColorDepth() override;

 private:
  HMONITOR monitor;
  MONITORINFOEXW info{};
};

}  // namespace lumetra
