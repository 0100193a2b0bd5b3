#pragma once

// The browser's top-level window that holds the wall when it opens on its
// own, outside a tab: the wall window is its child, filling its client area.
// Shown, it is the window a person sees, with a title and a close button;
// hidden, it never reaches the screen and holds the wall while it renders
// off screen. Closing it only marks it closed: the caller closes the wall
// first and then destroys it.
//
// Threading: the thread that made it, which runs its messages.

#include <functional>

#include "platform/win32/win_types.h"

namespace ovp {

class WallHostWindow {
 public:
  // |resized| gets the new client size whenever it changes.
  WallHostWindow(int width, int height, bool shown, std::function<void(int, int)> resized);
  ~WallHostWindow();
  WallHostWindow(const WallHostWindow&) = delete;
  WallHostWindow& operator=(const WallHostWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  // The person asked to close it (its close button).
  bool close_requested() const { return close_requested_; }

 private:
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
  bool close_requested_ = false;
  std::function<void(int, int)> resized_;
};

}  // namespace ovp
