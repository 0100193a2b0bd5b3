// Window classes, windows and their data, painting state, focus, capture,
// CBT hooks and the system cursors.

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/win32/controls.h"
#include "platform/win32/gdi.h"
#include "platform/win32/sync.h"
#include "platform/win32/text.h"
#include "platform/win32/user.h"
#include "platform/win32/user_state.h"
#include "platform/win32/window_backend.h"

namespace ovp::internal {
namespace {

// FindClass lets a class with this style match from a different instance, once no class of the
// asking instance has the name.
constexpr UINT CS_GLOBALCLASS = 0x4000;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_HOOK_NEEDS_HMOD = 1428;
// A system cursor's handle is this base plus its resource number, so number 0x7F00 becomes
// 0x7F007F00. LoadCursorW builds such handles and SystemCursorId takes them apart.
constexpr uintptr_t kSystemCursorBase = 0x7f000000;

// Guarded by Lock(). Windows share ownership of their class, so a record can use its class without
// searching here again.
std::vector<std::shared_ptr<WindowClass>>& Classes() {
  static auto* classes = new std::vector<std::shared_ptr<WindowClass>>();
  return *classes;
}

// Shared by windows and hooks, going up in steps of 2. GetWindow and WindowFromPoint read the
// order of handles as the order of making, so new handles must keep growing.
std::atomic<uintptr_t> g_next_handle{0x10010};
// The desktop's handle: below every handle a window gets.
const HWND kDesktopWindow = reinterpret_cast<HWND>(uintptr_t{0x10000});
// These three are guarded by Lock() and may still name a window that has left the table, as when
// its thread ended; the getters therefore check them with FindWindow.
HWND g_foreground = nullptr;
HWND g_capture = nullptr;
HWND g_focus = nullptr;
HCURSOR g_cursor = nullptr;
POINT g_cursor_pos{0, 0};
// The cursor shows while this is zero or more; ShowCursor moves it by one each call.
int g_cursor_count = 0;

std::u16string ToString(LPCWSTR text) {
  return text ? std::u16string(text) : std::u16string();
}

// Class names compare ignoring ASCII case, as the platform's do.
bool SameName(const std::u16string& a, LPCWSTR b) {
  return ovp::EqualsIgnoringAsciiCase(a, b);
}

// Call with the lock held. A class of the asking instance wins over a global one of the same name,
// which is why the list is walked twice. A null name finds nothing.
std::shared_ptr<WindowClass> FindClass(HINSTANCE instance, LPCWSTR name) {
  if (!name)
    return nullptr;
  for (auto& cls : Classes()) {
    if (SameName(cls->name, name) && cls->info.hInstance == instance)
      return cls;
  }
  for (auto& cls : Classes()) {
    if (SameName(cls->name, name) && (cls->info.style & CS_GLOBALCLASS))
      return cls;
  }
  return nullptr;
}

// |size| counts the terminating zero, the result does not: "Hello" with size 4 copies "Hel",
// writes the zero at index 3 and returns 3. Without a buffer or room nothing is written.
int CopyText(const std::u16string& text, LPWSTR buffer, int size) {
  if (!buffer || size <= 0)
    return 0;
  int n = std::min<int>(static_cast<int>(text.size()), size - 1);
  std::copy(text.begin(), text.begin() + n, buffer);
  buffer[n] = 0;
  return n;
}

// The window's rectangle on the screen (under the lock): child positions
// are relative to their parent.
RECT ScreenRect(const WindowRecord& window) {
  RECT rect = window.rect;
  const WindowRecord* w = &window;
  // Adds each parent's corner until a window that is not a child has been added, since that one's
  // place is already relative to the screen. A child at (10, 20) inside a child at (5, 5) of a
  // top-level window at (100, 200) starts at (115, 225).
  for (WindowRecord* p = FindWindow(w->parent); p && (w->style & WS_CHILD);
       w = p, p = FindWindow(p->parent)) {
    rect.left += p->rect.left;
    rect.right += p->rect.left;
    rect.top += p->rect.top;
    rect.bottom += p->rect.top;
    if (!(p->style & WS_CHILD))
      break;
  }
  return rect;
}

// Windows here have no frame of their own (a top-level window's frame is
// the display's window manager's), so the client area is the whole window;
// the window is asked all the same, when it is made and when its size or
// frame changes, as windows expect to be.
void AskClientArea(HWND hwnd, const RECT& rect) {
  NCCALCSIZE_PARAMS params{};
  params.rgrc[0] = rect;
  // What the window writes into |params| is dropped, so it cannot shrink its client area. The lock
  // must be free here, as the window procedure may call back into these functions.
  SendMessageW(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
}

// The right and bottom edges are outside: from 0 to 10, 9 is in and 10 is not. Two windows side by
// side thus never both claim a point on their border, and an empty rectangle contains nothing.
bool Contains(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
         point.y < rect.bottom;
}

// Calls the one hook at index |from|; going on to the next is up to that hook, through
// CallNextHookEx. Past the end the answer is 0, which vetoes nothing.
LRESULT CallHookChain(size_t from, int code, WPARAM wParam, LPARAM lParam) {
  HOOKPROC proc = nullptr;
  {
    // Must come before the lock: CurrentThread may take the same non-recursive mutex itself.
    auto self = CurrentThread();
    std::lock_guard<std::mutex> lock(Lock());
    // The procedure is copied out so it can run with the lock released; a hook may create windows
    // or remove itself.
    if (from < self->cbt_hooks.size())
      proc = self->cbt_hooks[from].proc;
  }
  return proc ? proc(code, wParam, lParam) : 0;
}

}  // namespace

// WM_MOVE and WM_SIZE for what changed between the two rectangles, sent as
// SetWindowPos does or posted for a change the display made.
void TellMoved(HWND hwnd, const RECT& before, const RECT& after, bool post) {
  auto tell = [&](UINT msg, LONG a, LONG b) {
    // Each value is cut to 16 bits, and a negative one survives as its two's complement: (-5, 10)
    // packs to 0x000AFFFB, from which GET_X_LPARAM reads -5 again.
    const LPARAM lParam = MAKELPARAM(static_cast<WORD>(a), static_cast<WORD>(b));
    if (post)
      PostMessageW(hwnd, msg, 0, lParam);
    else
      SendMessageW(hwnd, msg, 0, lParam);
  };
  // Position and size are compared apart, so a window that only grows to the right gets WM_SIZE
  // alone. When both changed, WM_MOVE goes first.
  if (after.left != before.left || after.top != before.top)
    tell(WM_MOVE, after.left, after.top);
  if (after.right - after.left != before.right - before.left ||
      after.bottom - after.top != before.bottom - before.top)
    tell(WM_SIZE, after.right - after.left, after.bottom - after.top);
}

// Starts with the newest hook, at index 0. Older hooks have a say only if it passes the call on
// and returns their answer.
bool RunCbtHooks(int code, WPARAM wParam, LPARAM lParam) {
  return CallHookChain(0, code, wParam, lParam) != 0;
}

void DisplayMovedWindow(HWND hwnd, const RECT& rect) {
  RECT before;
  {
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* w = FindWindow(hwnd);
    if (!w)
      return;
    // The old rectangle is kept for the comparison in TellMoved, which runs after the lock is
    // released, when |w| may no longer be used.
    before = w->rect;
    w->rect = rect;
  }
  TellMoved(hwnd, before, rect, true);
}

// Activation changes nothing in the table and just posts WM_ACTIVATE; losing it also clears the
// focus and foreground entries that belong to |hwnd|.
void DisplayActivated(HWND hwnd, bool active) {
  HWND lost = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (!FindWindow(hwnd))
      return;
    if (!active) {
      // Climbs from the focus window through its parents, so the focus is dropped when it is
      // |hwnd| itself or lies at any depth inside it. The climb ends at a null parent, for which
      // FindWindow answers null.
      for (WindowRecord* w = FindWindow(g_focus); w; w = FindWindow(w->parent)) {
        if (w->hwnd == hwnd) {
          lost = g_focus;
          g_focus = nullptr;
          break;
        }
      }
      if (g_foreground == hwnd)
        g_foreground = nullptr;
    }
  }
  PostMessageW(hwnd, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
  if (lost)
    PostMessageW(lost, WM_KILLFOCUS, 0, 0);
}

}  // namespace ovp::internal

using namespace ovp::internal;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbWndExtra < 0 || wc->cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Held from the duplicate check to the insertion, so two threads cannot both register the same
  // name for one instance.
  std::lock_guard<std::mutex> lock(Lock());
  for (auto& cls : Classes()) {
    if (SameName(cls->name, wc->lpszClassName) && cls->info.hInstance == wc->hInstance) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto cls = std::make_shared<WindowClass>();
  // This copies the caller's string pointers too; the lines below turn them to the class's own
  // strings, so the caller may free its text afterwards.
  cls->info = *wc;
  cls->name = wc->lpszClassName;
  // Menu names may be resource ids rather than text.
  if (reinterpret_cast<uintptr_t>(wc->lpszMenuName) > 0xFFFF)
    cls->menu_name = wc->lpszMenuName;
  cls->info.lpszClassName = cls->name.c_str();
  // A resource number is no pointer to text, so it left |menu_name| empty and is kept as it came.
  cls->info.lpszMenuName = cls->menu_name.empty() ? wc->lpszMenuName : cls->menu_name.c_str();
  Classes().push_back(cls);
  // Guarded by the lock above. The atom is not stored with the class; lookups here go by name.
  static ATOM next_atom = 0xC000;
  return next_atom++;
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance) {
  std::lock_guard<std::mutex> lock(Lock());
  auto& classes = Classes();
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    // The instance must match exactly, for a global class as well; FindClass's second pass has no
    // counterpart here.
    if (SameName((*it)->name, class_name) && (*it)->info.hInstance == instance) {
      // The count goes up in CreateWindowExW and down wherever a window record is removed, so a
      // missed decrement would block this for good.
      if ((*it)->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
      }
      classes.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

// The strings in the answer belong to the class and last as long as it does. |out| may be null to
// ask just whether the class exists.
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSEXW* out) {
  std::lock_guard<std::mutex> lock(Lock());
  auto cls = FindClass(instance, class_name);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (out)
    *out = cls->info;
  return TRUE;
}

// The record enters the table first, so that the hook and the window procedure can already use the
// handle. Then come the CBT hook, WM_NCCREATE, WM_NCCALCSIZE and WM_CREATE, and the back end hears
// of the window last. Each refusal on the way takes the record out again and returns null.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  auto self = CurrentThread();
  HWND hwnd = nullptr;
  RECT rect{};
  // The system's classes exist from the start; here they are made on first
  // use.
  if (class_name && reinterpret_cast<uintptr_t>(class_name) > 0xFFFF &&
      ovp::IsSystemClassName(class_name))
    ovp::RegisterSystemClasses();
  {
    std::lock_guard<std::mutex> lock(Lock());
    auto cls = FindClass(instance, class_name);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parent && !FindWindow(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // A default x overrides |y| as well, and a default width overrides |height|; the default place
    // is the corner and the default size is nothing.
    if (x == CW_USEDEFAULT)
      x = y = 0;
    if (width == CW_USEDEFAULT)
      width = height = 0;
    hwnd = reinterpret_cast<HWND>(g_next_handle.fetch_add(2));
    WindowRecord w;
    w.hwnd = hwnd;
    w.thread = self->id;
    w.cls = cls;
    // Each window has its own copy, so SetWindowLongPtrW can replace the procedure of one window
    // without touching others of the class.
    w.proc = cls->info.lpfnWndProc;
    // Starts as zeros; its size is the limit for the byte offsets that GetWindowLongPtrW and
    // SetWindowLongPtrW accept.
    w.extra.assign(static_cast<size_t>(cls->info.cbWndExtra), 0);
    w.parent = parent;
    w.instance = instance;
    w.style = style;
    w.ex_style = ex_style;
    // For a child window the menu argument carries its number, the one GetDlgItem looks for.
    w.id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
    // A negative size counts as 0: x 10 with width -5 gives left 10 and right 10, so right is
    // never below left.
    w.rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w.text = ToString(window_name);
    rect = w.rect;
    ++cls->windows;
    Windows().emplace(hwnd, std::move(w));
  }
  // Lives on this stack frame and points at the caller's strings, so a window may use it just
  // during the calls below. Default coordinates have been replaced by now.
  CREATESTRUCTW cs{param, instance, menu,  parent, height,     width,
                   y,     x,        static_cast<LONG>(style), window_name, class_name, ex_style};
  CBT_CREATEWNDW cbt{&cs, nullptr};
  // Looks the record up again, since the calls in between may have removed it already; the class
  // count would otherwise go down twice.
  auto abandon = [&] {
    std::lock_guard<std::mutex> lock(Lock());
    if (WindowRecord* w = FindWindow(hwnd)) {
      --w->cls->windows;
      RemoveWindowTimers(*self, hwnd);
      Windows().erase(hwnd);
    }
  };
  // After a veto the record is simply removed: the window has received no message yet, so it gets
  // no WM_DESTROY either.
  if (RunCbtHooks(HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt))) {
    abandon();
    return nullptr;
  }
  if (!CallProcedure(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    // DestroyWindow gives the window its closing messages. A hook may veto that and leave the
    // record standing, so abandon() follows to take it out in either case.
    DestroyWindow(hwnd);
    abandon();
    return nullptr;
  }
  AskClientArea(hwnd, rect);
  // Just -1 refuses here, while WM_NCCREATE refuses with 0; a procedure that returns 0 for
  // WM_CREATE gets its window.
  if (CallProcedure(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    abandon();
    return nullptr;
  }
  // Reported after the window has accepted its creation. A back end may thus see WindowDestroyed
  // for a handle it was never told of, when WM_NCCREATE or WM_CREATE refused.
  ovp::GetWindowBackend().WindowCreated(hwnd, parent, style, rect);
  if (style & WS_VISIBLE)
    ovp::GetWindowBackend().WindowShown(hwnd, true);
  return hwnd;
}

// The order matters to window procedures: WM_DESTROY reaches the parent before its children go,
// WM_NCDESTROY after they are gone, and the record stays until then so both can still read the
// window's data.
BOOL DestroyWindow(HWND hwnd) {
  auto self = CurrentThread();
  {
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* w = FindWindow(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Only the owning thread may destroy a window.
    if (w->thread != self->id) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A WM_DESTROY handler that calls DestroyWindow on its own window lands here, which keeps the
    // teardown from running twice.
    if (w->destroying)
      return TRUE;
    w->destroying = true;
  }
  if (RunCbtHooks(HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0)) {
    std::lock_guard<std::mutex> lock(Lock());
    // The hook ran without the lock, so the old pointer may be stale. Clearing the flag lets a
    // later attempt succeed.
    if (WindowRecord* w = FindWindow(hwnd))
      w->destroying = false;
    return FALSE;
  }
  HWND lost_capture = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    // The window gives up capture, focus and foreground before its WM_DESTROY. The loss of capture
    // is announced to it; that of the focus is not.
    if (g_capture == hwnd) {
      g_capture = nullptr;
      lost_capture = hwnd;
    }
    if (g_focus == hwnd)
      g_focus = nullptr;
    if (g_foreground == hwnd)
      g_foreground = nullptr;
  }
  if (lost_capture)
    CallProcedure(hwnd, WM_CAPTURECHANGED, 0, 0);
  CallProcedure(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> lock(Lock());
    // Collected first and destroyed after the loop: each DestroyWindow takes the lock itself and
    // erases from this map. Windows of other threads are passed over, since DestroyWindow would
    // refuse them.
    for (auto& [child, w] : Windows()) {
      if (w.parent == hwnd && w.thread == self->id)
        children.push_back(child);
    }
  }
  for (HWND child : children)
    DestroyWindow(child);
  CallProcedure(hwnd, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (WindowRecord* w = FindWindow(hwnd)) {
      --w->cls->windows;
      RemoveWindowTimers(*self, hwnd);
      Windows().erase(hwnd);
    }
  }
  // By now the handle is out of the table, so IsWindow already answers FALSE for it.
  ovp::GetWindowBackend().WindowDestroyed(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Lock());
  return FindWindow(hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  // The program is a single process here, numbered 1; a handle without a window gives 0 for both
  // process and thread.
  if (process_id)
    *process_id = w ? 1 : 0;
  return w ? w->thread : 0;
}

// Answers the stored parent whatever the window's style, so also for a window that is not a child.
HWND GetParent(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  return w ? w->parent : nullptr;
}

HWND SetParent(HWND hwnd, HWND parent) {
  // The table knows top-level windows by a null parent; the desktop has no record of its own.
  if (parent == kDesktopWindow)
    parent = nullptr;
  HWND old = nullptr;
  DWORD style = 0;
  RECT rect{};
  {
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* w = FindWindow(hwnd);
    if (!w || (parent && !FindWindow(parent))) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // A window cannot go inside itself or one of its own children.
    for (WindowRecord* p = FindWindow(parent); p; p = FindWindow(p->parent)) {
      // The walk starts at the new parent itself, so it covers |parent| equal to |hwnd| too. A
      // cycle would keep the parent walks here, such as IsChild's, from ending while they hold the
      // lock.
      if (p->hwnd == hwnd) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
    }
    old = w->parent;
    // Style and rectangle stay as they are: WS_CHILD is neither set nor cleared, and the same
    // numbers now count from the new parent's corner.
    w->parent = parent;
    style = w->style;
    rect = w->rect;
  }
  if (old != parent)
    ovp::GetWindowBackend().WindowReparented(hwnd, parent, style, rect);
  // The old parent of a top-level window is the desktop.
  return old ? old : kDesktopWindow;
}

HWND GetDesktopWindow() {
  return kDesktopWindow;
}

HWND GetWindow(HWND hwnd, UINT command) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  if (!w)
    return nullptr;
  // Handles grow with every window made: the map's order is the order of
  // making.
  if (command == GW_CHILD) {
    for (auto& [handle, record] : Windows()) {
      // The first match is the oldest child still alive, not the one on top; a child being
      // destroyed is passed over.
      if (record.parent == hwnd && (record.style & WS_CHILD) && !record.destroying)
        return handle;
    }
    return nullptr;
  }
  if (command == GW_HWNDNEXT) {
    const HWND parent = w->parent;
    const bool child = (w->style & WS_CHILD) != 0;
    // Starts just past |hwnd| itself. A sibling has the same parent and is likewise a child or
    // likewise not, so owned top-level windows do not mix with child windows.
    for (auto it = Windows().upper_bound(hwnd); it != Windows().end(); ++it) {
      if (it->second.parent == parent && ((it->second.style & WS_CHILD) != 0) == child &&
          !it->second.destroying)
        return it->first;
    }
  }
  return nullptr;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool was_disabled = false;
  {
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* w = FindWindow(hwnd);
    if (!w)
      return FALSE;
    was_disabled = (w->style & WS_DISABLED) != 0;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
  }
  // A window that loses its input loses the focus too.
  if (!enable) {
    // Runs with the lock released, because GetFocus, IsChild and SetFocus each take it.
    HWND focus = GetFocus();
    if (focus && (focus == hwnd || IsChild(hwnd, focus)))
      SetFocus(nullptr);
  }
  // Tells the state before the call, not success: TRUE when the window was disabled.
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  if (!w || !point)
    return FALSE;
  // Windows have no frame, so the client area begins at the window's own corner. With the window
  // at (100, 50), the screen point (130, 45) becomes (30, -5).
  const RECT rect = ScreenRect(*w);
  point->x -= rect.left;
  point->y -= rect.top;
  return TRUE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<std::mutex> lock(Lock());
  // Counts any depth of nesting but not the window itself, and goes by the parent links alone,
  // without looking at WS_CHILD.
  for (WindowRecord* w = FindWindow(hwnd); w && w->parent; w = FindWindow(w->parent)) {
    if (w->parent == parent)
      return TRUE;
  }
  return FALSE;
}

// Negative indexes name fixed fields; from 0 up they are byte offsets into the window's extra
// bytes. A result of 0 may be a stored value or a failure, and success leaves the last error
// untouched.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->ex_style);
    case GWLP_USERDATA:
      return w->user_data;
  }
  // The whole value must fit: with 16 extra bytes and 8-byte values, offset 8 is the last one
  // allowed, as 9 + 8 is more than 16.
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  LONG_PTR value;
  // Copied byte by byte because an offset need not be aligned for a LONG_PTR.
  std::memcpy(&value, w->extra.data() + index, sizeof value);
  return value;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // A null procedure is ignored, so an existing one is never replaced by nothing; the current
      // one is returned all the same.
      if (value)
        w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_ID:
      std::swap(old, w->id);
      w->id = value;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(w->style);
      // Just the stored bits change: no message is sent and the back end is not told. Showing or
      // hiding a window goes through ShowWindow.
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->ex_style);
      w->ex_style = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      old = w->user_data;
      w->user_data = value;
      return old;
    case GWLP_HINSTANCE:
    case GWLP_HWNDPARENT:
      // The parent is changed with SetParent, which checks for cycles and tells the back end.
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::memcpy(&old, w->extra.data() + index, sizeof old);
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  return old;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  return w ? CopyText(w->cls->name, buffer, size) : 0;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  return w ? CopyText(w->text, buffer, size) : 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  if (!w)
    return FALSE;
  // A null text empties the title. Neither the window nor the back end is notified.
  w->text = ToString(text);
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard<std::mutex> lock(Lock());
  for (auto& [hwnd, w] : Windows()) {
    // Looks at direct children, not at deeper ones; when two share a number, the one made first is
    // found.
    if (w.parent == dialog && (w.style & WS_CHILD) && w.id == id)
      return hwnd;
  }
  return nullptr;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      // CreateWindowExW takes 0 as a refusal, so a window that leaves this message to the default
      // needs TRUE to come into being.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint clears the paint mark even though nothing is drawn; without it, UpdateWindow
      // would send WM_PAINT again on each call.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETCURSOR: {
      // The class's cursor, when the pointer is in the client area.
      HCURSOR cursor = nullptr;
      {
        // Just the lookup is locked, since SetCursor below takes the lock itself.
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* w = FindWindow(hwnd);
        if (!w || LOWORD(static_cast<DWORD_PTR>(lParam)) != HTCLIENT)
          return FALSE;
        cursor = w->cls ? w->cls->info.hCursor : nullptr;
      }
      if (!cursor)
        return FALSE;
      SetCursor(cursor);
      return TRUE;
    }
    case WM_SYSCOMMAND:
      // The low four bits are masked off before comparing, so 0xF063 still counts as SC_CLOSE. The
      // window gets WM_CLOSE and may decline; by default that message destroys it.
      if ((wParam & 0xFFF0) == SC_CLOSE)
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
      return 0;
  }
  return 0;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Calls |proc| directly on the calling thread. A replacement procedure uses this to pass
  // messages on to the one SetWindowLongPtrW returned.
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

