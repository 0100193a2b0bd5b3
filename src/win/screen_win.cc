/*
 * Reports the bounds and colour depth of a monitor through Win32 calls, with a new ScreenWin made
 * for each request.
 */
#include "src/win/screen_win.h"

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"

namespace lumetra {

ScreenWin::ScreenWin(HMONITOR monitor) : monitor(monitor) {
  // GetMonitorInfoW fails unless cbSize is set first.
  info.cbSize = sizeof info;
  GetMonitorInfoW(monitor, &info);
}

LmRect ScreenWin::GetBounds() {
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    // Edges become origin and size: left 1920 and right 3840 give x 1920, width 1920.
    const RECT& r = info.rcMonitor;
    return LmRect{static_cast<float>(r.left), static_cast<float>(r.top),
                  static_cast<float>(r.right - r.left), static_cast<float>(r.bottom - r.top)};
  }
  // If the monitor can't be queried, the primary screen's size at the origin stands in.
  return LmRect{0, 0, static_cast<float>(GetSystemMetrics(SM_CXSCREEN)),
                static_cast<float>(GetSystemMetrics(SM_CYSCREEN))};
}

int ScreenWin::GetColorDepth() {
  HDC screen = GetDC(nullptr);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  return bits;
}

std::shared_ptr<Screen> Screen::GetPrimary() {
  return std::make_shared<ScreenWin>(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

std::shared_ptr<Screen> Screen::GetForForegroundWindow() {
  return std::make_shared<ScreenWin>(MonitorFromWindow(GetForegroundWindow(), MONITOR_DEFAULTTOPRIMARY));
}

}  // namespace lumetra
