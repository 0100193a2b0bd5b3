/*
 * Turns a native window's messages into the frame, paint and input calls of the base Window, and
 * runs that window's life. Show creates the window and its frame timer; WindowProc finds the
 * object through the window's user data and passes messages to the virtual HandleMessage, where a
 * back end can act first. A timer message ticks and invalidates, and the paint message that
 * follows draws the frame. Placement and bounds have to be in place before Show, which reads them
 * for style, parent and size. Hide destroys the native window but keeps the object; Close also
 * posts the object's deletion.
 */
#include "src/win/window_win.h"

#include <atomic>
#include <cwctype>

#include "platform/win32/gdi.h"
#include "platform/win32/icons.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/monitor.h"
#include "platform/win32/user.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/plugin_module.h"
#include "src/core/app/screen.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/url.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/render_startup.h"
#include "src/core/render/window_controller.h"
#include "src/core/service/system_info.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/win/error_message_box.h"
#include "src/win/screen_win.h"

namespace lumetra {
namespace {

// The frame timer: id 3, every millisecond (the platform raises it to its
// minimum period).
constexpr UINT_PTR kFrameTimerId = 3;
constexpr UINT kFrameTimerMs = 1;
// One wheel notch (120) scrolls 5.
constexpr float kWheelUnitsPerScroll = 24;

constexpr char16_t kOpenHandCursorFile[] = u"openHand.cur";
constexpr char16_t kClosedHandCursorFile[] = u"closedHand.cur";
constexpr char16_t kIconFile[] = u"orvella.ico";
constexpr int kBigIconSize = 32;
constexpr int kSmallIconSize = 16;
// A key message's lParam bit for "Alt was held" (the context code).
constexpr DWORD_PTR kAltContextBit = DWORD_PTR{1} << 29;

// Null means no source. CreateNativeWindow reads it once for each window it makes, so a new source
// changes nothing for windows that exist already.
std::atomic<TopLevelWindowSource> g_top_level_source{nullptr};

// Keeps the low 16 bits of the message and the low 32 of each parameter. Key codes, key flags and
// packed positions fit; a pointer carried in lParam would be cut in a 64-bit process.
NativeEvent MakeNative(UINT msg, WPARAM wParam, LPARAM lParam) {
  return NativeEvent{static_cast<uint16_t>(msg), static_cast<uint32_t>(wParam),
                     static_cast<uint32_t>(lParam)};
}

// The high bit says the key is down at this moment, whatever message is being handled. The low
// bit, a record of earlier presses, is masked out.
bool KeyDown(int vk) {
  return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

}  // namespace

// The fraction goes first, so 256.9 gives 256 and 300 gives 512. Anything below 1, and NaN, which
// fails the comparison, is taken as 1.
float PowerOfTwoAtLeast(float n) {
  const int64_t v = n >= 1 ? static_cast<int64_t>(n) : 1;
  return static_cast<float>(BitmapPower2Buffer::NextPowerOfTwo(v));
}

Matrix4 WindowWin::HalfPixelProjection() const {
  Matrix4 p = projection;
  const float shift = pixels_per_unit > 0 ? -0.5f / pixels_per_unit : 0;
  // Adding multiples of rows 0 and 1 to the translation row is the same as moving each point by
  // (shift, shift) before projecting it. At 100 pixels a unit the shift is -0.005 units, half a
  // pixel; with no scale yet it is 0 and the projection is unchanged.
  for (int j = 0; j < 4; ++j)
    p.at(3, j) += (p.at(0, j) + p.at(1, j)) * shift;
  return p;
}

void SetTopLevelWindowSource(TopLevelWindowSource source) {
  g_top_level_source.store(source);
}

// A key without a mapping here comes back as its own virtual-key code, so letters and digits pass
// through.
int TranslateVirtualKey(int vk, int modifiers) {
  // A bit test for the arrows and exact matches for the clipboard keys: Ctrl+Shift+Left is still a
  // word move, while Ctrl+Shift+C stays a plain 'C'.
  const bool control = (modifiers & kModifierControl) != 0;
  const bool only_shift = modifiers == kModifierShift;
  const bool only_control = modifiers == kModifierControl;
  switch (vk) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
      return vk;
    case VK_UP:
      return kKeyUpArrow;
    case VK_DOWN:
      return kKeyDownArrow;
    case VK_LEFT:
      return control ? kKeyWordLeft : kKeyLeftArrow;
    case VK_RIGHT:
      return control ? kKeyWordRight : kKeyRightArrow;
    case VK_INSERT:
      return only_shift ? kKeyPaste : only_control ? kKeyCopy : kKeyInsert;
    case VK_DELETE:
      return only_shift ? kKeyCut : kKeyDelete;
    case VK_HOME:
      return kKeyHome;
    case VK_END:
      return kKeyEnd;
    case VK_PRIOR:
      return kKeyPageUp;
    case VK_NEXT:
      return kKeyPageDown;
    case VK_SNAPSHOT:
      return kKeyPrintScreen;
    case 'A':
      return only_control ? kKeySelectAll : vk;
    case 'C':
      return only_control ? kKeyCopy : vk;
    case 'V':
      return only_control ? kKeyPaste : vk;
    case 'X':
      return only_control ? kKeyCut : vk;
  }
  // Works because both ranges run without gaps: F5 becomes kKeyF1 + 4. F13 and above keep their
  // virtual-key codes.
  if (vk >= VK_F1 && vk <= VK_F12)
    return kKeyF1 + (vk - VK_F1);
  return vk;
}

int GetKeyboardModifiers() {
  int modifiers = 0;
  if (KeyDown(VK_SHIFT))
    modifiers |= kModifierShift;
  if (KeyDown(VK_CONTROL))
    modifiers |= kModifierControl;
  if (KeyDown(VK_MENU))
    modifiers |= kModifierAlt;
  return modifiers;
}

// Mouse messages carry no flag for Alt. GetKeyState follows the messages this thread has already
// taken, so it matches the moment of the mouse message better than the live keyboard would.
int GetMouseModifiers(WPARAM key_flags) {
  int modifiers = 0;
  if (key_flags & MK_SHIFT)
    modifiers |= kModifierShift;
  if (key_flags & MK_CONTROL)
    modifiers |= kModifierControl;
  if (GetKeyState(VK_MENU) & 0x8000)
    modifiers |= kModifierAlt;
  return modifiers;
}

TextureQuad ToTextureCoordinates(const Bitmap& image, const TextureQuad& corners) {
  return ToTextureCoordinates(image.width(), image.height(), corners);
}

// A 300 by 200 bitmap lies in a 512 by 256 texture, so its far corner (300, 200) becomes about
// (0.586, 0.781) rather than (1, 1).
TextureQuad ToTextureCoordinates(float bitmap_width, float bitmap_height,
                                 const TextureQuad& corners) {
  const float pw = PowerOfTwoAtLeast(bitmap_width);
  const float ph = PowerOfTwoAtLeast(bitmap_height);
  TextureQuad out;
  for (int i = 0; i < 4; ++i) {
    out.uv[2 * i] = corners.uv[2 * i] / pw;
    out.uv[2 * i + 1] = corners.uv[2 * i + 1] / ph;
  }
  return out;
}

WindowWin::WindowWin(WindowController* controller, RendererKind kind) : Window(controller) {
  SystemInfo& info = SystemInfo::Instance();
  // The factory may have fallen back from the kind the choice made.
  info.SetRenderer(kind);
  SystemInfo::RendererFacts facts;
  // Only the selection flag is known this early; a back end can fill the record again once it has
  // a device, as WindowWinD3D does.
  facts.autoselected = GetRendererSelection().autoselected;
  info.FillRendererInfo(info.renderer, facts);
  // During construction this calls WindowWin's own SetCursor even when a derived class overrides
  // it, so an override must not count on seeing the first cursor.
  SetCursor(kCursorArrow);
}

WindowWin::~WindowWin() {
  *alive_ = false;
  // A window deleted without Close must not leave a native window whose
  // messages would reach the deleted object.
  if (native_window) {
    // With the user data cleared, WindowProc sends the closing messages to the default procedure
    // and HandleMessage never sees WM_DESTROY. A back end that frees its device on that message
    // has to destroy the window in its own destructor.
    SetWindowLongPtrW(native_window, GWL_USERDATA, 0);
    DestroyWindow(native_window);
    native_window = nullptr;
  }
  if (big_icon)
    DestroyIcon(big_icon);
  if (small_icon)
    DestroyIcon(small_icon);
  // Cursors loaded from files belong to this window and are destroyed here. The ones LoadCursorW
  // gives are shared by the system and must not be.
  for (HCURSOR& c : file_cursors_) {
    if (c) {
      // A cursor must not be destroyed while it is the one on show, so it is taken off first.
      if (::GetCursor() == c)
        ::SetCursor(nullptr);
      DestroyCursor(c);
    }
    c = nullptr;
  }
  screen.reset();
}

// The host is kept only for the embedded mode. The two flags become window styles in
// CreateNativeWindow, so they have no effect on a native window that already exists; the bounds
// do.
void WindowWin::SetPlacement(std::shared_ptr<Screen> on, int mode, HWND host, const LmRect& rect) {
  placement_mode = mode;
  screen = std::move(on);
  if (mode == kPlacementFullScreen || mode == kPlacementPopup)
    popup = true;
  if (mode == kPlacementEmbedded) {
    embedded = true;
    host_window = host;
  }
  SetBounds(rect);
}

// The object must come from new, and Close may run once only, as it posts a delete. Here the user
// data is still set, so the back end does get its WM_DESTROY.
void WindowWin::Close() {
  DCHECK_ON_APPLICATION_THREAD();
  if (native_window) {
    DestroyWindow(native_window);
    native_window = nullptr;
    shown = false;
  }
  // The caller may go on using the window until the current message ends.
  ApplicationQueue()->Post([this] { delete this; });
}

void* WindowWin::GetNativeHandle() {
  return native_window;
}

// The system keeps a display count, not a flag, so two hides would need two shows. pointer_hidden
// lets through changes alone, which keeps this window's share of the count at 0 or -1. A hide
// asked for while the pointer is elsewhere is dropped, not remembered.
void WindowWin::ShowCursor(bool hidden) {
  if (!shown)
    return;
  // Hiding takes effect only while the pointer is over the window; showing
  // always does.
  if (hidden != pointer_hidden && (mouse_inside || pointer_hidden)) {
    ::ShowCursor(hidden ? FALSE : TRUE);
    pointer_hidden = hidden;
  }
}

// On a window already shown this only raises it and gives it the focus.
void WindowWin::Show() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!shown) {
    shown = true;
    // Creation sends WM_CREATE and other messages before it returns, so HandleMessage already runs
    // inside this call.
    CreateNativeWindow();
    ShowWindow(native_window, SW_SHOWNORMAL);
    frame_timer_id = SetTimer(native_window, kFrameTimerId, kFrameTimerMs, nullptr);
    // Sets the view up from the stored bounds. It must come before ApplyViewport, which loads the
    // projection and viewport into the device.
    Resize(bounds.width, bounds.height);
    ResetInputState();
    // Starts the tick clock afresh: after a Hide the old value would date from before the window
    // went.
    last_tick_time = GetTickTime();
    redraw_needed = true;
    ApplyViewport();
  }
  BringWindowToTop(native_window);
  SetFocus(native_window);
  SetForegroundWindow(native_window);
}

