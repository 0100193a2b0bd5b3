// The X11 display back end: X windows for the shown windows of the table,
// and the server's events as the platform's messages.

#include "platform/win32/x11_backend.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/win32/icons.h"
#include "platform/win32/input.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/sync.h"
#include "platform/win32/text.h"
#include "platform/win32/user.h"
#include "platform/win32/user_state.h"
#include "platform/win32/window_backend.h"
#include "platform/win32/x11_display.h"

// Xlib last: its macros (None, True, Status ...) must not reach the
// platform's headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>

namespace ovp {
namespace {

constexpr long kEventMask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                            ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | FocusChangeMask;

// X pointer buttons.
constexpr unsigned kButtonLeft = 1;
constexpr unsigned kButtonMiddle = 2;
constexpr unsigned kButtonRight = 3;
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;
constexpr unsigned kWheelLeft = 6;
constexpr unsigned kWheelRight = 7;

// The key message's lParam: repeat count 1, the scan code (the X keycode),
// the extended-key bit, the Alt context bit, the previous state and the
// transition bit.
constexpr LPARAM kExtendedKey = LPARAM{1} << 24;
constexpr LPARAM kAltContext = LPARAM{1} << 29;
constexpr LPARAM kPreviousDown = LPARAM{1} << 30;
constexpr LPARAM kReleased = LPARAM{1} << 31;

// System cursors as the X cursor font has them.
struct SystemCursor {
  uintptr_t id;
  unsigned shape;
};
constexpr SystemCursor kSystemCursors[] = {
    {32512, XC_left_ptr},  // IDC_ARROW
    {32513, XC_xterm},     // IDC_IBEAM
    {32514, XC_watch},     // IDC_WAIT
    {32649, XC_hand2},     // IDC_HAND
    {32646, XC_fleur},     // IDC_SIZEALL
    {32644, XC_sb_h_double_arrow},  // IDC_SIZEWE
};

// Smaller draws go down the socket: a round trip to the server would cost
// them more than the copy it saves.
constexpr int64_t kSharedPutPixels = 64 * 1024;

std::atomic<int> g_errors{0};
XErrorHandler g_previous_handler = nullptr;
Display* g_error_display = nullptr;

int CountError(Display* display, XErrorEvent* error) {
  if (display == g_error_display) {
    ++g_errors;
    return 0;
  }
  return g_previous_handler ? g_previous_handler(display, error) : 0;
}

bool IsExtendedKey(int vk) {
  switch (vk) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
    case VK_RCONTROL:
    case VK_RMENU:
    case VK_DIVIDE:
      return true;
  }
  return false;
}

// The code a key message carries: the side-specific modifiers become the
// shared one, as the platform reports them.
int MessageKey(int vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
  }
  return vk;
}

WORD MouseKeyFlags(unsigned state) {
  WORD flags = 0;
  if (state & Button1Mask)
    flags |= MK_LBUTTON;
  if (state & Button2Mask)
    flags |= MK_MBUTTON;
  if (state & Button3Mask)
    flags |= MK_RBUTTON;
  if (state & ShiftMask)
    flags |= MK_SHIFT;
  if (state & ControlMask)
    flags |= MK_CONTROL;
  return flags;
}

