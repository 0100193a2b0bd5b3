#pragma once

// Inside the platform's X11 files only: the back end's connection and X
// windows, for the OpenGL stand-in (x11_wgl.cc) that draws into them.

#include <X11/Xlib.h>

#include "platform/win32/win_types.h"

namespace ovp::x11 {

// The back end's connection; null while it is not installed.
Display* GetDisplay();
int GetScreen();

// The X window of |hwnd| made with |visual| and |depth|: created (not yet
// mapped) when the window has none, made again when it has one of another
// visual. 0 when |hwnd| is no window or the back end is not installed.
::Window DrawableFor(HWND hwnd, Visual* visual, int depth);
// The X window now showing |hwnd|, 0 when none.
::Window WindowOf(HWND hwnd);

}  // namespace ovp::x11
