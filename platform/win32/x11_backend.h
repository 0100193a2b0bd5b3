#pragma once

// The display back end on an X server: every window of the table that is
// shown gets a real X window (a top-level one, or a child of its parent's),
// and what the server reports comes back as the platform's messages — mouse
// buttons (double clicks by time and distance), the wheels, motion and
// leaving, moves and sizes, one paint per exposure, keys with their
// characters, focus and the close button as SC_CLOSE. Windows never shown
// (workers, apartments) never reach the server. The monitors come from
// RandR, or the root window without it, the primary one at (0, 0).
//
// A thread that owns shown windows sleeps on the connection in its message
// wait; whichever such thread wakes reads the connection and posts what it
// read. Install before any window is shown and uninstall once every window
// and OpenGL context is gone; both from any one thread. Xlib itself is
// included only by the x11_ files of this folder.

#include <cstdint>
#include <vector>

#include "platform/win32/monitor.h"
#include "platform/win32/win_types.h"

namespace ovp {

// Opens |display_name| (null: $DISPLAY) and installs the back end; false,
// with the headless back end kept, when there is no such display.
bool InstallX11Backend(const char* display_name = nullptr);
// Destroys the X windows and cursors it made, closes the connection, and
// brings back the headless back end and the default screens.
void UninstallX11Backend();
bool IsX11BackendInstalled();

// For tests and diagnostics. The X window that shows |hwnd| (0: none); the
// X protocol errors the connection has met; what it holds on the server.
unsigned long X11WindowOf(HWND hwnd);
// Returns once the server has handled every request the back end sent.
void X11Sync();
int X11ErrorCount();
struct X11Resources {
  int windows = 0;
  int cursors = 0;
  int colormaps = 0;
};
X11Resources X11LiveResources();

// The virtual-key code of an X keysym, 0 when it has none. Letters give
// their upper-case code whichever case the keysym has.
int VirtualKeyForKeysym(uint32_t keysym);

// One X monitor in root-window pixels.
struct X11Monitor {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool primary = false;
};
// The platform's screens for the X monitors: the primary first (the first
// monitor when none is marked), every rectangle moved so that the primary
// starts at (0, 0) — a monitor left of it gets a negative x. |origin|
// receives the primary's root position, the offset between the two.
std::vector<ScreenConfig> ScreensFromMonitors(const std::vector<X11Monitor>& monitors,
                                              int bits_per_pixel, POINT* origin);
// Gives each screen the part of |work_area| (root-window pixels: what the
// window manager leaves to windows, its _NET_WORKAREA) that lies on it;
// |origin| is the one ScreensFromMonitors gave. A screen the area misses
// keeps all of itself.
void ApplyWorkArea(std::vector<ScreenConfig>& screens, const X11Monitor& work_area, POINT origin);

}  // namespace ovp