BOOL ShowWindow(HWND hwnd, int command) {
  bool was_visible = false;
  // Commands other than SW_HIDE are treated alike, as showing the window.
  bool visible = command != SW_HIDE;
  {
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* w = FindWindow(hwnd);
    if (!w)
      return FALSE;
    was_visible = (w->style & WS_VISIBLE) != 0;
    if (visible) {
      w->style |= WS_VISIBLE;
      // Just a hidden window that appears needs painting; showing a visible one again leaves its
      // mark alone.
      if (!was_visible)
        w->needs_paint = true;
    } else {
      w->style &= ~WS_VISIBLE;
    }
  }
  // Nothing is sent when the state stays the same. The result is the former visibility, so FALSE
  // is normal for a window shown for the first time.
  if (was_visible != visible) {
    SendMessageW(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
    ovp::GetWindowBackend().WindowShown(hwnd, visible);
  }
  return was_visible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  // Goes by the window's own style bit; a hidden parent does not count.
  return w && (w->style & WS_VISIBLE) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The window sees the move first and may change it.
  WINDOWPOS pos{hwnd, insert_after, x, y, cx, cy, flags};
  SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  // From here on the values in |pos| apply, not the arguments, so the window's changes take
  // effect.
  flags = pos.flags;
  RECT before{}, after{};
  bool raise = false, topmost = false;
  {
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* w = FindWindow(hwnd);
    // Looked up once more, because the window may have been destroyed while it handled the
    // message.
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    before = after = w->rect;
    // Moving keeps the old size, and sizing then works from the new corner. From (10, 10, 110,
    // 60), a move to (20, 30) gives (20, 30, 120, 80), and a size of 200 by 40 makes it (20, 30,
    // 220, 70).
    if (!(flags & SWP_NOMOVE)) {
      after.right = pos.x + (before.right - before.left);
      after.bottom = pos.y + (before.bottom - before.top);
      after.left = pos.x;
      after.top = pos.y;
    }
    if (!(flags & SWP_NOSIZE)) {
      after.right = after.left + std::max(pos.cx, 0);
      after.bottom = after.top + std::max(pos.cy, 0);
    }
    w->rect = after;
    if (!(flags & SWP_NOZORDER)) {
      if (pos.hwndInsertAfter == HWND_TOPMOST)
        w->ex_style |= WS_EX_TOPMOST;
      else if (pos.hwndInsertAfter == HWND_NOTOPMOST)
        w->ex_style &= ~WS_EX_TOPMOST;
      // Other values, such as HWND_BOTTOM or a sibling, raise nothing. HWND_TOP leaves the topmost
      // bit as it was, so a topmost window is still raised as one.
      raise = pos.hwndInsertAfter == HWND_TOP || pos.hwndInsertAfter == HWND_TOPMOST ||
              pos.hwndInsertAfter == HWND_NOTOPMOST;
      topmost = (w->ex_style & WS_EX_TOPMOST) != 0;
    }
  }
  const bool resized = after.right - after.left != before.right - before.left ||
                       after.bottom - after.top != before.bottom - before.top;
  if (resized || (flags & SWP_FRAMECHANGED))
    AskClientArea(hwnd, after);
  TellMoved(hwnd, before, after, false);
  // RECT is four LONGs with no padding between them, so comparing the bytes compares the fields.
  if (std::memcmp(&before, &after, sizeof before) != 0)
    ovp::GetWindowBackend().WindowMoved(hwnd, after);
  if (raise)
    ovp::GetWindowBackend().WindowRaised(hwnd, topmost);
  // Done after the move, so that the window appears at its new place.
  if (flags & SWP_SHOWWINDOW)
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  if (flags & SWP_HIDEWINDOW)
    ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // SWP_NOZORDER makes the null insert-after window, which is also HWND_TOP, mean nothing here.
  BOOL ok = SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (ok && repaint)
    InvalidateRect(hwnd, nullptr, TRUE);
  return ok;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  if (!w || !rect)
    return FALSE;
  *rect = ScreenRect(*w);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  if (!w || !point)
    return FALSE;
  const RECT rect = ScreenRect(*w);
  point->x += rect.left;
  point->y += rect.top;
  return TRUE;
}

HWND WindowFromPoint(POINT point) {
  std::lock_guard<std::mutex> lock(Lock());
  // Hidden, disabled and dying windows are passed over, so the point falls through to what lies
  // behind them.
  const auto shown_at = [&](const WindowRecord& w) {
    return (w.style & WS_VISIBLE) && !(w.style & WS_DISABLED) && !w.destroying &&
           Contains(ScreenRect(w), point);
  };
  // Handles grow with every window made, so the map's order is the order of
  // making and the last match is the one on top.
  HWND found = nullptr;
  for (auto& [hwnd, w] : Windows()) {
    if (!(w.style & WS_CHILD) && shown_at(w))
      found = hwnd;
  }
  // Goes one level deeper each round, to the newest matching child, and stops when no child lies
  // under the point; |found| is then the deepest window reached.
  for (HWND parent = found; parent;) {
    HWND child = nullptr;
    for (auto& [hwnd, w] : Windows()) {
      if ((w.style & WS_CHILD) && w.parent == parent && shown_at(w))
        child = hwnd;
    }
    if (child)
      found = child;
    parent = child;
  }
  return found;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  if (!w || !rect)
    return FALSE;
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
  // With both NOMOVE and NOSIZE set the zeros are ignored, and just the raising is left.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

HWND GetForegroundWindow() {
  std::lock_guard<std::mutex> lock(Lock());
  return FindWindow(g_foreground) ? g_foreground : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Lock());
  if (!FindWindow(hwnd))
    return FALSE;
  // This is only a note in the table: no activation message is sent and the back end is not
  // called.
  g_foreground = hwnd;
  return TRUE;
}

HWND SetCapture(HWND hwnd) {
  HWND previous;
  {
    std::lock_guard<std::mutex> lock(Lock());
    previous = FindWindow(g_capture) ? g_capture : nullptr;
    // A null or unknown handle ends the capture.
    g_capture = FindWindow(hwnd) ? hwnd : nullptr;
  }
  // The loser is told after the lock is released, with the new owner in lParam. Capturing again
  // for the same window sends nothing.
  if (previous && previous != hwnd)
    SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return previous;
}

BOOL ReleaseCapture() {
  HWND previous;
  {
    std::lock_guard<std::mutex> lock(Lock());
    previous = FindWindow(g_capture) ? g_capture : nullptr;
    g_capture = nullptr;
  }
  if (previous)
    SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard<std::mutex> lock(Lock());
  return FindWindow(g_capture) ? g_capture : nullptr;
}

HWND SetFocus(HWND hwnd) {
  HWND previous;
  {
    std::lock_guard<std::mutex> lock(Lock());
    // An unknown handle leaves the focus where it is, while null takes it away from the program's
    // windows.
    if (hwnd && !FindWindow(hwnd))
      return nullptr;
    previous = FindWindow(g_focus) ? g_focus : nullptr;
    g_focus = hwnd;
  }
  if (previous == hwnd)
    return previous;
  // The table is already changed when the messages go out, so GetFocus inside WM_KILLFOCUS answers
  // the new window. The loser hears of it before the winner.
  ovp::GetWindowBackend().FocusChanged(hwnd);
  if (previous)
    SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd)
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND GetFocus() {
  std::lock_guard<std::mutex> lock(Lock());
  return FindWindow(g_focus) ? g_focus : nullptr;
}

// No region is kept: any rectangle marks the whole window for painting.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  (void)rect;
  (void)erase;
  {
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* w = FindWindow(hwnd);
    if (!w)
      return FALSE;
    w->needs_paint = true;
    // The owner may be another thread asleep in its message wait; the wake lets it notice the
    // mark.
    if (ThreadState* t = FindThread(w->thread))
      Wake(*t);
  }
  ovp::GetWindowBackend().WindowInvalidated(hwnd);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  (void)rect;
  std::lock_guard<std::mutex> lock(Lock());
  WindowRecord* w = FindWindow(hwnd);
  if (!w)
    return FALSE;
  // The whole window counts as painted, whatever part was named.
  w->needs_paint = false;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool paint;
  {
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* w = FindWindow(hwnd);
    if (!w)
      return FALSE;
    // Copied under the lock, so that WM_PAINT can be sent without it; a window with nothing to
    // paint gets no message.
    paint = w->needs_paint;
  }
  if (paint)
    SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (!paint)
    return nullptr;
  *paint = PAINTSTRUCT{};
  {
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* w = FindWindow(hwnd);
    if (!w)
      return nullptr;
    // Cleared before the drawing starts, so an InvalidateRect made while painting sets it anew and
    // is not lost.
    w->needs_paint = false;
    paint->rcPaint = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  }
  paint->hdc = GetDC(hwnd);
  return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint && paint->hdc)
    ReleaseDC(hwnd, paint->hdc);
  return TRUE;
}