// The modifiers the event's state holds, so a key pressed while another
// program had the keyboard is still known to be down.
void SyncModifiers(unsigned state) {
  struct Modifier {
    unsigned mask;
    int shared, left, right;
  };
  static constexpr Modifier kModifiers[] = {
      {ShiftMask, VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
      {ControlMask, VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
      {Mod1Mask, VK_MENU, VK_LMENU, VK_RMENU},
  };
  for (const Modifier& m : kModifiers) {
    const bool held = (state & m.mask) != 0;
    if (held == ((GetAsyncKeyState(m.shared) & 0x8000) != 0))
      continue;
    if (held) {
      SetKeyState(m.left, true);
    } else {
      SetKeyState(m.left, false);
      SetKeyState(m.right, false);
    }
  }
}

// The character of a keysym: Latin-1 and the Unicode keysyms map directly.
uint32_t KeysymToUnicode(KeySym keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
    return static_cast<uint32_t>(keysym);
  if ((keysym & 0xFF000000) == 0x01000000)
    return static_cast<uint32_t>(keysym & 0x00FFFFFF);
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
    return static_cast<uint32_t>('0' + (keysym - XK_KP_0));
  switch (keysym) {
    case XK_EuroSign:
      return 0x20AC;
    case XK_KP_Space:
      return ' ';
    case XK_KP_Multiply:
      return '*';
    case XK_KP_Add:
      return '+';
    case XK_KP_Subtract:
      return '-';
    case XK_KP_Decimal:
      return '.';
    case XK_KP_Divide:
      return '/';
    case XK_KP_Equal:
      return '=';
  }
  return 0;
}

// What the table says of a window, read before the back end's lock is
// taken (the table's lock is never taken under it).
struct WindowFacts {
  HWND hwnd = nullptr;
  HWND parent = nullptr;
  DWORD thread = 0;
  DWORD style = 0;
  RECT rect{};
  std::u16string title;
};

// What the back end keeps of a shown window: the table's facts as they
// were last told, and its X window.
struct Mirror : WindowFacts {
  ::Window xwin = 0;
  Visual* visual = nullptr;  // null: the screen's default
  int depth = 0;
  Colormap colormap = 0;
  XIC input_context = nullptr;
  bool visible = false;
  bool map_requested = false;
  bool map_confirmed = false;
  bool override_redirect = false;
  // Requests of ours with a lower number made the configure and focus
  // events still on their way; those are echoes, not news.
  unsigned long configure_serial = 0;
  unsigned long focus_serial = 0;
};

bool ReadFacts(HWND hwnd, WindowFacts* facts) {
  RECT screen;
  if (!GetWindowRect(hwnd, &screen))
    return false;
  facts->hwnd = hwnd;
  facts->thread = GetWindowThreadProcessId(hwnd, nullptr);
  facts->style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  // Only a child lives inside its parent; any other window with a parent
  // is a top-level window that the parent merely owns.
  facts->parent = (facts->style & WS_CHILD) ? GetParent(hwnd) : nullptr;
  facts->rect = screen;
  RECT parent;
  if (facts->parent && GetWindowRect(facts->parent, &parent)) {
    facts->rect.left -= parent.left;
    facts->rect.right -= parent.left;
    facts->rect.top -= parent.top;
    facts->rect.bottom -= parent.top;
  }
  char16_t text[256];
  const int n = GetWindowTextW(hwnd, text, 256);
  facts->title.assign(text, static_cast<size_t>(std::max(n, 0)));
  return true;
}

// The facts of |hwnd| and of each ancestor, nearest first.
std::vector<WindowFacts> ReadChain(HWND hwnd) {
  std::vector<WindowFacts> chain;
  for (HWND h = hwnd; h && chain.size() < 64; h = chain.back().parent) {
    WindowFacts facts;
    if (!ReadFacts(h, &facts))
      break;
    chain.push_back(facts);
  }
  return chain;
}

bool IsPopupOnly(DWORD style) {
  return (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION;
}

bool IsLittleEndian() {
  const uint16_t one = 1;
  return *reinterpret_cast<const uint8_t*>(&one) == 1;
}

// Where a channel of 8 bits goes in a pixel of a visual's |mask|, and back.
int MaskShift(unsigned long mask) {
  int shift = 0;
  while (shift < 63 && !((mask >> shift) & 1))
    ++shift;
  return shift;
}

unsigned long PlaceChannel(unsigned long mask, uint32_t value) {
  if (!mask)
    return 0;
  const int shift = MaskShift(mask);
  return ((value * (mask >> shift) + 127) / 255) << shift;
}

uint32_t TakeChannel(unsigned long mask, unsigned long pixel) {
  if (!mask)
    return 0;
  const int shift = MaskShift(mask);
  const unsigned long top = mask >> shift;
  return static_cast<uint32_t>((((pixel & mask) >> shift) * 255 + top / 2) / top);
}

class X11Backend : public WindowBackend {
 public:
  bool Open(const char* name);
  void Close();
  bool IsOpen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return display_ != nullptr;
  }

  void WindowDestroyed(HWND hwnd) override;
  void WindowShown(HWND hwnd, bool visible) override;
  void WindowMoved(HWND hwnd, const RECT& rect) override;
  void WindowReparented(HWND hwnd, HWND parent, DWORD style, const RECT& rect) override;
  void WindowRaised(HWND hwnd, bool topmost) override;
  void FocusChanged(HWND hwnd) override;
  void CursorChanged(HCURSOR cursor, bool visible) override;
  void CursorDestroyed(HCURSOR cursor) override;
  bool ShowsPixels() const override { return true; }
  void FillRect(HWND hwnd, const RECT& rect, DWORD rgb) override;
  void DrawPixels(HWND hwnd, int x, int y, int width, int height, const uint32_t* pixels,
                  int pitch) override;
  bool ReadScreen(const RECT& rect, uint32_t* pixels) override;
  int InputDescriptor(DWORD thread) override;
  void ReadInput() override;

  Display* display() {
    std::lock_guard<std::mutex> lock(mutex_);
    return display_;
  }
  int screen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return screen_;
  }
  ::Window DrawableFor(HWND hwnd, Visual* visual, int depth);
  ::Window WindowOf(HWND hwnd);
  X11Resources Resources();
  void Sync() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!display_)
        return;
      XSync(display_, False);
    }
    // The wait took in what had arrived; it goes on to the windows now,
    // not when their thread next wakes.
    ReadInput();
  }

 private:
  using Actions = std::vector<std::function<void()>>;

  ::Window MakeDrawable(HWND hwnd, Visual* visual, int depth);

  // All below: with mutex_ held.
  Mirror* Find(HWND hwnd);
  HWND FindByX(::Window xwin);
  Mirror& Adopt(const std::vector<WindowFacts>& chain);
  bool EnsureX(Mirror& m);
  void DestroyX(Mirror& m);
  void Forget(HWND hwnd);
  void Place(Mirror& m);
  void UpdateMapping(Mirror& m);
  bool Viewable(const Mirror& m);
  void FocusX(Mirror& m);
  ::Window ParentX(const Mirror& m);
  Cursor CursorFor(HCURSOR cursor);
  void DefineCursor(::Window xwin);
  void ReadScreens();
  // The window manager's work area of the current desktop, if it set one.
  std::optional<X11Monitor> ReadWorkArea();
  void Translate(XEvent& ev, Actions& actions);
  void TranslateKey(XKeyEvent& ev, HWND hwnd, Actions& actions);
  void TranslateButton(XButtonEvent& ev, HWND hwnd, Actions& actions);
  void TranslateConfigure(XConfigureEvent& ev, HWND hwnd, Actions& actions);
  // |x|, |y| in the window, |root_x|, |root_y| on the server's screen.
  void PointerMoved(HWND hwnd, int x, int y, int root_x, int root_y, unsigned state, Time time,
                    Actions& actions);
  void AddOwner(DWORD thread);
  void RemoveOwner(DWORD thread);
  // The number of a no-op request sent now: events with a lower serial were
  // made by the requests before it.
  unsigned long Mark();
  // Shows the rows on |xwin| through the shared segment; false when the
  // server cannot take them that way.
  bool PutShared(::Window xwin, GC gc, Visual* visual, int x, int y, int width, int height,
                 const uint32_t* pixels, int pitch);
  void FreeShared();

  std::mutex mutex_;
  Display* display_ = nullptr;
  // A window's pixels go to a local server through this segment rather than
  // down the socket: one copy into it, one out of it on the server's side.
  // Made on the first large draw, grown when a larger one comes.
  XShmSegmentInfo shared_{};
  size_t shared_bytes_ = 0;
  bool shared_tried_ = false;
  bool shared_usable_ = false;
  int screen_ = 0;
  ::Window root_ = 0;
  Atom wm_protocols_ = 0, wm_delete_window_ = 0, net_wm_name_ = 0, utf8_string_ = 0;
  Atom net_workarea_ = 0, net_current_desktop_ = 0;
  int randr_event_base_ = -1;
  XIM input_method_ = nullptr;
  std::map<HWND, Mirror> mirrors_;
  std::map<::Window, HWND> by_x_;
  std::map<HCURSOR, Cursor> cursors_;
  Cursor blank_cursor_ = 0;
  HCURSOR cursor_ = nullptr;
  bool cursor_visible_ = true;
  ::Window pointer_window_ = 0;
  HWND focus_ = nullptr;
  POINT origin_{};

  // What was read and is still to be posted to the windows, oldest first,
  // and whether a thread is posting it now.
  std::mutex actions_mutex_;
  std::deque<std::function<void()>> pending_actions_;
  bool posting_ = false;

  // The threads that own windows on the server, and the connection's
  // descriptor: read under the table's lock, so they have a lock of their
  // own that guards nothing else.
  std::mutex owners_mutex_;
  std::map<DWORD, int> owners_;
  int fd_ = -1;
};

X11Backend& Backend() {
  // Never deleted: a thread woken from its poll may still call it after the
  // back end was uninstalled; it then finds no display and returns.
  static auto* backend = new X11Backend();
  return *backend;
}

