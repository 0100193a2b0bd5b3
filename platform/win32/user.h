#pragma once

// Windows, window classes, message queues and window timers with Win32
// semantics.
//
// Threading: every thread has its own message queue, made on its first call
// here. A window belongs to the thread that created it; its procedure only
// ever runs on that thread. PostMessageW and PostThreadMessageW may be called
// from any thread. SendMessageW to a window of another thread blocks the
// sender until the owner has handled it, and serves the sender's own incoming
// sent messages while it waits, so two threads sending to each other never
// deadlock. When a thread ends its windows are destroyed and sends still
// waiting for it answer 0.

#include <functional>

#include "platform/win32/win_types.h"

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

// Classes.
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSEXW* out);

// Windows.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);
HWND GetParent(HWND hwnd);
// Moves |hwnd| into |parent| (null: the desktop), keeping its position
// numbers; answers the old parent, null on failure.
HWND SetParent(HWND hwnd, HWND parent);
HWND GetDesktopWindow();
BOOL IsChild(HWND parent, HWND hwnd);
// GW_CHILD: the first child made; GW_HWNDNEXT: the next sibling made after.
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_CHILD = 5;
HWND GetWindow(HWND hwnd, UINT command);
// A disabled window takes no input (WindowFromPoint passes it by), as an
// owner does while its modal dialog is up.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL ScreenToClient(HWND hwnd, POINT* point);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int size);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
HWND GetDlgItem(HWND dialog, int id);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
// Windows here have no frame: the client area is the whole window.
BOOL ClientToScreen(HWND hwnd, POINT* point);
// The deepest visible, enabled window at a screen point: among siblings the
// one made last is on top. Null when no window is there.
HWND WindowFromPoint(POINT point);
BOOL BringWindowToTop(HWND hwnd);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND hwnd);
HWND GetFocus();

// Painting: an invalid window gets WM_PAINT once no posted message waits.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL UpdateWindow(HWND hwnd);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

// Messages.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD thread_id, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exit_code);
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout_ms, DWORD_PTR* result);
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT min, UINT max);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove);
BOOL WaitMessage();
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
DWORD GetQueueStatus(UINT flags);
BOOL InSendMessage();

// Window timers: WM_TIMER on the thread that set the timer, generated when no
// posted message waits; at most one is pending per timer.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Milliseconds of the platform clock, wrapping at 2^32.
DWORD GetTickCount();

// Hooks: WH_CBT for the current thread only.
constexpr int WH_CBT = 5;
constexpr int HCBT_DESTROYWND = 4;
constexpr int HCBT_CREATEWND = 3;
struct CBT_CREATEWNDW {
  CREATESTRUCTW* lpcs;
  HWND hwndInsertAfter;
};
HHOOK SetWindowsHookExW(int id, HOOKPROC proc, HINSTANCE instance, DWORD thread_id);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// Pointer tracking: WM_MOUSELEAVE once the pointer leaves the window after
// TrackMouseEvent with TME_LEAVE (posted by the display back end), or at
// once when the display has already told that the pointer left it.
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_CANCEL = 0x80000000;
struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
// The longest time between the presses of a double click, in milliseconds.
UINT GetDoubleClickTime();

// Cursors: the shared system cursors by their resource ids.
inline const LPCWSTR IDC_ARROW = MAKEINTRESOURCEW(32512);
inline const LPCWSTR IDC_IBEAM = MAKEINTRESOURCEW(32513);
inline const LPCWSTR IDC_WAIT = MAKEINTRESOURCEW(32514);
inline const LPCWSTR IDC_HAND = MAKEINTRESOURCEW(32649);
inline const LPCWSTR IDC_SIZEALL = MAKEINTRESOURCEW(32646);
inline const LPCWSTR IDC_SIZEWE = MAKEINTRESOURCEW(32644);
// The pointer's screen position, one for the process: a display back end
// moves it as the pointer moves, tests with SetCursorPos.
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The display count: the pointer is shown while it is 0 or more.
int ShowCursor(BOOL show);

constexpr int COLOR_BTNFACE = 15;

namespace ovp {

// The resource id of a shared system cursor, 0 for any other cursor.
uintptr_t SystemCursorId(HCURSOR cursor);

// Runs a modal loop on the calling thread until |done| answers true (checked
// after each message): window messages are dispatched, thread messages stay
// queued for the outer loop, as in the platform's modal loops. A pending quit
// also ends it and stays pending. The loop waits for messages, never spins.
void RunModalLoop(const std::function<bool()>& done);
// The same with a time-out of the platform clock: false when |timeout_ms|
// passed (or a quit is pending) before |done| answered true.
bool RunModalLoop(const std::function<bool()>& done, DWORD timeout_ms);
// The first form, each window message offered to |filter| first (a dialog's
// IsDialogMessageW); one it answers true for is not dispatched again.
void RunModalLoop(const std::function<bool()>& done, const std::function<bool(MSG*)>& filter);

// Wakes the thread's message wait so that a modal loop looks at |done| again.
void WakeThread(DWORD thread_id);

}  // namespace ovp
