/*
 * Ties a native window to its C++ object through the window's user data. The constructor creates
 * the window and passes its own address along; WM_CREATE stores that address, and later messages
 * read it back to report sizes or note a close request. The object must therefore stay at one
 * address while the window lives.
 */
#include "platform/browser/wall_host_window.h"

#include "platform/win32/module.h"
#include "platform/win32/user.h"

namespace ovp {
namespace {

constexpr char16_t kClassName[] = u"OrvellaWallHost";
constexpr char16_t kTitle[] = u"Orvella";

}  // namespace

WallHostWindow::WallHostWindow(int width, int height, bool shown,
                               std::function<void(int, int)> resized)
    : resized_(std::move(resized)) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW info{};
  if (!GetClassInfoExW(module, kClassName, &info)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WallHostWindow::WindowProc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszMenuName = u"";
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
  }
  hwnd_ = CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 0,
                          width, height, nullptr, nullptr, module, this);
  if (hwnd_ && shown)
    ShowWindow(hwnd_, SW_SHOWNORMAL);
}

WallHostWindow::~WallHostWindow() {
  if (hwnd_ && IsWindow(hwnd_)) {
    // With the link cut first, messages sent during DestroyWindow get default handling and cannot
    // call resized_.
    SetWindowLongPtrW(hwnd_, GWL_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

LRESULT WallHostWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WallHostWindow* self;
  if (msg == WM_CREATE) {
    self = static_cast<WallHostWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<WallHostWindow*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
  }
  // Null for messages that arrive before WM_CREATE.
  if (self) {
    switch (msg) {
      case WM_CLOSE:
        // The wall goes first; the caller destroys this window after it.
        self->close_requested_ = true;
        // Passing WM_CLOSE on to DefWindowProcW would destroy the window at once.
        return 0;
      // A client area of 1280 by 720 arrives as 0x02D00500: width in the low word, height in the
      // high.
      case WM_SIZE:
        if (self->resized_)
          self->resized_(LOWORD(static_cast<DWORD_PTR>(lParam)),
                         HIWORD(static_cast<DWORD_PTR>(lParam)));
        break;
      case WM_ERASEBKGND:
        // The wall covers the whole client area.
        return 1;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace ovp