bool X11Backend::Open(const char* name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (display_)
    return true;
  // Before the connection: OpenGL and the back end share it across threads.
  XInitThreads();
  Display* display = XOpenDisplay(name);
  if (!display)
    return false;
  display_ = display;
  g_error_display = display;
  g_errors = 0;
  XErrorHandler previous = XSetErrorHandler(CountError);
  if (previous != CountError)
    g_previous_handler = previous;
  screen_ = DefaultScreen(display);
  root_ = RootWindow(display, screen_);
  wm_protocols_ = XInternAtom(display, "WM_PROTOCOLS", False);
  wm_delete_window_ = XInternAtom(display, "WM_DELETE_WINDOW", False);
  net_wm_name_ = XInternAtom(display, "_NET_WM_NAME", False);
  utf8_string_ = XInternAtom(display, "UTF8_STRING", False);
  net_workarea_ = XInternAtom(display, "_NET_WORKAREA", False);
  net_current_desktop_ = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
  // A window manager sets the work area on the root and changes it there.
  XSelectInput(display, root_, PropertyChangeMask);
  // Asked of the server first: the RandR library keeps a record of every
  // display it is asked about, which it never frees when the server has no
  // RandR.
  int opcode, first_event, first_error, error_base;
  randr_event_base_ = -1;
  if (XQueryExtension(display, "RANDR", &opcode, &first_event, &first_error) &&
      XRRQueryExtension(display, &randr_event_base_, &error_base))
    XRRSelectInput(display, root_, RRScreenChangeNotifyMask);
  else
    randr_event_base_ = -1;
  // Held keys repeat as presses only, as the platform's keyboard does.
  Bool supported;
  XkbSetDetectableAutoRepeat(display, True, &supported);
  XSetLocaleModifiers("@im=none");
  input_method_ = XOpenIM(display, nullptr, nullptr, nullptr);
  Pixmap empty = XCreatePixmap(display, root_, 1, 1, 1);
  XColor black{};
  blank_cursor_ = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
  XFreePixmap(display, empty);
  ReadScreens();
  XFlush(display);
  {
    std::lock_guard<std::mutex> owners(owners_mutex_);
    fd_ = ConnectionNumber(display);
  }
  return true;
}

void X11Backend::Close() {
  {
    std::lock_guard<std::mutex> owners(owners_mutex_);
    fd_ = -1;
    owners_.clear();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!display_)
    return;
  while (!mirrors_.empty()) {
    // Top-level windows first: their children go with them.
    auto it = std::find_if(mirrors_.begin(), mirrors_.end(), [](const auto& entry) {
      return entry.second.parent == nullptr;
    });
    Forget(it != mirrors_.end() ? it->first : mirrors_.begin()->first);
  }
  for (auto& [handle, cursor] : cursors_)
    XFreeCursor(display_, cursor);
  cursors_.clear();
  if (blank_cursor_)
    XFreeCursor(display_, blank_cursor_);
  blank_cursor_ = 0;
  if (input_method_)
    XCloseIM(input_method_);
  input_method_ = nullptr;
  FreeShared();
  shared_tried_ = shared_usable_ = false;
  XSync(display_, False);
  XCloseDisplay(display_);
  display_ = nullptr;
  g_error_display = nullptr;
  pointer_window_ = 0;
  focus_ = nullptr;
  cursor_ = nullptr;
  origin_ = POINT{};
}

void X11Backend::ReadScreens() {
  std::vector<X11Monitor> monitors;
  int major = 0, minor = 0;
  if (randr_event_base_ >= 0 && XRRQueryVersion(display_, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count);
    for (int i = 0; info && i < count; ++i) {
      if (info[i].width > 0 && info[i].height > 0)
        monitors.push_back({info[i].x, info[i].y, info[i].width, info[i].height, info[i].primary != 0});
    }
    if (info)
      XRRFreeMonitors(info);
  }
  if (monitors.empty()) {
    monitors.push_back({0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_), true});
  }
  int bits = 32;
  int formats = 0;
  XPixmapFormatValues* values = XListPixmapFormats(display_, &formats);
  for (int i = 0; values && i < formats; ++i) {
    if (values[i].depth == DefaultDepth(display_, screen_))
      bits = values[i].bits_per_pixel;
  }
  if (values)
    XFree(values);
  std::vector<ScreenConfig> screens = ScreensFromMonitors(monitors, bits, &origin_);
  if (std::optional<X11Monitor> work = ReadWorkArea())
    ApplyWorkArea(screens, *work, origin_);
  SetScreens(screens);
}

std::optional<X11Monitor> X11Backend::ReadWorkArea() {
  // Four numbers per desktop; the current desktop's, or the first.
  long desktop = 0;
  auto read = [this](Atom property, long length, std::vector<long>* values) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool ok = XGetWindowProperty(display_, root_, property, 0, length, False, XA_CARDINAL,
                                       &type, &format, &count, &after, &data) == Success &&
                    type == XA_CARDINAL && format == 32 && data;
    if (ok) {
      // Format 32 comes as longs, whatever their size.
      const long* longs = reinterpret_cast<const long*>(data);
      values->assign(longs, longs + count);
    }
    if (data)
      XFree(data);
    return ok;
  };
  std::vector<long> values;
  if (read(net_current_desktop_, 1, &values) && values.size() == 1 && values[0] >= 0)
    desktop = values[0];
  constexpr long kMaxDesktops = 64;
  if (!read(net_workarea_, 4 * kMaxDesktops, &values) || values.size() < 4)
    return std::nullopt;
  const size_t at = static_cast<size_t>(std::min(desktop, kMaxDesktops - 1)) * 4;
  const size_t first = at + 4 <= values.size() ? at : 0;
  X11Monitor area{static_cast<int>(values[first]), static_cast<int>(values[first + 1]),
                  static_cast<int>(values[first + 2]), static_cast<int>(values[first + 3]), true};
  if (area.width <= 0 || area.height <= 0)
    return std::nullopt;
  return area;
}

void X11Backend::AddOwner(DWORD thread) {
  std::lock_guard<std::mutex> owners(owners_mutex_);
  ++owners_[thread];
}

void X11Backend::RemoveOwner(DWORD thread) {
  std::lock_guard<std::mutex> owners(owners_mutex_);
  auto it = owners_.find(thread);
  if (it != owners_.end() && --it->second <= 0)
    owners_.erase(it);
}

int X11Backend::InputDescriptor(DWORD thread) {
  std::lock_guard<std::mutex> owners(owners_mutex_);
  return owners_.count(thread) ? fd_ : -1;
}

Mirror* X11Backend::Find(HWND hwnd) {
  auto it = mirrors_.find(hwnd);
  return it == mirrors_.end() ? nullptr : &it->second;
}

HWND X11Backend::FindByX(::Window xwin) {
  auto it = by_x_.find(xwin);
  return it == by_x_.end() ? nullptr : it->second;
}

Mirror& X11Backend::Adopt(const std::vector<WindowFacts>& chain) {
  // Ancestors first, so every mirror's parent has one.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (Find(it->hwnd))
      continue;
    Mirror m;
    static_cast<WindowFacts&>(m) = *it;
    if (m.parent && !Find(m.parent))
      m.parent = nullptr;
    // Ancestors that were never shown are there to hold the child.
    m.visible = (it->style & WS_VISIBLE) != 0;
    mirrors_.emplace(m.hwnd, m);
  }
  return mirrors_.at(chain.front().hwnd);
}

::Window X11Backend::ParentX(const Mirror& m) {
  if (m.parent) {
    if (Mirror* p = Find(m.parent)) {
      if (EnsureX(*p))
        return p->xwin;
    }
  }
  return root_;
}

