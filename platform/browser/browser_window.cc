#include "platform/browser/browser_window.h"

#include <mutex>

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"

namespace ovp {
namespace {

constexpr char16_t kWindowClass[] = u"OvpBrowserWindow";

}  // namespace

BrowserWindow::BrowserWindow(const RECT& place, const std::string& data_folder,
                             std::function<void()> pressed)
    : normal_(ReadPngPicture(data_folder + "/launch.png")),
      lit_(ReadPngPicture(data_folder + "/launch.down.png")),
      pressed_(std::move(pressed)) {
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &BrowserWindow::WindowProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
  });
  const int width = place.right - place.left, height = place.bottom - place.top;
  frame_ = CreateWindowExW(0, kWindowClass, kTitle, WS_CAPTION | WS_SYSMENU, place.left,
                           place.top, width, height, nullptr, nullptr, nullptr, this);
  toolbar_ = CreateWindowExW(0, kWindowClass, u"toolbar", WS_CHILD | WS_VISIBLE, 0, 0, width,
                             kToolbarHeight, frame_, nullptr, nullptr, this);
  const int button_height = kToolbarHeight - 2 * kButtonMargin;
  button_ = CreateWindowExW(0, kWindowClass, u"launch", WS_CHILD | WS_VISIBLE, kButtonMargin,
                            kButtonMargin, normal_.empty() ? button_height : normal_.width,
                            normal_.empty() ? button_height : normal_.height, toolbar_, nullptr,
                            nullptr, this);
  content_ = CreateWindowExW(0, kWindowClass, u"content", WS_CHILD | WS_VISIBLE, 0,
                             kToolbarHeight, width, height - kToolbarHeight, frame_, nullptr,
                             nullptr, this);
}

BrowserWindow::~BrowserWindow() {
  if (frame_) {
    HWND frame = frame_;
    frame_ = toolbar_ = button_ = content_ = nullptr;
    DestroyWindow(frame);
  }
}

void BrowserWindow::Show() {
  ShowWindow(frame_, SW_SHOW);
  UpdateWindow(frame_);
  UpdateWindow(toolbar_);
  UpdateWindow(button_);
  UpdateWindow(content_);
}

void BrowserWindow::PressLaunchButton() {
  if (pressed_)
    pressed_();
}

void BrowserWindow::Layout() {
  RECT frame{};
  GetClientRect(frame_, &frame);
  MoveWindow(toolbar_, 0, 0, frame.right, kToolbarHeight, TRUE);
  MoveWindow(content_, 0, kToolbarHeight, frame.right, frame.bottom - kToolbarHeight, TRUE);
}

void BrowserWindow::PaintToolbar() {
  PaintWindow(toolbar_, kToolbarColour, [](Frame& frame) {
    // A darker line between the toolbar and the content.
    frame.FillRect(0, frame.height() - 1, frame.width(), 1, 0xFFB4BAC4);
  });
}

void BrowserWindow::PaintButton() {
  PaintWindow(button_, kToolbarColour, [this](Frame& frame) {
    frame.Draw((hovered_ || pressing_) && !lit_.empty() ? lit_ : normal_, 0, 0);
  });
}

LRESULT BrowserWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  auto* self = reinterpret_cast<BrowserWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self)
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  return self->Handle(hwnd, msg, wParam, lParam);
}

LRESULT BrowserWindow::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return 0;
  }
  if (hwnd == frame_) {
    if (msg == WM_SIZE && toolbar_) {
      Layout();
      return 0;
    }
    if (msg == WM_CLOSE) {
      // The frame goes with the program; closing it ends the main loop.
      PostQuitMessage(0);
      return 0;
    }
  }
  if (hwnd == toolbar_ && msg == WM_PAINT) {
    PaintToolbar();
    return 0;
  }
  if (hwnd == button_) {
    switch (msg) {
      case WM_PAINT:
        PaintButton();
        return 0;
      case WM_MOUSEMOVE:
        if (!hovered_) {
          TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
          hovered_ = TrackMouseEvent(&track) != FALSE;
          InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
      case WM_MOUSELEAVE:
        hovered_ = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      case WM_LBUTTONDOWN:
        SetCapture(hwnd);
        pressing_ = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      case WM_LBUTTONUP: {
        if (!pressing_)
          return 0;
        pressing_ = false;
        ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        RECT client{};
        GetClientRect(hwnd, &client);
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (x >= 0 && y >= 0 && x < client.right && y < client.bottom)
          PressLaunchButton();
        return 0;
      }
    }
  }
  if (hwnd == content_ && msg == WM_SIZE) {
    if (content_resized_)
      content_resized_();
    return 0;
  }
  if (hwnd == content_ && msg == WM_PAINT) {
    // Empty without a tab: the tabs' windows cover it.
    PaintWindow(hwnd, 0xFFFFFFFF);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace ovp