// The user data stays set during DestroyWindow, so a back end can release its device on WM_DESTROY
// and make a new one at the next Show.
void WindowWin::Hide() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!shown)
    return;
  shown = false;
  ShowWindow(native_window, SW_HIDE);
  KillTimer(native_window, frame_timer_id);
  DestroyWindow(native_window);
  // The handle is dead now: a later Show makes a new window instead of
  // showing this one.
  native_window = nullptr;
  // Lets CreateNativeWindow run again; it returns at once while this is set.
  created = false;
  frame_timer_id = 0;
  // The leave notification was tied to the destroyed window, so the next one has to ask for its
  // own.
  mouse_inside = false;
}

void WindowWin::ToggleFullScreen() {
  DCHECK_ON_APPLICATION_THREAD();
  LONG_PTR style = GetWindowLongPtrW(native_window, GWL_STYLE);
  if (placement_mode == kPlacementFullScreen) {
    // SetParent does not touch the style bits, so child and pop-up are swapped by hand in both
    // directions.
    style = (style | WS_CHILD) & ~static_cast<LONG_PTR>(WS_POPUP);
    SetWindowLongPtrW(native_window, GWL_STYLE, style);
    SetParent(native_window, host_window);
    RECT host;
    // A child's position counts from its parent, hence 0, 0. A host from (100, 50) to (900, 650)
    // gives 800 by 600. If the host is gone the window keeps its size.
    if (GetWindowRect(host_window, &host))
      MoveWindow(native_window, 0, 0, host.right - host.left, host.bottom - host.top, FALSE);
    placement_mode = kPlacementEmbedded;
    return;
  }
  style = (style & ~static_cast<LONG_PTR>(WS_CHILD)) | WS_POPUP;
  SetWindowLongPtrW(native_window, GWL_STYLE, style);
  SetParent(native_window, nullptr);
  placement_mode = kPlacementFullScreen;
  // The monitor is the one showing the host window, or the primary one when there is no host.
  ScreenWin monitor(MonitorFromWindow(host_window, MONITOR_DEFAULTTOPRIMARY));
  SetBounds(monitor.GetBounds());
  SetWindowPos(native_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
}

// With the parent at (100, 50), a child at screen (300, 200) moved by (10, 0) goes to (210, 150).
// The bounds are not touched here; WM_MOVE updates them.
bool WindowWin::MoveBy(int dx, int dy) {
  RECT r;
  if (!GetWindowRect(native_window, &r))
    return false;
  // The window rectangle is on the screen; a child moves in its parent's
  // client area, so its position is taken back there first.
  int x = r.left, y = r.top;
  RECT parent;
  HWND up = GetParent(native_window);
  if (up && (GetWindowLongPtrW(native_window, GWL_STYLE) & WS_CHILD) && GetWindowRect(up, &parent)) {
    x -= parent.left;
    y -= parent.top;
  }
  SetWindowPos(native_window, nullptr, x + dx, y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return true;
}

// The native window gets whole pixels, so a width of 799.6 becomes 799, and the move and size
// messages then write the whole numbers back into the bounds. Without a native window the bounds
// just wait for CreateNativeWindow.
void WindowWin::SetBounds(const LmRect& rect) {
  bounds = rect;
  if (native_window) {
    SetWindowPos(native_window, nullptr, static_cast<int>(rect.x), static_cast<int>(rect.y),
                 static_cast<int>(rect.width), static_cast<int>(rect.height), 0);
  }
}

bool WindowWin::IsShown() {
  return shown;
}

bool WindowWin::IsVisible() {
  return shown;
}

// Gives null for an unknown kind or a file that cannot be loaded. A failed file is tried again at
// the next request. Callers must not destroy the result.
HCURSOR WindowWin::LoadCursorForKind(CursorKind kind) {
  switch (kind) {
    case kCursorArrow:
      return LoadCursorW(nullptr, IDC_ARROW);
    case kCursorIBeam:
      return LoadCursorW(nullptr, IDC_IBEAM);
    case kCursorHand:
      return LoadCursorW(nullptr, IDC_HAND);
    case kCursorOpenHand:
    case kCursorClosedHand: {
      // The index is 0 or 1 only while the closed hand directly follows the open hand in
      // CursorKind.
      HCURSOR& c = file_cursors_[kind - kCursorOpenHand];
      if (!c) {
        const std::u16string path =
            GetResourcePath(kind == kCursorOpenHand ? kOpenHandCursorFile : kClosedHandCursorFile);
        c = path.empty() ? nullptr : LoadCursorFromFileW(path.c_str());
      }
      return c;
    }
  }
  return nullptr;
}

// The handle is kept because WM_SETCURSOR sets it again whenever the pointer moves over the
// window.
void WindowWin::SetCursor(CursorKind kind) {
  if (kind == cursor_kind)
    return;
  cursor = LoadCursorForKind(kind);
  ::SetCursor(cursor);
  cursor_kind = kind;
}

void WindowWin::ShowOutOfMemory(bool silent) {
  if (silent || suspended)
    return;
  // Set before the message is shown, so a paint that arrives while it is up fills with black
  // instead of drawing and reporting again.
  suspended = true;
  const std::u16string title = GetLocalizedString("graphics.out-of-memory.title");
  const std::u16string text = GetLocalizedString("graphics.out-of-memory.description");
  ShowErrorMessageWithHelp(native_window, text, title);
}

// Any request other than ICON_BIG gets the small icon. The icons are loaded unshared, so the
// destructor destroys them; a failed load gives null and is tried again next time.
HICON WindowWin::GetIcon(WPARAM which) {
  const bool big = which == ICON_BIG;
  HICON& icon = big ? big_icon : small_icon;
  if (!icon) {
    const std::u16string path = GetResourcePath(kIconFile);
    const int size = big ? kBigIconSize : kSmallIconSize;
    if (!path.empty())
      icon = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
  }
  return icon;
}

bool WindowWin::BoundsMatchScreen() {
  if (!screen)
    return false;
  const LmRect s = screen->GetBounds();
  return bounds.x == s.x && bounds.y == s.y && bounds.width == s.width && bounds.height == s.height;
}

// The view's height maps to -1..1 with y growing downwards, and its width to plus or minus w / h.
// For a 4 by 3 view at 200 pixels a unit, client (400, 300) is (0, 0) and (800, 0) is about (1.33,
// -1). Positions are signed, since a captured pointer can be left of or above the window.
std::pair<float, float> WindowWin::ClientToPlane(LPARAM lParam) const {
  const float x = static_cast<float>(GET_X_LPARAM(lParam));
  const float y = static_cast<float>(GET_Y_LPARAM(lParam));
  const float w = view_rect.width, h = view_rect.height, s = pixels_per_unit;
  // Before the first resize there is no plane to map onto.
  if (s <= 0 || h <= 0)
    return {0.0f, 0.0f};
  return {2 * x / (s * h) - w / h, 2 * y / (s * h) - 1};
}

void WindowWin::CreateNativeWindow() {
  if (created)
    return;
  if (!host_window && !IsProcessImageName(kBrowserImageName)) {
    if (TopLevelWindowSource source = g_top_level_source.load())
      host_window = source();
  }
  HINSTANCE module = GetPluginModuleHandle();
  WNDCLASSEXW info{};
  // The class is registered by the first window and found by the later ones.
  if (!GetClassInfoExW(module, kWindowClassName, &info)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Without CS_DBLCLKS the double-click messages handled below would never come. CS_OWNDC gives
    // the window a device context of its own for its whole life.
    wc.style = CS_OWNDC | CS_DBLCLKS;
    wc.lpfnWndProc = &WindowWin::WindowProc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszMenuName = u"";
    wc.lpszClassName = kWindowClassName;
    RegisterClassExW(&wc);
  }
  DWORD style = 0;
  if (BoundsMatchScreen())
    style |= WS_MAXIMIZE;
  if (embedded)
    style |= WS_CHILD;
  if (popup)
    style |= WS_POPUP;
  native_window = CreateWindowExW(0, kWindowClassName, kWindowTitle, style, static_cast<int>(bounds.x),
                                  static_cast<int>(bounds.y), static_cast<int>(bounds.width),
                                  static_cast<int>(bounds.height), host_window, nullptr, module, this);
  // Stays false when creation fails, so a later call can try again.
  created = native_window != nullptr;
}

LRESULT WindowWin::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowWin* window;
  if (msg == WM_CREATE) {
    window = static_cast<WindowWin*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(window));
  } else {
    window = reinterpret_cast<WindowWin*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
  }
  // Some messages, WM_NCCREATE among them, come before WM_CREATE has stored the object, so they
  // get the default handling.
  if (!window)
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  const LRESULT result = window->HandleMessage(hwnd, msg, wParam, lParam);
  // Nothing may reach the object through a window that is gone.
  if (msg == WM_NCDESTROY)
    SetWindowLongPtrW(hwnd, GWL_USERDATA, 0);
  return result;
}