bool X11Backend::EnsureX(Mirror& m) {
  if (m.xwin)
    return true;
  const ::Window parent = ParentX(m);
  const bool top_level = parent == root_;
  m.override_redirect = top_level && IsPopupOnly(m.style);
  XSetWindowAttributes attributes{};
  unsigned long mask = CWEventMask | CWOverrideRedirect | CWBackPixmap | CWBorderPixel;
  attributes.event_mask = kEventMask;
  attributes.override_redirect = m.override_redirect ? True : False;
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  Visual* visual = m.visual ? m.visual : DefaultVisual(display_, screen_);
  const int depth = m.visual ? m.depth : DefaultDepth(display_, screen_);
  if (m.visual) {
    m.colormap = XCreateColormap(display_, root_, visual, AllocNone);
    attributes.colormap = m.colormap;
    mask |= CWColormap;
  }
  const int x = m.rect.left + (top_level ? origin_.x : 0);
  const int y = m.rect.top + (top_level ? origin_.y : 0);
  const unsigned width = static_cast<unsigned>(std::max<LONG>(m.rect.right - m.rect.left, 1));
  const unsigned height = static_cast<unsigned>(std::max<LONG>(m.rect.bottom - m.rect.top, 1));
  m.configure_serial = NextRequest(display_);
  m.xwin = XCreateWindow(display_, parent, x, y, width, height, 0, depth, InputOutput, visual, mask,
                         &attributes);
  if (!m.xwin)
    return false;
  by_x_[m.xwin] = m.hwnd;
  AddOwner(m.thread);
  XSetWMProtocols(display_, m.xwin, &wm_delete_window_, 1);
  std::string title;
  Utf16ToUtf8(m.title, title);
  XChangeProperty(display_, m.xwin, net_wm_name_, utf8_string_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  XStoreName(display_, m.xwin, title.c_str());
  XClassHint hint{const_cast<char*>("orvella"), const_cast<char*>("Orvella")};
  XSetClassHint(display_, m.xwin, &hint);
  return true;
}

void X11Backend::DestroyX(Mirror& m) {
  if (m.input_context) {
    XDestroyIC(m.input_context);
    m.input_context = nullptr;
  }
  if (m.xwin) {
    if (pointer_window_ == m.xwin)
      pointer_window_ = 0;
    by_x_.erase(m.xwin);
    XDestroyWindow(display_, m.xwin);
    RemoveOwner(m.thread);
    m.xwin = 0;
  }
  if (m.colormap) {
    XFreeColormap(display_, m.colormap);
    m.colormap = 0;
  }
  m.map_requested = m.map_confirmed = false;
}

// The server destroys the X windows inside a destroyed one; their mirrors
// go without a request of their own.
void X11Backend::Forget(HWND hwnd) {
  Mirror* m = Find(hwnd);
  if (!m)
    return;
  std::vector<HWND> children;
  for (auto& [child, mirror] : mirrors_) {
    if (mirror.parent == hwnd)
      children.push_back(child);
  }
  for (HWND child : children) {
    Mirror& c = mirrors_.at(child);
    if (c.xwin && m->xwin) {
      // Gone with the parent's window: only the bookkeeping is left.
      if (c.input_context)
        XDestroyIC(c.input_context);
      c.input_context = nullptr;
      if (pointer_window_ == c.xwin)
        pointer_window_ = 0;
      by_x_.erase(c.xwin);
      RemoveOwner(c.thread);
      c.xwin = 0;
    }
    Forget(child);
  }
  DestroyX(*m);
  if (focus_ == hwnd)
    focus_ = nullptr;
  mirrors_.erase(hwnd);
}

bool X11Backend::Viewable(const Mirror& m) {
  if (!m.xwin || !m.map_requested)
    return false;
  if (m.parent) {
    const Mirror* p = Find(m.parent);
    return p && Viewable(*p);
  }
  // A window manager maps managed windows when it likes; until the server
  // says so, the window cannot take the focus.
  return m.override_redirect || m.map_confirmed;
}

unsigned long X11Backend::Mark() {
  const unsigned long serial = NextRequest(display_);
  XNoOp(display_);
  return serial;
}

void X11Backend::FocusX(Mirror& m) {
  if (!Viewable(m))
    return;
  XSetInputFocus(display_, m.xwin, RevertToParent, CurrentTime);
  m.focus_serial = Mark();
}

void X11Backend::UpdateMapping(Mirror& m) {
  const bool empty = m.rect.right <= m.rect.left || m.rect.bottom <= m.rect.top;
  const bool want = m.visible && !empty;
  if (want == m.map_requested || !EnsureX(m))
    return;
  m.map_requested = want;
  if (want) {
    XMapWindow(display_, m.xwin);
    if (!m.parent)
      XRaiseWindow(display_, m.xwin);
    if (focus_ == m.hwnd)
      FocusX(m);
  } else {
    XUnmapWindow(display_, m.xwin);
    m.map_confirmed = false;
  }
}

void X11Backend::Place(Mirror& m) {
  if (!m.xwin)
    return;
  const bool top_level = !m.parent;
  const int x = m.rect.left + (top_level ? origin_.x : 0);
  const int y = m.rect.top + (top_level ? origin_.y : 0);
  m.configure_serial = NextRequest(display_);
  XMoveResizeWindow(display_, m.xwin, x, y,
                    static_cast<unsigned>(std::max<LONG>(m.rect.right - m.rect.left, 1)),
                    static_cast<unsigned>(std::max<LONG>(m.rect.bottom - m.rect.top, 1)));
}

void X11Backend::WindowShown(HWND hwnd, bool visible) {
  std::vector<WindowFacts> chain;
  if (visible) {
    chain = ReadChain(hwnd);
    if (chain.empty())
      return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!display_)
    return;
  Mirror* m = Find(hwnd);
  if (!m) {
    if (!visible)
      return;
    m = &Adopt(chain);
  }
  m->visible = visible;
  UpdateMapping(*m);
  XFlush(display_);
}

void X11Backend::WindowDestroyed(HWND hwnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!display_ || !Find(hwnd))
    return;
  Forget(hwnd);
  XFlush(display_);
}

void X11Backend::WindowMoved(HWND hwnd, const RECT& rect) {
  std::lock_guard<std::mutex> lock(mutex_);
  Mirror* m = display_ ? Find(hwnd) : nullptr;
  if (!m || std::memcmp(&m->rect, &rect, sizeof rect) == 0)
    return;
  m->rect = rect;
  Place(*m);
  UpdateMapping(*m);
  XFlush(display_);
}

void X11Backend::WindowReparented(HWND hwnd, HWND parent, DWORD style, const RECT& rect) {
  if (!(style & WS_CHILD))
    parent = nullptr;
  std::vector<WindowFacts> chain;
  if (parent)
    chain = ReadChain(parent);
  std::lock_guard<std::mutex> lock(mutex_);
  Mirror* m = display_ ? Find(hwnd) : nullptr;
  if (!m)
    return;
  if (parent && !chain.empty())
    Adopt(chain);
  m = Find(hwnd);
  m->parent = parent && Find(parent) ? parent : nullptr;
  m->style = style;
  m->rect = rect;
  if (!m->xwin)
    return;
  const ::Window new_parent = ParentX(*m);
  const bool top_level = new_parent == root_;
  XSetWindowAttributes attributes{};
  m->override_redirect = top_level && IsPopupOnly(style);
  attributes.override_redirect = m->override_redirect ? True : False;
  XChangeWindowAttributes(display_, m->xwin, CWOverrideRedirect, &attributes);
  m->configure_serial = NextRequest(display_);
  XReparentWindow(display_, m->xwin, new_parent, rect.left + (top_level ? origin_.x : 0),
                  rect.top + (top_level ? origin_.y : 0));
  Place(*m);
  // The server maps a mapped window again after moving it; a managed one
  // waits for the window manager once more.
  m->map_confirmed = false;
  if (m->map_requested && top_level)
    XRaiseWindow(display_, m->xwin);
  // Moving the window takes the keyboard from it; the platform's focus
  // stays where it was.
  for (const Mirror* f = Find(focus_); f; f = Find(f->parent)) {
    if (f->hwnd == hwnd) {
      FocusX(mirrors_.at(focus_));
      break;
    }
  }
  m->focus_serial = Mark();
  XFlush(display_);
}

