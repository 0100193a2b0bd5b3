/*
 * Builds a frame with a toolbar, three buttons and a content area, all windows of one class whose
 * messages meet in Handle. WindowProc finds the object through the pointer stored in each window
 * at creation, and Handle then tells the windows apart by comparing handles. Button presses, keys
 * and content resizes leave through the std::function members, which may be empty and are tested
 * before each call. The handles and button states are shared without a lock, so everything here
 * belongs on the thread that made the windows.
 */
#include "platform/browser/browser_window.h"

#include <mutex>
#include <utility>

#include "platform/win32/gdi.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/user.h"

namespace ovp {
namespace {

constexpr char16_t kWindowClass[] = u"OvpBrowserWindow";

}  // namespace

BrowserWindow::BrowserWindow(const RECT& place, const std::string& data_folder,
                             std::function<void()> pressed)
    : normal_(ReadPngPicture(data_folder + "/launch.png")),
      lit_(ReadPngPicture(data_folder + "/launch.down.png")) {
  launch_.press = std::move(pressed);
  static std::once_flag registered;
  // The class is registered once per process, however many BrowserWindow objects are made. All the
  // windows share it, which is why WindowProc has to look up the object for each message.
  std::call_once(registered, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &BrowserWindow::WindowProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
  });
  const int width = place.right - place.left, height = place.bottom - place.top;
  // |this| travels as the creation parameter, and WindowProc stores it when WM_NCCREATE arrives.
  // Messages sent while a window is still being created find its member handle null, so Handle
  // doesn't yet recognise the window.
  frame_ = CreateWindowExW(0, kWindowClass, kTitle, WS_CAPTION | WS_SYSMENU, place.left,
                           place.top, width, height, nullptr, nullptr, nullptr, this);
  toolbar_ = CreateWindowExW(0, kWindowClass, u"toolbar", WS_CHILD | WS_VISIBLE, 0, 0, width,
                             kToolbarHeight, frame_, nullptr, nullptr, this);
  // With a toolbar of 36 and margins of 6 this is 24. Without a launch picture the button becomes
  // a 24 by 24 square, and Back then starts at 2 * 6 + 24 = 36.
  const int button_height = kToolbarHeight - 2 * kButtonMargin;
  const int launch_width = normal_.empty() ? button_height : normal_.width;
  launch_.hwnd = CreateWindowExW(0, kWindowClass, u"launch", WS_CHILD | WS_VISIBLE, kButtonMargin,
                                 kButtonMargin, launch_width,
                                 normal_.empty() ? button_height : normal_.height, toolbar_,
                                 nullptr, nullptr, this);
  back_.hwnd = CreateWindowExW(0, kWindowClass, u"back", WS_CHILD | WS_VISIBLE,
                               2 * kButtonMargin + launch_width, kButtonMargin, kBackWidth,
                               button_height, toolbar_, nullptr, nullptr, this);
  close_tab_.hwnd = CreateWindowExW(
      0, kWindowClass, u"close tab", WS_CHILD | WS_VISIBLE, width - kButtonMargin - kCloseTabWidth,
      kButtonMargin, kCloseTabWidth, button_height, toolbar_, nullptr, nullptr, this);
  content_ = CreateWindowExW(0, kWindowClass, u"content", WS_CHILD | WS_VISIBLE, 0,
                             kToolbarHeight, width, height - kToolbarHeight, frame_, nullptr,
                             nullptr, this);
}

BrowserWindow::~BrowserWindow() {
  if (frame_) {
    HWND frame = frame_;
    // DestroyWindow sends messages back into Handle before it returns. With the members already
    // null, those messages match none of the windows and no layout or painting starts in a
    // half-destroyed object. Destroying the frame takes its child windows with it.
    frame_ = toolbar_ = content_ = launch_.hwnd = back_.hwnd = close_tab_.hwnd = nullptr;
    DestroyWindow(frame);
  }
}

void BrowserWindow::Show() {
  ShowWindow(frame_, SW_SHOW);
  UpdateWindow(frame_);
  UpdateWindow(toolbar_);
  UpdateWindow(launch_.hwnd);
  UpdateWindow(back_.hwnd);
  UpdateWindow(close_tab_.hwnd);
  UpdateWindow(content_);
}

void BrowserWindow::PressLaunchButton() {
  if (launch_.press)
    launch_.press();
}

