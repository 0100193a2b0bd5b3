#pragma once

// Where windows meet a display. The window table (user.h) keeps every
// window's state itself; a back end only mirrors it: the headless one does
// nothing (tests inject input as messages), a display back end shows the
// windows and posts the input it reads to them. Calls come on the window's
// own thread (focus and cursor changes on the thread that made them), with
// no platform lock held, except InputDescriptor.

#include <cstdint>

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
  // |hwnd| now has |parent| (null: it is a top-level window) and |style|;
  // |rect| is its place relative to the new parent (to the screen when none).
  virtual void WindowReparented(HWND hwnd, HWND parent, DWORD style, const RECT& rect) {
    (void)hwnd, (void)parent, (void)style, (void)rect;
  }
  // Raised above its siblings; |topmost|: above every window not topmost.
  virtual void WindowRaised(HWND hwnd, bool topmost) { (void)hwnd, (void)topmost; }
  // The keyboard focus is now |hwnd| (null: no window of the program).
  virtual void FocusChanged(HWND hwnd) { (void)hwnd; }
  // The pointer's shape is now |cursor| (null: none); |visible| is false
  // while the ShowCursor count is below zero.
  virtual void CursorChanged(HCURSOR cursor, bool visible) { (void)cursor, (void)visible; }
  // A cursor or icon of a file was destroyed; what shows it can go.
  virtual void CursorDestroyed(HCURSOR cursor) { (void)cursor; }

  // Whether drawn pixels reach anything a person or a test can see; without
  // that, painting them is wasted work.
  virtual bool ShowsPixels() const { return false; }
  // Fills |rect| of the window's client area with the colour 0x00BBGGRR.
  virtual void FillRect(HWND hwnd, const RECT& rect, DWORD rgb) { (void)hwnd, (void)rect, (void)rgb; }
  // Copies |width| x |height| pixels (0xAARRGGBB, alpha ignored, rows top
  // to bottom, |pitch| pixels apart) to (x, y) of the window's client area.
  virtual void DrawPixels(HWND hwnd, int x, int y, int width, int height, const uint32_t* pixels,
                          int pitch) {
    (void)hwnd, (void)x, (void)y, (void)width, (void)height, (void)pixels, (void)pitch;
  }
  // Reads the screen's pixels in |rect| (screen coordinates) into |pixels|
  // (0xFFRRGGBB, rows top to bottom, the rectangle's width apart); false
  // when there is no screen to read (|pixels| untouched).
  virtual bool ReadScreen(const RECT& rect, uint32_t* pixels) {
    (void)rect, (void)pixels;
    return false;
  }

  // A descriptor that becomes readable when input waits for |thread|'s
  // windows, or -1: the thread's message wait then also sleeps on it and
  // calls ReadInput. Called with the platform's lock held, so it answers
  // from the back end's own state and calls nothing of the platform.
  virtual int InputDescriptor(DWORD thread) {
    (void)thread;
    return -1;
  }
  // Reads what has arrived and posts it to the windows as messages, without
  // blocking. Called by a waiting thread before it sleeps and when the
  // descriptor is readable.
  virtual void ReadInput() {}
};

// The back end in use; headless unless one was installed.
WindowBackend& GetWindowBackend();
// Installs |backend| (null: headless) and returns the previous one, null
// when that was the headless one. Call it before windows are made.
WindowBackend* SetWindowBackend(WindowBackend* backend);

}  // namespace ovp