void X11Backend::WindowRaised(HWND hwnd, bool topmost) {
  (void)topmost;
  std::lock_guard<std::mutex> lock(mutex_);
  Mirror* m = display_ ? Find(hwnd) : nullptr;
  if (!m || !m->xwin)
    return;
  XRaiseWindow(display_, m->xwin);
  XFlush(display_);
}

void X11Backend::FocusChanged(HWND hwnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!display_)
    return;
  focus_ = hwnd;
  if (Mirror* m = Find(hwnd)) {
    FocusX(*m);
    XFlush(display_);
  }
}

Cursor X11Backend::CursorFor(HCURSOR cursor) {
  if (!cursor)
    return None;
  auto it = cursors_.find(cursor);
  if (it != cursors_.end())
    return it->second;
  Cursor made = None;
  if (uintptr_t id = SystemCursorId(cursor)) {
    for (const SystemCursor& s : kSystemCursors) {
      if (s.id == id)
        made = XCreateFontCursor(display_, s.shape);
    }
  } else if (std::shared_ptr<const IconImage> image = GetIconImage(cursor)) {
    XcursorImage* xc = XcursorImageCreate(image->width, image->height);
    if (xc) {
      xc->xhot = static_cast<XcursorDim>(image->hot_x);
      xc->yhot = static_cast<XcursorDim>(image->hot_y);
      // The server wants premultiplied pixels.
      for (size_t i = 0; i < image->pixels.size(); ++i) {
        const uint32_t p = image->pixels[i];
        const uint32_t a = p >> 24;
        auto channel = [&](int shift) { return ((p >> shift & 0xFF) * a + 127) / 255; };
        xc->pixels[i] = (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
      }
      made = XcursorImageLoadCursor(display_, xc);
      XcursorImageDestroy(xc);
    }
  }
  if (made)
    cursors_[cursor] = made;
  return made;
}

void X11Backend::DefineCursor(::Window xwin) {
  if (!xwin)
    return;
  const Cursor shape = cursor_visible_ ? CursorFor(cursor_) : blank_cursor_;
  if (shape)
    XDefineCursor(display_, xwin, shape);
  else
    XUndefineCursor(display_, xwin);
}

void X11Backend::CursorChanged(HCURSOR cursor, bool visible) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!display_)
    return;
  cursor_ = cursor;
  cursor_visible_ = visible;
  DefineCursor(pointer_window_);
  XFlush(display_);
}

void X11Backend::CursorDestroyed(HCURSOR cursor) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!display_)
    return;
  auto it = cursors_.find(cursor);
  if (it == cursors_.end())
    return;
  // A window still showing it keeps the shape until its next change.
  XFreeCursor(display_, it->second);
  cursors_.erase(it);
  if (cursor_ == cursor)
    cursor_ = nullptr;
  XFlush(display_);
}

void X11Backend::FillRect(HWND hwnd, const RECT& rect, DWORD rgb) {
  std::lock_guard<std::mutex> lock(mutex_);
  Mirror* m = display_ ? Find(hwnd) : nullptr;
  if (!m || !m->xwin || rect.right <= rect.left || rect.bottom <= rect.top)
    return;
  const Visual* v = m->visual ? m->visual : DefaultVisual(display_, screen_);
  const unsigned long pixel = PlaceChannel(v->red_mask, rgb & 0xFF) |
                              PlaceChannel(v->green_mask, rgb >> 8 & 0xFF) |
                              PlaceChannel(v->blue_mask, rgb >> 16 & 0xFF);
  GC gc = XCreateGC(display_, m->xwin, 0, nullptr);
  XSetForeground(display_, gc, pixel);
  XFillRectangle(display_, m->xwin, gc, rect.left, rect.top,
                 static_cast<unsigned>(rect.right - rect.left), static_cast<unsigned>(rect.bottom - rect.top));
  XFreeGC(display_, gc);
  XFlush(display_);
}

void X11Backend::DrawPixels(HWND hwnd, int x, int y, int width, int height,
                            const uint32_t* pixels, int pitch) {
  std::unique_lock<std::mutex> lock(mutex_);
  Mirror* m = display_ ? Find(hwnd) : nullptr;
  if (!m || !m->xwin || width <= 0 || height <= 0 || !pixels)
    return;
  Visual* v = m->visual ? m->visual : DefaultVisual(display_, screen_);
  const int depth = m->visual ? m->depth : DefaultDepth(display_, screen_);
  GC gc = XCreateGC(display_, m->xwin, 0, nullptr);
  if (depth == 24 && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF) {
    // The server's own pixel layout: the rows go as they are, the unused
    // top byte ignored, with no copy.
    XImage* direct = XCreateImage(display_, v, 24, ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 32, pitch * 4);
    if (direct && direct->bits_per_pixel == 32 && direct->byte_order == (IsLittleEndian() ? LSBFirst : MSBFirst)) {
      if (static_cast<int64_t>(width) * height >= kSharedPutPixels &&
          PutShared(m->xwin, gc, v, x, y, width, height, pixels, pitch)) {
        XDestroyImage(direct);
        XFreeGC(display_, gc);
        // The wait for the server took in what had arrived; it goes on to
        // the windows now, as a thread asleep on the connection would not
        // wake for it.
        const bool queued = XEventsQueued(display_, QueuedAlready) > 0;
        lock.unlock();
        if (queued)
          ReadInput();
        return;
      }
      direct->data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
      XPutImage(display_, m->xwin, gc, direct, 0, 0, x, y, static_cast<unsigned>(width),
                static_cast<unsigned>(height));
      direct->data = nullptr;
      XDestroyImage(direct);
      XFreeGC(display_, gc);
      XFlush(display_);
      return;
    }
    if (direct)
      XDestroyImage(direct);
  }
  XImage* image = XCreateImage(display_, v, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!image) {
    XFreeGC(display_, gc);
    return;
  }
  image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
  if (!image->data) {
    XDestroyImage(image);
    XFreeGC(display_, gc);
    return;
  }
  for (int row = 0; row < height; ++row) {
    const uint32_t* source = pixels + static_cast<size_t>(row) * pitch;
    for (int col = 0; col < width; ++col) {
      const uint32_t p = source[col];
      XPutPixel(image, col, row,
                PlaceChannel(v->red_mask, p >> 16 & 0xFF) |
                    PlaceChannel(v->green_mask, p >> 8 & 0xFF) |
                    PlaceChannel(v->blue_mask, p & 0xFF));
    }
  }
  XPutImage(display_, m->xwin, gc, image, 0, 0, x, y, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  XFreeGC(display_, gc);
  XDestroyImage(image);  // frees the pixels too
  XFlush(display_);
}

bool X11Backend::PutShared(::Window xwin, GC gc, Visual* visual, int x, int y, int width, int height,
                           const uint32_t* pixels, int pitch) {
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  if (!shared_tried_) {
    shared_tried_ = true;
    shared_usable_ = XShmQueryExtension(display_) == True;
  }
  if (!shared_usable_)
    return false;
  if (bytes > shared_bytes_) {
    FreeShared();
    // A segment the system will not give (past its size limit) sends this
    // draw down the socket; a smaller one later may still have one.
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
      return false;
    void* address = shmat(id, nullptr, 0);
    // Marked for removal at once: the segment goes when the last of us and
    // the server lets go of it, even if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1))
      return false;
    shared_.shmid = id;
    shared_.shmaddr = static_cast<char*>(address);
    shared_.readOnly = True;
    // A server on another machine refuses the segment with an error.
    const int errors = g_errors;
    XShmAttach(display_, &shared_);
    XSync(display_, False);
    if (g_errors != errors) {
      shmdt(shared_.shmaddr);
      shared_ = XShmSegmentInfo{};
      shared_usable_ = false;
      return false;
    }
    shared_bytes_ = bytes;
  }
  XImage* image = XShmCreateImage(display_, visual, 24, ZPixmap, nullptr, &shared_, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height));
  if (!image)
    return false;
  if (image->bits_per_pixel != 32 || image->bytes_per_line != width * 4 ||
      static_cast<size_t>(image->bytes_per_line) * height > shared_bytes_) {
    XDestroyImage(image);
    return false;
  }
  image->data = shared_.shmaddr;
  for (int row = 0; row < height; ++row)
    std::memcpy(shared_.shmaddr + static_cast<size_t>(row) * width * 4, pixels + static_cast<size_t>(row) * pitch,
                static_cast<size_t>(width) * 4);
  XShmPutImage(display_, xwin, gc, image, 0, 0, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
               False);
  image->data = nullptr;
  XDestroyImage(image);
  // The server has read the segment before the next draw writes it.
  XSync(display_, False);
  return true;
}

