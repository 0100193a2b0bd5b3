#pragma once

// Where windows meet a display. The window table (user.h) keeps every
// window's state itself; a back end only mirrors it: the headless one does
// nothing (tests inject input as messages), a display back end shows the
// windows and posts the input it reads to them. Calls come on the window's
// own thread, with no platform lock held.

#include "platform/win32/win_types.h"

namespace ovp {

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual void WindowCreated(HWND hwnd, HWND parent, DWORD style, const RECT& rect) {
    (void)hwnd, (void)parent, (void)style, (void)rect;
  }
  // Also called for windows of a thread that has ended (from that thread).
  virtual void WindowDestroyed(HWND hwnd) { (void)hwnd; }
  virtual void WindowShown(HWND hwnd, bool visible) { (void)hwnd, (void)visible; }
  virtual void WindowMoved(HWND hwnd, const RECT& rect) { (void)hwnd, (void)rect; }
  virtual void WindowInvalidated(HWND hwnd) { (void)hwnd; }
};

// The back end in use; headless unless one was installed.
WindowBackend& GetWindowBackend();
// Installs |backend| (null: headless) and returns the previous one, null
// when that was the headless one. Call it before windows are made.
WindowBackend* SetWindowBackend(WindowBackend* backend);

}  // namespace ovp
