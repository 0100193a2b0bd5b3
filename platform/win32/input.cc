// Input from a display on its way to the windows: capture, double clicks,
// the focus window and pointer tracking.

#include "platform/win32/input.h"

#include <cstdlib>
#include <mutex>

#include "platform/win32/keyboard.h"
#include "platform/win32/monitor.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "platform/win32/user_state.h"

namespace ovp {
namespace {

// The platform's default double-click time.
constexpr UINT kDoubleClickMs = 500;

struct LastPress {
  std::mutex mutex;
  HWND hwnd = nullptr;
  UINT msg = 0;
  DWORD time = 0;
  POINT point{};
};

LastPress& Press() {
  static auto* press = new LastPress();
  return *press;
}

bool IsButtonDown(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
}

bool IsClientPointMessage(UINT msg) {
  return msg == WM_MOUSEMOVE || (msg >= WM_LBUTTONDOWN && msg <= WM_MBUTTONDBLCLK);
}

// The press's double-click form (WM_LBUTTONDOWN + 2 is WM_LBUTTONDBLCLK).
UINT DoubleClickOf(UINT msg) {
  return msg + 2;
}

bool WantsDoubleClicks(HWND hwnd) {
  std::lock_guard<std::mutex> lock(internal::Lock());
  internal::WindowRecord* w = internal::FindWindow(hwnd);
  return w && w->cls && (w->cls->info.style & CS_DBLCLKS);
}

// The window's client origin on the screen.
bool ClientOrigin(HWND hwnd, POINT* origin) {
  RECT r;
  if (!GetWindowRect(hwnd, &r))
    return false;
  *origin = POINT{r.left, r.top};
  return true;
}

UINT PressMessage(HWND hwnd, UINT msg, LPARAM lParam, DWORD time_ms) {
  POINT origin{};
  ClientOrigin(hwnd, &origin);
  const POINT at{origin.x + GET_X_LPARAM(lParam), origin.y + GET_Y_LPARAM(lParam)};
  const bool wants = WantsDoubleClicks(hwnd);
  const int box_x = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
  const int box_y = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  LastPress& last = Press();
  std::lock_guard<std::mutex> lock(last.mutex);
  if (wants && last.hwnd == hwnd && last.msg == msg &&
      static_cast<DWORD>(time_ms - last.time) <= GetDoubleClickTime() &&
      std::abs(at.x - last.point.x) <= box_x && std::abs(at.y - last.point.y) <= box_y) {
    last.hwnd = nullptr;
    return DoubleClickOf(msg);
  }
  last.hwnd = hwnd;
  last.msg = msg;
  last.time = time_ms;
  last.point = at;
  return msg;
}

// The display's word that the pointer left |hwnd|: true when the window had
// asked to be told, which ends the request. A window that asks later, before
// the pointer is back, is told then (TrackMouseEvent): the display may be
// read, the leave with it, before the window has read the move that makes
// it ask.
bool PointerLeft(HWND hwnd) {
  std::lock_guard<std::mutex> lock(internal::Lock());
  internal::WindowRecord* w = internal::FindWindow(hwnd);
  if (!w)
    return false;
  w->pointer_gone = true;
  if (!w->track_leave)
    return false;
  w->track_leave = false;
  return true;
}

// The display saw the pointer over |hwnd| (the window under it, before any
// capture takes the message).
void PointerOver(HWND hwnd) {
  std::lock_guard<std::mutex> lock(internal::Lock());
  if (internal::WindowRecord* w = internal::FindWindow(hwnd))
    w->pointer_gone = false;
}

}  // namespace

bool PostMouseInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD time_ms) {
  if (msg == WM_MOUSELEAVE)
    return PointerLeft(hwnd) && PostMessageW(hwnd, msg, 0, 0);
  if (IsClientPointMessage(msg))
    PointerOver(hwnd);
  HWND capture = GetCapture();
  if (capture && capture != hwnd) {
    if (IsClientPointMessage(msg)) {
      POINT from{}, to{};
      if (ClientOrigin(hwnd, &from) && ClientOrigin(capture, &to)) {
        const int x = GET_X_LPARAM(lParam) + from.x - to.x;
        const int y = GET_Y_LPARAM(lParam) + from.y - to.y;
        lParam = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
      }
    }
    hwnd = capture;
  }
  if (IsButtonDown(msg))
    msg = PressMessage(hwnd, msg, lParam, time_ms);
  return PostMessageW(hwnd, msg, wParam, lParam) != FALSE;
}

bool PostKeyInput(HWND hwnd, UINT msg, WPARAM vk, LPARAM lParam, const std::u16string& text) {
  if (HWND focus = GetFocus())
    hwnd = focus;
  if (!hwnd)
    return false;
  const DWORD text_id = text.empty() ? 0 : RecordKeyText(text);
  return internal::PostInputMessage(hwnd, msg, vk, lParam, text_id);
}

void ResetDoubleClick() {
  LastPress& last = Press();
  std::lock_guard<std::mutex> lock(last.mutex);
  last.hwnd = nullptr;
}

}  // namespace ovp

UINT GetDoubleClickTime() {
  return ovp::kDoubleClickMs;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool gone = false;
  {
    std::lock_guard<std::mutex> lock(ovp::internal::Lock());
    ovp::internal::WindowRecord* w = ovp::internal::FindWindow(track->hwndTrack);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (track->dwFlags & TME_LEAVE) {
      const bool wanted = (track->dwFlags & TME_CANCEL) == 0;
      // Asked for while the pointer is away: the leave is told now and
      // nothing stays tracked.
      gone = wanted && w->pointer_gone;
      w->track_leave = wanted && !gone;
    }
  }
  if (gone)
    PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
  return TRUE;
}