void X11Backend::FreeShared() {
  if (!shared_bytes_)
    return;
  XShmDetach(display_, &shared_);
  XSync(display_, False);
  shmdt(shared_.shmaddr);
  shared_ = XShmSegmentInfo{};
  shared_bytes_ = 0;
}

bool X11Backend::ReadScreen(const RECT& rect, uint32_t* pixels) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (!display_ || width <= 0 || height <= 0 || !pixels)
    return false;
  // Only the part on the server's screen is read; the rest stays black.
  const int screen_width = DisplayWidth(display_, screen_);
  const int screen_height = DisplayHeight(display_, screen_);
  const int left = rect.left + origin_.x, top = rect.top + origin_.y;
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int x1 = std::min(left + width, screen_width), y1 = std::min(top + height, screen_height);
  std::fill(pixels, pixels + static_cast<size_t>(width) * height, 0xFF000000u);
  if (x1 <= x0 || y1 <= y0)
    return true;
  XImage* image = XGetImage(display_, root_, x0, y0, static_cast<unsigned>(x1 - x0),
                            static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (!image)
    return false;
  const Visual* v = DefaultVisual(display_, screen_);
  for (int row = 0; row < y1 - y0; ++row) {
    uint32_t* target = pixels + static_cast<size_t>(row + y0 - top) * width + (x0 - left);
    for (int col = 0; col < x1 - x0; ++col) {
      const unsigned long p = XGetPixel(image, col, row);
      target[col] = 0xFF000000u | TakeChannel(v->red_mask, p) << 16 |
                    TakeChannel(v->green_mask, p) << 8 | TakeChannel(v->blue_mask, p);
    }
  }
  XDestroyImage(image);
  return true;
}

::Window X11Backend::DrawableFor(HWND hwnd, Visual* visual, int depth) {
  const ::Window xwin = MakeDrawable(hwnd, visual, depth);
  // The sync took in what had arrived; it goes on to the windows now.
  ReadInput();
  return xwin;
}

::Window X11Backend::MakeDrawable(HWND hwnd, Visual* visual, int depth) {
  std::vector<WindowFacts> chain = ReadChain(hwnd);
  if (chain.empty())
    return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!display_)
    return 0;
  Mirror* m = Find(hwnd);
  if (!m)
    m = &Adopt(chain);
  if (m->xwin && m->visual != visual) {
    // A window's visual is fixed when it is made: make it again, with the
    // children moved over first.
    const bool was_mapped = m->map_requested;
    const ::Window old = m->xwin;
    m->xwin = 0;
    m->visual = visual;
    m->depth = depth;
    const Colormap old_colormap = m->colormap;
    m->colormap = 0;
    EnsureX(*m);
    for (auto& [child, c] : mirrors_) {
      if (c.parent == hwnd && c.xwin)
        XReparentWindow(display_, c.xwin, m->xwin, c.rect.left, c.rect.top);
    }
    by_x_.erase(old);
    if (pointer_window_ == old)
      pointer_window_ = 0;
    XDestroyWindow(display_, old);
    RemoveOwner(m->thread);
    if (old_colormap)
      XFreeColormap(display_, old_colormap);
    m->map_requested = false;
    m->map_confirmed = false;
    if (was_mapped)
      UpdateMapping(*m);
  } else {
    m->visual = visual;
    m->depth = depth;
    EnsureX(*m);
  }
  XSync(display_, False);
  return m->xwin;
}

::Window X11Backend::WindowOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  Mirror* m = display_ ? Find(hwnd) : nullptr;
  return m ? m->xwin : 0;
}

X11Resources X11Backend::Resources() {
  std::lock_guard<std::mutex> lock(mutex_);
  X11Resources r;
  for (const auto& [hwnd, m] : mirrors_) {
    r.windows += m.xwin ? 1 : 0;
    r.colormaps += m.colormap ? 1 : 0;
  }
  r.cursors = static_cast<int>(cursors_.size());
  return r;
}

void X11Backend::ReadInput() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!display_)
      return;
    Actions actions;
    while (XPending(display_) > 0) {
      XEvent ev;
      XNextEvent(display_, &ev);
      // Dead keys and compose sequences are the input method's.
      if (XFilterEvent(&ev, None))
        continue;
      Translate(ev, actions);
    }
    // Queued in the order read, while reads are still held off: two threads
    // that each read part of the input must not post it out of order (a
    // button's release before its press).
    std::lock_guard<std::mutex> hold(actions_mutex_);
    for (auto& action : actions)
      pending_actions_.push_back(std::move(action));
    if (posting_)
      return;
    posting_ = true;
  }
  // One thread posts at a time, without a lock held: an action may send a
  // message to a thread that is reading input itself.
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard<std::mutex> hold(actions_mutex_);
      if (pending_actions_.empty()) {
        posting_ = false;
        return;
      }
      next = std::move(pending_actions_.front());
      pending_actions_.pop_front();
    }
    next();
  }
}