HHOOK SetWindowsHookExW(int id, HOOKPROC proc, HINSTANCE instance, DWORD thread_id) {
  (void)instance;
  // Only thread hooks of the caller's own thread exist here.
  if (id != WH_CBT || !proc || thread_id != GetCurrentThreadId()) {
    SetLastError(thread_id == 0 ? ERROR_HOOK_NEEDS_HMOD : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Taken before the lock, which CurrentThread may need for itself.
  auto self = CurrentThread();
  std::lock_guard<std::mutex> lock(Lock());
  HHOOK hook = reinterpret_cast<HHOOK>(g_next_handle.fetch_add(2));
  // The newest hook is called first.
  self->cbt_hooks.insert(self->cbt_hooks.begin(), Hook{hook, proc});
  return hook;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto self = CurrentThread();
  std::lock_guard<std::mutex> lock(Lock());
  auto before = self->cbt_hooks.size();
  // Searches the calling thread's hooks alone; a handle set by another thread is not found and
  // gives FALSE.
  std::erase_if(self->cbt_hooks, [hook](const Hook& h) { return h.handle == hook; });
  return self->cbt_hooks.size() != before ? TRUE : FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  size_t next = 0;
  {
    auto self = CurrentThread();
    std::lock_guard<std::mutex> lock(Lock());
    auto& hooks = self->cbt_hooks;
    auto it = std::find_if(hooks.begin(), hooks.end(), [hook](const Hook& h) { return h.handle == hook; });
    if (it == hooks.end())
      return 0;
    // The list runs from newest to oldest, so one index further is the next older hook. With hooks
    // C, B, A, a call from C continues at index 1, with B.
    next = static_cast<size_t>(it - hooks.begin()) + 1;
  }
  return CallHookChain(next, code, wParam, lParam);
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  // Just numbered system cursors exist: an instance, a text name or number 0 gives null.
  if (instance || id == 0 || id > 0xFFFF)
    return nullptr;
  return reinterpret_cast<HCURSOR>(kSystemCursorBase + id);
}

BOOL GetCursorPos(POINT* point) {
  if (!point)
    return FALSE;
  std::lock_guard<std::mutex> lock(Lock());
  *point = g_cursor_pos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  std::lock_guard<std::mutex> lock(Lock());
  // Sets what GetCursorPos answers; the back end is not asked to move the pointer.
  g_cursor_pos = POINT{x, y};
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous;
  bool visible;
  {
    std::lock_guard<std::mutex> lock(Lock());
    previous = g_cursor;
    g_cursor = cursor;
    visible = g_cursor_count >= 0;
  }
  // Setting the same cursor again does not reach the back end. A change made while the cursor is
  // hidden does, with |visible| false.
  if (previous != cursor)
    ovp::GetWindowBackend().CursorChanged(cursor, visible);
  return previous;
}

int ShowCursor(BOOL show) {
  HCURSOR cursor;
  int count;
  bool changed;
  {
    std::lock_guard<std::mutex> lock(Lock());
    const bool was_visible = g_cursor_count >= 0;
    g_cursor_count += show ? 1 : -1;
    count = g_cursor_count;
    // The back end hears just of crossings between 0 and -1. Two hides from 0 give -1, which hides
    // the cursor, then -2; it takes two shows to bring it back.
    changed = was_visible != (count >= 0);
    cursor = g_cursor;
  }
  if (changed)
    ovp::GetWindowBackend().CursorChanged(cursor, count >= 0);
  return count;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> lock(Lock());
  return g_cursor;
}

namespace ovp {

// The reverse of LoadCursorW: 0x7F007F00 gives 0x7F00. Handles outside the range, null among them,
// give 0, which is no valid cursor number.
uintptr_t SystemCursorId(HCURSOR cursor) {
  uintptr_t v = reinterpret_cast<uintptr_t>(cursor);
  return (v > internal::kSystemCursorBase && v <= internal::kSystemCursorBase + 0xFFFF)
             ? v - internal::kSystemCursorBase
             : 0;
}

}  // namespace ovp