// Only what depends on the frame's size moves: the launch and Back buttons keep their places at
// the left. In a client area 800 wide the close button goes to 800 - 6 - 30 = 764.
void BrowserWindow::Layout() {
  RECT frame{};
  GetClientRect(frame_, &frame);
  MoveWindow(toolbar_, 0, 0, frame.right, kToolbarHeight, TRUE);
  MoveWindow(close_tab_.hwnd, frame.right - kButtonMargin - kCloseTabWidth, kButtonMargin,
             kCloseTabWidth, kToolbarHeight - 2 * kButtonMargin, TRUE);
  MoveWindow(content_, 0, kToolbarHeight, frame.right, frame.bottom - kToolbarHeight, TRUE);
}

void BrowserWindow::PaintToolbar() {
  PaintWindow(toolbar_, kToolbarColour, [](Frame& frame) {
    // A darker line between the toolbar and the content.
    frame.FillRect(0, frame.height() - 1, frame.width(), 1, 0xFFB4BAC4);
  });
}

void BrowserWindow::PaintLaunchButton() {
  PaintWindow(launch_.hwnd, kToolbarColour, [this](Frame& frame) {
    // A button held down stays lit even when the pointer has left it. If the lit picture is empty,
    // the normal one is drawn in both states.
    frame.Draw((launch_.hovered || launch_.pressing) && !lit_.empty() ? lit_ : normal_, 0, 0);
  });
}

void BrowserWindow::PaintGlyphButton(const ToolButton& button, const char* glyph) {
  const bool lit = button.hovered || button.pressing;
  PaintWindow(button.hwnd, lit ? 0xFFC9D3E3 : kToolbarColour, [glyph](Frame& frame) {
    // In the launch button's dark grey.
    constexpr int kGlyphSize = 20;
    // On a button 30 wide the glyph starts at (30 - 20) / 2 = 5.
    frame.DrawText(glyph, (frame.width() - kGlyphSize) / 2, frame.height() - 5, kGlyphSize,
                   0xFF2E3440, frame.width());
  });
}

bool BrowserWindow::HandleButton(ToolButton& button, UINT msg, LPARAM lParam) {
  const HWND hwnd = button.hwnd;
  switch (msg) {
    case WM_MOUSEMOVE:
      if (!button.hovered) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
        // Leave tracking is one-shot and has to be asked for on each entry. If the request fails,
        // hovered stays false, so the button can't remain lit with no WM_MOUSELEAVE to come, and
        // the next move tries again.
        button.hovered = TrackMouseEvent(&track) != FALSE;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return true;
    case WM_MOUSELEAVE:
      button.hovered = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    case WM_LBUTTONDOWN:
      // Capture brings the button-up here even if the pointer is released elsewhere; without it
      // pressing could stay set.
      SetCapture(hwnd);
      button.pressing = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    case WM_LBUTTONUP: {
      // A release whose press began in another window is swallowed without effect.
      if (!button.pressing)
        return true;
      button.pressing = false;
      ReleaseCapture();
      InvalidateRect(hwnd, nullptr, FALSE);
      RECT client{};
      GetClientRect(hwnd, &client);
      // Under capture the coordinates can be negative or beyond the client area, hence signed
      // extraction and a test of all four sides. Dragging off the button before letting go cancels
      // the click.
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      if (x >= 0 && y >= 0 && x < client.right && y < client.bottom && button.press)
        button.press();
      return true;
    }
    default:
      return false;
  }
}

LRESULT BrowserWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  auto* self = reinterpret_cast<BrowserWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Some messages, such as WM_GETMINMAXINFO for the frame, come before WM_NCCREATE, and others
  // could follow WM_NCDESTROY; both find no object.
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
    // The frame can be sized before its toolbar exists; there is nothing to lay out then.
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
  if (hwnd == launch_.hwnd) {
    if (msg == WM_PAINT) {
      PaintLaunchButton();
      return 0;
    }
    // Messages the button doesn't use, keys among them, go on to the checks below.
    if (HandleButton(launch_, msg, lParam))
      return 0;
  }
  // A left arrow and a cross.
  for (auto [button, glyph] :
       {std::pair{&back_, "\xE2\x86\x90"}, std::pair{&close_tab_, "\xC3\x97"}}) {
    if (hwnd != button->hwnd)
      continue;
    if (msg == WM_PAINT) {
      PaintGlyphButton(*button, glyph);
      return 0;
    }
    if (HandleButton(*button, msg, lParam))
      return 0;
  }
  // A browser's keys for Back and for closing the tab, wherever in its own
  // windows they land.
  if ((msg == WM_KEYDOWN && wParam == VK_BACK) || (msg == WM_SYSKEYDOWN && wParam == VK_LEFT)) {
    if (back_.press)
      back_.press();
    return 0;
  }
  // The high bit of GetKeyState means the key is down.
  if (msg == WM_KEYDOWN && wParam == 'W' && (GetKeyState(VK_CONTROL) & 0x8000)) {
    if (close_tab_.press)
      close_tab_.press();
    return 0;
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