// The toggle is posted so that the window is not restyled inside the message that asked for it.
// When the task runs, the window may be gone or may have left full screen by other means, so both
// are checked again.
void WindowWin::PostFullScreenExit() {
  std::weak_ptr<bool> alive = alive_;
  ApplicationQueue()->Post([this, alive] {
    auto still = alive.lock();
    if (!still || !*still || !controller)
      return;
    Window* window = controller->GetWindow();
    if (window && window->placement_mode == kPlacementFullScreen)
      controller->ToggleFullScreen();
  });
}

void WindowWin::MouseButton(UINT msg, WPARAM wParam, LPARAM lParam, bool pressed, int button,
                            int clicks) {
  const auto [x, y] = ClientToPlane(lParam);
  HandleMouseButton(MakeNative(msg, wParam, lParam), pressed, button, clicks,
                    GetMouseModifiers(wParam), x, y);
}

// A case that breaks goes on to the default procedure at the end; a case that returns keeps the
// message from it.
LRESULT WindowWin::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const NativeEvent native = MakeNative(msg, wParam, lParam);
  switch (msg) {
    case WM_MOVE:
      // Signed: a window on a monitor left of or above the primary one has
      // negative coordinates.
      bounds.x = static_cast<float>(GET_X_LPARAM(lParam));
      bounds.y = static_cast<float>(GET_Y_LPARAM(lParam));
      break;
    case WM_SIZE: {
      const float width = LOWORD(static_cast<DWORD_PTR>(lParam));
      const float height = HIWORD(static_cast<DWORD_PTR>(lParam));
      bounds.width = width;
      bounds.height = height;
      Resize(width, height);
      ApplyViewport();
      break;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE && placement_mode == kPlacementFullScreen && controller &&
          controller->GetWindow())
        controller->ToggleFullScreen();
      break;
    case WM_KILLFOCUS:
      if (FocusChain* chain = controller ? controller->GetFocusChain() : nullptr)
        chain->DropFocus();
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (suspended) {
        // Even the black fill needs BeginPaint and EndPaint: they mark the area as painted, and
        // without that the system would send WM_PAINT again and again.
        BeginPaint(hwnd, &ps);
        FillRect(ps.hdc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(hwnd, &ps);
        return 0;
      }
      // BeginPaint clips to the invalid area. Widening that to the whole client area first lets
      // the frame be drawn in full.
      InvalidateRect(hwnd, nullptr, FALSE);
      BeginPaint(hwnd, &ps);
      paint_dc = ps.hdc;
      Paint();
      paint_dc = nullptr;
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Claims the background is erased, so the class brush never flashes between frames.
      return 1;
    case WM_SETCURSOR:
      ::SetCursor(cursor);
      // Stops the default handling, which would put the class's arrow back.
      return 1;
    case WM_WINDOWPOSCHANGING: {
      // Every move also raises the window.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      // Also overrides callers that pass SWP_NOZORDER, as MoveBy does: with the flag left set, the
      // system would ignore hwndInsertAfter.
      pos->flags &= ~SWP_NOZORDER;
      pos->hwndInsertAfter = HWND_TOP;
      break;
    }
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(GetIcon(wParam));
    case WM_KEYDOWN:
    case WM_KEYUP:
    // Keys with Alt held come this way; the wall takes Alt+Left and
    // Alt+Right for its history, and the default handling still runs.
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      const bool system = msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP;
      // Whether Alt was held when the key came, which the keyboard's state
      // no longer says once Alt has been let go.
      const bool alt_held = (static_cast<DWORD_PTR>(lParam) & kAltContextBit) != 0;
      // Alt itself, and F10 alone, are the system's.
      if (system && (wParam == VK_MENU || !alt_held))
        break;
      const int modifiers = GetKeyboardModifiers() | (system ? kModifierAlt : 0);
      int code = TranslateVirtualKey(static_cast<int>(wParam), modifiers);
      if (code == 0)
        code = static_cast<int>(wParam);
      HandleKey(native, static_cast<uint16_t>(code), msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN,
                modifiers);
      break;
    }
    case WM_CHAR:
      // Control characters such as Backspace (8) and Enter (13) already came as key messages, so
      // they are not passed on as text.
      if (!std::iswcntrl(static_cast<wint_t>(wParam)))
        HandleChar(native, static_cast<char16_t>(wParam));
      break;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off before
      // comparing.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // Closing only leaves full screen; the window stays.
          if (shown)
            PostFullScreenExit();
          return 0;
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
          if (shown)
            return 0;
          break;
      }
      break;
    case WM_TIMER:
      if (wParam != frame_timer_id || frame_timer_id == 0)
        break;
      Tick();
      // Painting is left to WM_PAINT, which the system gives only when no other messages wait.
      // Several ticks before it make one paint, not a queue of them.
      if (redraw_needed)
        InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_MOUSEMOVE: {
      // A leave request serves once. WM_MOUSELEAVE clears the flag, and the next move asks again;
      // a failed request is also repeated at the next move.
      if (!mouse_inside) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
        mouse_inside = TrackMouseEvent(&track) != FALSE;
      }
      const auto [x, y] = ClientToPlane(lParam);
      HandleMouseMove(native, GetMouseModifiers(wParam), x, y);
      break;
    }
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      // Captures the mouse so that a drag goes on, and its release arrives, outside the window.
      SetCapture(hwnd);
      MouseButton(msg, wParam, lParam, true, 0, double_click + 1);
      break;
    case WM_LBUTTONUP:
      // A double click arrives as down, up, double-click, up. The flag is set by the third, so
      // this last release counts 2 and a plain one counts 1. It is cleared only after use.
      MouseButton(msg, wParam, lParam, false, 0, double_click + 1);
      ReleaseCapture();
      double_click = false;
      break;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      SetFocus(hwnd);
      MouseButton(msg, wParam, lParam, true, msg == WM_RBUTTONDOWN ? 1 : 2, double_click + 1);
      double_click = false;
      break;
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      MouseButton(msg, wParam, lParam, false, msg == WM_RBUTTONUP ? 1 : 2, double_click + 1);
      double_click = false;
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      MouseButton(msg, wParam, lParam, true,
                  msg == WM_LBUTTONDBLCLK ? 0 : msg == WM_RBUTTONDBLCLK ? 1 : 2, 2);
      double_click = true;
      break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      // A full notch of 120 gives 5; finer wheels send smaller steps, such as 24 for 1, which the
      // float division keeps.
      const float delta = GET_WHEEL_DELTA_WPARAM(wParam) / kWheelUnitsPerScroll;
      const int modifiers = GetMouseModifiers(GET_KEYSTATE_WPARAM(wParam));
      if (msg == WM_MOUSEWHEEL)
        HandleScrollWheel(native, modifiers, 0, delta);
      else
        HandleScrollWheel(native, modifiers, delta, 0);
      break;
    }
    case WM_MOUSELEAVE:
      // Leaving releases every button, which ends any capture.
      for (int button = 0; button < 3; ++button)
        HandleMouseButton(native, false, button, 1, 0, 0, 0);
      HandleMouseLeave();
      mouse_inside = false;
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace lumetra