void X11Backend::Translate(XEvent& ev, Actions& actions) {
  if (randr_event_base_ >= 0 && ev.type == randr_event_base_ + RRScreenChangeNotify) {
    XRRUpdateConfiguration(&ev);
    ReadScreens();
    return;
  }
  if (ev.type == PropertyNotify && ev.xproperty.window == root_ &&
      (ev.xproperty.atom == net_workarea_ || ev.xproperty.atom == net_current_desktop_)) {
    ReadScreens();
    return;
  }
  const HWND hwnd = FindByX(ev.xany.window);
  if (ev.type == MappingNotify) {
    XRefreshKeyboardMapping(&ev.xmapping);
    return;
  }
  if (!hwnd)
    return;
  Mirror& m = mirrors_.at(hwnd);
  switch (ev.type) {
    case Expose:
      if (ev.xexpose.count == 0)
        actions.push_back([hwnd] { InvalidateRect(hwnd, nullptr, FALSE); });
      break;
    case ConfigureNotify:
      TranslateConfigure(ev.xconfigure, hwnd, actions);
      break;
    case MapNotify:
      m.map_confirmed = true;
      if (focus_ == hwnd)
        FocusX(m);
      break;
    case UnmapNotify:
      m.map_confirmed = false;
      break;
    case DestroyNotify:
      // Destroyed by someone else (with the window of another program that
      // held it): the mirror makes a new one if the window is shown again.
      if (ev.xdestroywindow.window == m.xwin) {
        by_x_.erase(m.xwin);
        RemoveOwner(m.thread);
        m.xwin = 0;
        m.map_requested = m.map_confirmed = false;
      }
      break;
    case KeyPress:
    case KeyRelease:
      TranslateKey(ev.xkey, hwnd, actions);
      break;
    case ButtonPress:
    case ButtonRelease:
      TranslateButton(ev.xbutton, hwnd, actions);
      break;
    case MotionNotify: {
      // Only the latest of a run of moves matters, as the platform keeps
      // one move message.
      XEvent next;
      while (XEventsQueued(display_, QueuedAlready) > 0) {
        XPeekEvent(display_, &next);
        if (next.type != MotionNotify || next.xmotion.window != ev.xmotion.window)
          break;
        XNextEvent(display_, &ev);
      }
      PointerMoved(hwnd, ev.xmotion.x, ev.xmotion.y, ev.xmotion.x_root, ev.xmotion.y_root,
                   ev.xmotion.state, ev.xmotion.time, actions);
      break;
    }
    case EnterNotify:
      // Coming in is a move too, as the platform reports it.
      if (ev.xcrossing.mode == NotifyNormal || ev.xcrossing.mode == NotifyUngrab) {
        pointer_window_ = m.xwin;
        DefineCursor(m.xwin);
        PointerMoved(hwnd, ev.xcrossing.x, ev.xcrossing.y, ev.xcrossing.x_root,
                     ev.xcrossing.y_root, ev.xcrossing.state, ev.xcrossing.time, actions);
      }
      break;
    case LeaveNotify:
      // Crossings through a window on the way (the virtual ones) are not
      // the pointer leaving it: that was told when it went into the child.
      if (ev.xcrossing.mode == NotifyNormal && ev.xcrossing.detail != NotifyVirtual &&
          ev.xcrossing.detail != NotifyNonlinearVirtual) {
        if (pointer_window_ == m.xwin)
          pointer_window_ = 0;
        const DWORD time = static_cast<DWORD>(ev.xcrossing.time);
        // A window told of the leave may ask where the pointer went before
        // the move into the next window has been read.
        const POINT screen{ev.xcrossing.x_root - origin_.x, ev.xcrossing.y_root - origin_.y};
        actions.push_back([hwnd, time, screen] {
          SetCursorPos(screen.x, screen.y);
          PostMouseInput(hwnd, WM_MOUSELEAVE, 0, 0, time);
        });
      }
      break;
    case FocusIn:
    case FocusOut: {
      // Only top-level windows are activated; focus moves that our own
      // requests caused, and moves inside the window, are not news.
      if (m.parent || ev.xfocus.serial < m.focus_serial || ev.xfocus.mode != NotifyNormal)
        break;
      if (ev.xfocus.detail != NotifyNonlinear && ev.xfocus.detail != NotifyNonlinearVirtual)
        break;
      const bool active = ev.type == FocusIn;
      actions.push_back([hwnd, active] { internal::DisplayActivated(hwnd, active); });
      break;
    }
    case ClientMessage:
      if (ev.xclient.message_type == wm_protocols_ &&
          static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete_window_)
        actions.push_back([hwnd] { PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); });
      break;
  }
}

void X11Backend::PointerMoved(HWND hwnd, int x, int y, int root_x, int root_y, unsigned state,
                              Time time, Actions& actions) {
  SyncModifiers(state);
  const LPARAM at = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
  const WPARAM flags = MouseKeyFlags(state);
  const DWORD stamp = static_cast<DWORD>(time);
  const POINT screen{root_x - origin_.x, root_y - origin_.y};
  actions.push_back([hwnd, at, flags, stamp, screen] {
    // Where the pointer is, for those who ask rather than listen.
    SetCursorPos(screen.x, screen.y);
    // The window under the pointer picks its shape first; not while
    // another one holds the capture.
    if (!GetCapture())
      PostMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                   MAKELPARAM(HTCLIENT, static_cast<WORD>(WM_MOUSEMOVE)));
    PostMouseInput(hwnd, WM_MOUSEMOVE, flags, at, stamp);
  });
}

void X11Backend::TranslateConfigure(XConfigureEvent& ev, HWND hwnd, Actions& actions) {
  Mirror& m = mirrors_.at(hwnd);
  if (ev.window != m.xwin || ev.serial < m.configure_serial)
    return;
  int x = ev.x, y = ev.y;
  if (!m.parent) {
    // A window manager's frame holds the window: ask where it is.
    if (!ev.send_event) {
      ::Window child;
      XTranslateCoordinates(display_, m.xwin, root_, 0, 0, &x, &y, &child);
    }
    x -= origin_.x;
    y -= origin_.y;
  }
  const RECT rect{x, y, x + ev.width, y + ev.height};
  const bool empty_before = m.rect.right <= m.rect.left || m.rect.bottom <= m.rect.top;
  // A zero-sized window is one pixel on the server; that is not news.
  if (std::memcmp(&rect, &m.rect, sizeof rect) == 0 || empty_before)
    return;
  m.rect = rect;
  actions.push_back([hwnd, rect] { internal::DisplayMovedWindow(hwnd, rect); });
}

