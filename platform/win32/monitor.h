#pragma once

// Monitors of the headless screen: a configurable set of rectangles in
// virtual-screen coordinates (a monitor left of or above the primary has
// negative coordinates), the primary at (0, 0).

#include <string>
#include <vector>

#include "platform/win32/win_types.h"

constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
// The box around a first click inside which a second one is a double click.
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CMONITORS = 80;
constexpr int CCHDEVICENAME = 32;

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};

struct MONITORINFOEXW : MONITORINFO {
  WCHAR szDevice[CCHDEVICENAME];
};

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
// Fills a MONITORINFO, or a MONITORINFOEXW when cbSize says so.
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
int GetSystemMetrics(int index);

namespace ovp {

struct ScreenConfig {
  RECT rect;
  int bits_per_pixel = 32;
  // The part of |rect| that windows may use, without the desktop's panels;
  // empty: all of it.
  RECT work{};
};

// Replaces the monitors; the first one is the primary. An empty list
// restores the default, one 1920 x 1200 screen of 32 bits per pixel.
void SetScreens(const std::vector<ScreenConfig>& screens);
int PrimaryBitsPerPixel();

}  // namespace ovp