void X11Backend::TranslateButton(XButtonEvent& ev, HWND hwnd, Actions& actions) {
  SyncModifiers(ev.state);
  const bool press = ev.type == ButtonPress;
  const DWORD time = static_cast<DWORD>(ev.time);
  WORD flags = MouseKeyFlags(ev.state);
  if (ev.button >= kWheelUp && ev.button <= kWheelRight) {
    if (!press)
      return;
    const bool horizontal = ev.button >= kWheelLeft;
    const int delta = (ev.button == kWheelUp || ev.button == kWheelRight) ? WHEEL_DELTA : -WHEEL_DELTA;
    const WPARAM wparam = MAKEWPARAM(flags, static_cast<WORD>(static_cast<SHORT>(delta)));
    const LPARAM screen = MAKELPARAM(static_cast<WORD>(ev.x_root - origin_.x),
                                     static_cast<WORD>(ev.y_root - origin_.y));
    const UINT msg = horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
    actions.push_back([hwnd, msg, wparam, screen, time] { PostMouseInput(hwnd, msg, wparam, screen, time); });
    return;
  }
  UINT msg;
  WORD flag;
  switch (ev.button) {
    case kButtonLeft:
      msg = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      flag = MK_LBUTTON;
      break;
    case kButtonMiddle:
      msg = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      flag = MK_MBUTTON;
      break;
    case kButtonRight:
      msg = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      flag = MK_RBUTTON;
      break;
    default:
      return;
  }
  // The key flags say what is held after the event, the server's state
  // what was held before it.
  flags = press ? (flags | flag) : (flags & ~flag);
  const LPARAM at = MAKELPARAM(static_cast<WORD>(ev.x), static_cast<WORD>(ev.y));
  actions.push_back([hwnd, msg, flags, at, time] { PostMouseInput(hwnd, msg, flags, at, time); });
}

void X11Backend::TranslateKey(XKeyEvent& ev, HWND hwnd, Actions& actions) {
  Mirror& m = mirrors_.at(hwnd);
  const bool press = ev.type == KeyPress;
  // The virtual key comes from the key's unshifted symbol, as the platform's
  // codes name keys, not characters.
  const KeySym base = XLookupKeysym(&ev, 0);
  int vk = VirtualKeyForKeysym(static_cast<uint32_t>(base));
  std::u16string text;
  if (press) {
    char buffer[32];
    KeySym keysym = NoSymbol;
    int n = 0;
    if (input_method_ && !m.input_context) {
      m.input_context = XCreateIC(input_method_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                  XNClientWindow, m.xwin, XNFocusWindow, m.xwin, nullptr);
      if (m.input_context)
        XSetICFocus(m.input_context);
    }
    if (m.input_context) {
      Status status;
      n = Xutf8LookupString(m.input_context, &ev, buffer, sizeof buffer - 1, &keysym, &status);
      if (status == XBufferOverflow || status == XLookupNone || status == XLookupKeySym)
        n = 0;
      if (n > 0)
        text = Utf8ToUtf16Lossy(std::string_view(buffer, static_cast<size_t>(n)));
    } else {
      n = XLookupString(&ev, buffer, sizeof buffer - 1, &keysym, nullptr);
      const unsigned char first = n > 0 ? static_cast<unsigned char>(buffer[0]) : 0;
      if (n == 1 && (first < 0x20 || first == 0x7F))
        text = std::u16string(1, static_cast<char16_t>(first));
      else if (uint32_t cp = KeysymToUnicode(keysym))
        AppendUtf16(text, cp);
    }
    if (!vk && keysym != NoSymbol)
      vk = VirtualKeyForKeysym(static_cast<uint32_t>(keysym));
    // A key of another layout ("é") has no code here; it still types.
    if (!vk && !text.empty())
      vk = VK_PACKET;
  }
  if (!vk) {
    // Its release, when its press was a character key.
    if (!press && (GetAsyncKeyState(VK_PACKET) & 0x8000))
      vk = VK_PACKET;
    else
      return;
  }
  SyncModifiers(ev.state);
  const bool was_down = (GetAsyncKeyState(vk) & 0x8000) != 0;
  SetKeyState(vk, press);
  const int key = MessageKey(vk);
  const bool alt = (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
  const bool control = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  // Alt without Control, and F10, make the system's key messages.
  const bool system = (alt && !control) || key == VK_F1 + 9 || key == VK_MENU;
  UINT msg = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  LPARAM lparam = 1 | (static_cast<LPARAM>(ev.keycode & 0xFF) << 16);
  if (IsExtendedKey(vk))
    lparam |= kExtendedKey;
  if (alt)
    lparam |= kAltContext;
  if (was_down || !press)
    lparam |= kPreviousDown;
  if (!press)
    lparam |= kReleased;
  actions.push_back([hwnd, msg, key, lparam, text] {
    PostKeyInput(hwnd, msg, static_cast<WPARAM>(key), lparam, text);
  });
}

}  // namespace

std::vector<ScreenConfig> ScreensFromMonitors(const std::vector<X11Monitor>& monitors,
                                              int bits_per_pixel, POINT* origin) {
  std::vector<ScreenConfig> screens;
  if (monitors.empty()) {
    if (origin)
      *origin = POINT{};
    return screens;
  }
  size_t primary = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].primary) {
      primary = i;
      break;
    }
  }
  const POINT o{monitors[primary].x, monitors[primary].y};
  if (origin)
    *origin = o;
  auto add = [&](const X11Monitor& m) {
    screens.push_back(ScreenConfig{RECT{m.x - o.x, m.y - o.y, m.x - o.x + m.width, m.y - o.y + m.height},
                                   bits_per_pixel});
  };
  add(monitors[primary]);
  for (size_t i = 0; i < monitors.size(); ++i) {
    if (i != primary)
      add(monitors[i]);
  }
  return screens;
}

void ApplyWorkArea(std::vector<ScreenConfig>& screens, const X11Monitor& work_area, POINT origin) {
  const RECT area{work_area.x - origin.x, work_area.y - origin.y,
                  work_area.x - origin.x + work_area.width, work_area.y - origin.y + work_area.height};
  for (ScreenConfig& screen : screens) {
    const RECT on{std::max(area.left, screen.rect.left), std::max(area.top, screen.rect.top),
                  std::min(area.right, screen.rect.right), std::min(area.bottom, screen.rect.bottom)};
    screen.work = on.right > on.left && on.bottom > on.top ? on : RECT{};
  }
}

bool InstallX11Backend(const char* display_name) {
  X11Backend& backend = Backend();
  if (!backend.Open(display_name))
    return false;
  SetWindowBackend(&backend);
  return true;
}

void UninstallX11Backend() {
  X11Backend& backend = Backend();
  if (&GetWindowBackend() == &backend)
    SetWindowBackend(nullptr);
  backend.Close();
  SetScreens({});
  // Threads asleep on the old connection look again, now without it.
  std::lock_guard<std::mutex> lock(internal::Lock());
  internal::WakeAll();
}

bool IsX11BackendInstalled() {
  return Backend().IsOpen();
}

unsigned long X11WindowOf(HWND hwnd) {
  return Backend().WindowOf(hwnd);
}

void X11Sync() {
  Backend().Sync();
}

int X11ErrorCount() {
  return g_errors.load();
}

X11Resources X11LiveResources() {
  return Backend().Resources();
}

namespace x11 {

Display* GetDisplay() {
  return Backend().display();
}

int GetScreen() {
  return Backend().screen();
}

::Window DrawableFor(HWND hwnd, Visual* visual, int depth) {
  return Backend().DrawableFor(hwnd, visual, depth);
}

::Window WindowOf(HWND hwnd) {
  return Backend().WindowOf(hwnd);
}

}  // namespace x11
}  // namespace ovp
