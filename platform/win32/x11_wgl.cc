// Pixel formats and OpenGL contexts on the X server's GLX, or, with no X
// display, on EGL's surfaceless platform (egl_gl.h) once that is turned on.

#include "platform/win32/wgl.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/win32/egl_gl.h"
#include "platform/win32/gdi.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "platform/win32/x11_display.h"

// Xlib and GLX last: their macros must not reach the platform's headers.
#include <GL/glx.h>

namespace ovp {
namespace {

// Carries the Windows pixel-format and OpenGL context calls over to GLX, or to EGL when there is
// no X display and off-screen drawing is enabled. A window is first given a format number, a
// context is then created from that number, and making the context current records it with its
// device context for the calling thread. On GLX a format number is a position in the server's
// configuration list, counted from 1, and the list is fetched again when a number has to be
// resolved. Window formats and contexts sit in one process-wide state behind a mutex; the current
// pair is kept per thread and needs no lock.
struct Context {
  GLXContext glx = nullptr;
  // The connection |glx| was made on. It is compared with the present connection before the
  // context is made current or destroyed, since a GLX context means nothing on another one.
  Display* display = nullptr;
  void* egl = nullptr;  // an EGL context instead, without a display
  // Used again only for an EGL context, where it goes along with the window each time the context
  // is made current.
  int format = 0;
};

// |mutex| guards the other members. FindContext copies a context out, so GLX and EGL are called on
// it without the lock.
struct WglState {
  std::mutex mutex;
  // A window's format is set once and then stays. Entries of destroyed windows remain until the
  // next SetPixelFormat sweeps them out.
  std::map<HWND, int> formats;
  std::map<HGLRC, Context> contexts;
  // Handles are counted up from here in steps of 4, the first being 0x4c000004. They are keys into
  // |contexts| and point at nothing, so a deleted handle is simply not found.
  uintptr_t next = 0x4c000000;
};

// The state is made on first use and never freed, so it still works for code that runs while the
// process shuts down.
WglState& State() {
  static auto* state = new WglState();
  return *state;
}

struct Current {
  HDC dc = nullptr;
  HGLRC context = nullptr;
};
// OpenGL's current context belongs to a thread, so this record must too.
thread_local Current t_current;

// The server's frame-buffer configurations, in the order their numbers
// follow (format n is entry n - 1).
std::vector<GLXFBConfig> Configs(Display* display) {
  int count = 0;
  GLXFBConfig* configs = glXGetFBConfigs(display, x11::GetScreen(), &count);
  // With no configurations |configs| may be null and |count| 0, which gives an empty list; the
  // clamp keeps a negative count from making a bad range.
  std::vector<GLXFBConfig> out(configs, configs + std::max(count, 0));
  // Only the array is freed. The configuration handles copied out of it stay usable.
  if (configs)
    XFree(configs);
  return out;
}

int Attribute(Display* display, GLXFBConfig config, int name) {
  // Starts at 0 so that a query that writes nothing reads as 0.
  int value = 0;
  glXGetFBConfigAttrib(display, config, name, &value);
  return value;
}

// Null unless |dc| belongs to a window that still exists; callers treat null as a bad device
// context. x11::WindowOf is the next step, from this window to its X window.
HWND WindowOf(HDC dc) {
  HWND hwnd = WindowOfDC(dc);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

const char* ExtensionsString() {
  Display* display = x11::GetDisplay();
  return display ? glXQueryExtensionsString(display, x11::GetScreen()) : "";
}

// Drawing through EGL: no X display, and off-screen drawing asked for.
bool UsesEgl() {
  return !x11::GetDisplay() && egl::Enabled();
}

// Whether the space-separated window-system extension string names |name|
// as a whole word.
bool HasExtension(std::string_view name) {
  const char* text = ExtensionsString();
  std::string_view all = text ? text : "";
  while (!all.empty()) {
    // Whole words are compared because one extension's name can begin another's:
    // GLX_EXT_swap_control must not be found in GLX_EXT_swap_control_tear. For the last word |end|
    // is npos and substr takes all that is left.
    const size_t end = all.find(' ');
    if (all.substr(0, end) == name)
      return true;
    if (end == std::string_view::npos)
      break;
    all.remove_prefix(end + 1);
  }
  return false;
}

const char* GetExtensionsStringARB(HDC dc) {
  (void)dc;
  return ExtensionsString();
}

const char* GetExtensionsStringEXT() {
  return ExtensionsString();
}

// The context behind |handle|, forgotten too when |take| says so; false,
// with the last error set, for an unknown handle.
bool FindContext(HGLRC handle, bool take, Context* out) {
  WglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.contexts.find(handle);
  if (it == s.contexts.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  *out = it->second;
  // Erasing under the same lock as the lookup means that of two threads deleting one handle, just
  // one gets the context and destroys it.
  if (take)
    s.contexts.erase(it);
  return true;
}

// A new handle for |context|.
HGLRC AddContext(const Context& context) {
  WglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  HGLRC handle = reinterpret_cast<HGLRC>(s.next += 4);
  s.contexts[handle] = context;
  return handle;
}

// The server's frame-buffer configurations for a WGL attribute list, as
// format numbers.
BOOL ChoosePixelFormatARB(HDC dc, const int* int_attributes, const float* float_attributes,
                          UINT max_formats, int* formats, UINT* count) {
  // Cleared before any check, so a failing call leaves a count of 0 wherever it stops.
  if (count)
    *count = 0;
  Display* display = x11::GetDisplay();
  // |formats| may be null only when no room is offered. A float list is accepted only when it is
  // empty, since no float attribute is handled here.
  if (!display || !WindowOf(dc) || !count || (max_formats > 0 && !formats) ||
      (float_attributes && float_attributes[0] != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<int> glx = {GLX_X_RENDERABLE, True, GLX_RENDER_TYPE, GLX_RGBA_BIT};
  int drawable_types = 0;
  // The list is made of name and value pairs and ends at a name of 0.
  for (const int* a = int_attributes; a && a[0] != 0; a += 2) {
    const int value = a[1];
    switch (a[0]) {
      case WGL_DRAW_TO_WINDOW_ARB:
        if (value)
          drawable_types |= GLX_WINDOW_BIT;
        break;
      // A request for formats without OpenGL succeeds and finds none: |count| is still 0.
      case WGL_SUPPORT_OPENGL_ARB:
        // Every configuration of the server draws with OpenGL.
        if (!value)
          return TRUE;
        break;
      case WGL_DOUBLE_BUFFER_ARB:
        glx.insert(glx.end(), {GLX_DOUBLEBUFFER, value ? True : False});
        break;
      case WGL_COLOR_BITS_ARB: {
        // The bits are shared among three channels: 16 gives 5 each, 24 gives 8, and 32 would give
        // 10 but is held to 8.
        const int channel = std::clamp(value / 3, 0, 8);
        glx.insert(glx.end(), {GLX_RED_SIZE, channel, GLX_GREEN_SIZE, channel, GLX_BLUE_SIZE, channel});
        break;
      }
      case WGL_ALPHA_BITS_ARB:
        glx.insert(glx.end(), {GLX_ALPHA_SIZE, value});
        break;
      case WGL_SAMPLE_BUFFERS_ARB:
        glx.insert(glx.end(), {GLX_SAMPLE_BUFFERS, value});
        break;
      case WGL_SAMPLES_ARB:
        glx.insert(glx.end(), {GLX_SAMPLES, value});
        break;
      default:
        // One name outside the cases above fails the whole call; it is not skipped.
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
  }
  // Left out when no window drawing was asked for; GLX then falls back to its own default, which
  // is window drawing as well.
  if (drawable_types)
    glx.insert(glx.end(), {GLX_DRAWABLE_TYPE, drawable_types});
  // GLX reads up to this terminator, so nothing may be appended after it.
  glx.push_back(None);
  int found = 0;
  GLXFBConfig* chosen = glXChooseFBConfig(display, x11::GetScreen(), glx.data(), &found);
  const std::vector<GLXFBConfig> all = Configs(display);
  UINT n = 0;
  // GLX returns its best match first and that order is kept. Each match is turned into its place
  // in the full list, so entry 0 becomes format 1. |count| reports the formats written, at most
  // |max_formats|, not the number of matches.
  for (int i = 0; i < found && n < max_formats; ++i) {
    auto it = std::find(all.begin(), all.end(), chosen[i]);
    if (it != all.end())
      formats[n++] = static_cast<int>(it - all.begin()) + 1;
  }
  if (chosen)
    XFree(chosen);
  *count = n;
  return TRUE;
}

// The swap-control extensions of GLX, in the order they are preferred.
using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMesa = int (*)(unsigned);
using SwapIntervalSgi = int (*)(int);

// Decides whether wglGetProcAddress offers SwapIntervalEXT, which tries the same three extensions
// in the same order.
bool HasSwapControl() {
  return HasExtension("GLX_EXT_swap_control") || HasExtension("GLX_MESA_swap_control") ||
         HasExtension("GLX_SGI_swap_control");
}

// GLX may return an address even for a function the server does not support, so SwapIntervalEXT
// checks the extension string before asking.
PROC GlxProc(const char* name) {
  return reinterpret_cast<PROC>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

BOOL SwapIntervalEXT(int interval) {
  Display* display = x11::GetDisplay();
  // The interval applies to the window current on this thread. Without a current context, or
  // without an X window as on EGL, the call fails.
  const ::Window xwin = t_current.context ? x11::WindowOf(WindowOf(t_current.dc)) : 0;
  if (!display || !xwin || interval < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // This form names the drawable it acts on; the two below act on the current context and return 0
  // for success.
  if (HasExtension("GLX_EXT_swap_control")) {
    if (auto set = reinterpret_cast<SwapIntervalExt>(GlxProc("glXSwapIntervalEXT"))) {
      set(display, xwin, interval);
      return TRUE;
    }
  }
  if (HasExtension("GLX_MESA_swap_control")) {
    if (auto set = reinterpret_cast<SwapIntervalMesa>(GlxProc("glXSwapIntervalMESA")))
      return set(static_cast<unsigned>(interval)) == 0;
  }
  // The oldest form cannot turn the wait off.
  if (interval > 0 && HasExtension("GLX_SGI_swap_control")) {
    if (auto set = reinterpret_cast<SwapIntervalSgi>(GlxProc("glXSwapIntervalSGI")))
      return set(interval) == 0;
  }
  // Reached when no extension gave a function, or when only the SGI form exists and |interval| is
  // 0.
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

// Counts the contexts created and not yet deleted, on all threads, whether current or not.
int LiveGlContexts() {
  WglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return static_cast<int>(s.contexts.size());
}

}  // namespace ovp

using ovp::State;

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor) {
  Display* display = ovp::x11::GetDisplay();
  const bool egl = ovp::UsesEgl();
  // The device context must belong to a live window, and only RGBA formats with OpenGL support can
  // be asked for.
  if ((!display && !egl) || !descriptor || !ovp::WindowOf(dc) ||
      !(descriptor->dwFlags & PFD_SUPPORT_OPENGL) || descriptor->iPixelType != PFD_TYPE_RGBA) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (egl)
    return ovp::egl::ChooseFormat(*descriptor);
  // As in ChoosePixelFormatARB, but at least 1 bit per channel: a descriptor with 0 colour bits
  // still asks for some colour.
  const int channel = std::clamp(descriptor->cColorBits / 3, 1, 8);
  const int attributes[] = {
      GLX_X_RENDERABLE, True,
      GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
      GLX_RENDER_TYPE, GLX_RGBA_BIT,
      GLX_DOUBLEBUFFER, (descriptor->dwFlags & PFD_DOUBLEBUFFER) ? True : False,
      GLX_RED_SIZE, channel,
      GLX_GREEN_SIZE, channel,
      GLX_BLUE_SIZE, channel,
      GLX_ALPHA_SIZE, descriptor->cAlphaBits,
      GLX_DEPTH_SIZE, descriptor->cDepthBits,
      GLX_STENCIL_SIZE, descriptor->cStencilBits,
      None,
  };
  int count = 0;
  GLXFBConfig* chosen = glXChooseFBConfig(display, ovp::x11::GetScreen(), attributes, &count);
  if (!chosen || count == 0) {
    if (chosen)
      XFree(chosen);
    return 0;
  }
  // The handle is taken out before its array is freed; GLX puts the best match first.
  const GLXFBConfig best = chosen[0];
  XFree(chosen);
  const std::vector<GLXFBConfig> all = ovp::Configs(display);
  auto it = std::find(all.begin(), all.end(), best);
  return it == all.end() ? 0 : static_cast<int>(it - all.begin()) + 1;
}

// Gives a window its format, once. A second call for the same window fails, even with the same
// number.
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor) {
  (void)descriptor;
  Display* display = ovp::x11::GetDisplay();
  const bool egl = ovp::UsesEgl();
  HWND hwnd = ovp::WindowOf(dc);
  if ((!display && !egl) || !hwnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    ovp::WglState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Window handles can be used again. Without this sweep a new window could be refused because
    // of the format of a destroyed one with the same handle.
    std::erase_if(s.formats, [](const auto& entry) { return !IsWindow(entry.first); });
    if (s.formats.count(hwnd)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  if (egl) {
    // The pbuffer is made when a context is first made current on it.
    if (format < 1 || format > ovp::egl::FormatCount()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ovp::WglState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.formats[hwnd] = format;
    return TRUE;
  }
  const std::vector<GLXFBConfig> all = ovp::Configs(display);
  if (format < 1 || format > static_cast<int>(all.size())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Null for a configuration without an X visual, which cannot be used for a window.
  XVisualInfo* visual = glXGetVisualFromFBConfig(display, all[static_cast<size_t>(format - 1)]);
  if (!visual) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // An X window's visual is fixed when it is created, so this may replace the window's present X
  // window with one of the chosen visual.
  const ::Window xwin = ovp::x11::DrawableFor(hwnd, visual->visual, visual->depth);
  XFree(visual);
  if (!xwin)
    return FALSE;
  // Recorded only once the X window exists, so after a failure the window has no format and may be
  // tried again.
  ovp::WglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.formats[hwnd] = format;
  return TRUE;
}

int GetPixelFormat(HDC dc) {
  HWND hwnd = ovp::WindowOf(dc);
  ovp::WglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // SetPixelFormat stores no null window, so a bad device context finds nothing and gives 0, the
  // same as a window without a format.
  auto it = s.formats.find(hwnd);
  return it == s.formats.end() ? 0 : it->second;
}

// Returns the number of formats, not the one described, so a caller can learn the range by passing
// a null |out|. 0 means failure, and on GLX |out| is then left untouched.
int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* out) {
  (void)dc;
  Display* display = ovp::x11::GetDisplay();
  if (!display && ovp::UsesEgl()) {
    const int count = ovp::egl::FormatCount();
    if (!out)
      return count;
    if (size < sizeof(PIXELFORMATDESCRIPTOR) || !ovp::egl::Describe(format, out))
      return 0;
    return count;
  }
  if (!display)
    return 0;
  const std::vector<GLXFBConfig> all = ovp::Configs(display);
  if (!out)
    return static_cast<int>(all.size());
  if (format < 1 || format > static_cast<int>(all.size()) || size < sizeof(PIXELFORMATDESCRIPTOR))
    return 0;
  const GLXFBConfig c = all[static_cast<size_t>(format - 1)];
  PIXELFORMATDESCRIPTOR d{};
  d.nSize = sizeof d;
  d.nVersion = 1;
  d.dwFlags = PFD_SUPPORT_OPENGL;
  if (ovp::Attribute(display, c, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT)
    d.dwFlags |= PFD_DRAW_TO_WINDOW;
  if (ovp::Attribute(display, c, GLX_DOUBLEBUFFER))
    d.dwFlags |= PFD_DOUBLEBUFFER;
  d.iPixelType = PFD_TYPE_RGBA;
  d.cRedBits = static_cast<BYTE>(ovp::Attribute(display, c, GLX_RED_SIZE));
  d.cGreenBits = static_cast<BYTE>(ovp::Attribute(display, c, GLX_GREEN_SIZE));
  d.cBlueBits = static_cast<BYTE>(ovp::Attribute(display, c, GLX_BLUE_SIZE));
  d.cAlphaBits = static_cast<BYTE>(ovp::Attribute(display, c, GLX_ALPHA_SIZE));
  // Alpha is not counted: 8 bits each of red, green and blue give 24, with or without alpha.
  d.cColorBits = static_cast<BYTE>(d.cRedBits + d.cGreenBits + d.cBlueBits);
  d.cDepthBits = static_cast<BYTE>(ovp::Attribute(display, c, GLX_DEPTH_SIZE));
  d.cStencilBits = static_cast<BYTE>(ovp::Attribute(display, c, GLX_STENCIL_SIZE));
  d.iLayerType = PFD_MAIN_PLANE;
  *out = d;
  return static_cast<int>(all.size());
}

HGLRC wglCreateContext(HDC dc) {
  Display* display = ovp::x11::GetDisplay();
  // The window must have been given a format before; 0 here means SetPixelFormat has not succeeded
  // for it.
  const int format = GetPixelFormat(dc);
  const bool egl = ovp::UsesEgl();
  if ((!display && !egl) || format == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (egl) {
    void* context = ovp::egl::CreateContext(format);
    if (!context)
      return nullptr;
    return ovp::AddContext(ovp::Context{nullptr, nullptr, context, format});
  }
  const std::vector<GLXFBConfig> all = ovp::Configs(display);
  // No lower check is needed, as SetPixelFormat stores only numbers from 1 up. The list is fetched
  // anew, so the upper end is checked again.
  if (format > static_cast<int>(all.size()))
    return nullptr;
  // The context shares no objects with another, and direct rendering is asked for.
  GLXContext glx =
      glXCreateNewContext(display, all[static_cast<size_t>(format - 1)], GLX_RGBA_TYPE, nullptr, True);
  if (!glx)
    return nullptr;
  return ovp::AddContext(ovp::Context{glx, display, nullptr, format});
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
  Display* display = ovp::x11::GetDisplay();
  // A null context releases the thread's current one. This succeeds even when none is current, and
  // GLX or EGL is called only when there is one.
  if (!context) {
    if (display && ovp::t_current.context)
      glXMakeContextCurrent(display, None, None, nullptr);
    else if (ovp::t_current.context && ovp::UsesEgl())
      ovp::egl::MakeCurrent(nullptr, nullptr, 0);
    ovp::t_current = {};
    return TRUE;
  }
  ovp::Context c;
  if (!ovp::FindContext(context, false, &c))
    return FALSE;
  // The kind of context decides the path here, whatever the display is now.
  if (c.egl) {
    HWND hwnd = ovp::WindowOf(dc);
    if (!hwnd || !ovp::egl::MakeCurrent(c.egl, hwnd, c.format)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ovp::t_current = {dc, context};
    return TRUE;
  }
  const ::Window xwin = ovp::x11::WindowOf(ovp::WindowOf(dc));
  // A context made on an earlier connection is refused, as is a window that has no X window.
  if (!display || c.display != display || !xwin) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!glXMakeContextCurrent(display, xwin, xwin, c.glx))
    return FALSE;
  // Set only after GLX has accepted the switch, so a failed call leaves the earlier record in
  // place.
  ovp::t_current = {dc, context};
  return TRUE;
}

BOOL wglDeleteContext(HGLRC context) {
  ovp::Context c;
  // The handle is forgotten first, so a second delete of it fails with an invalid handle.
  if (!ovp::FindContext(context, true, &c))
    return FALSE;
  if (c.egl) {
    if (ovp::t_current.context == context)
      ovp::t_current = {};
    ovp::egl::DestroyContext(c.egl);
    return TRUE;
  }
  // GLX puts off destroying a context while it is current, so it is released on this thread first.
  if (ovp::t_current.context == context) {
    glXMakeContextCurrent(c.display, None, None, nullptr);
    ovp::t_current = {};
  }
  // A context of an earlier connection is only forgotten, and the call still succeeds.
  if (c.display == ovp::x11::GetDisplay())
    glXDestroyContext(c.display, c.glx);
  return TRUE;
}

HGLRC wglGetCurrentContext() {
  return ovp::t_current.context;
}

HDC wglGetCurrentDC() {
  return ovp::t_current.dc;
}

PROC wglGetProcAddress(const char* name) {
  if (!name)
    return nullptr;
  const std::string_view n(name);
  if (n == "wglGetExtensionsStringARB")
    return reinterpret_cast<PROC>(&ovp::GetExtensionsStringARB);
  if (n == "wglGetExtensionsStringEXT")
    return reinterpret_cast<PROC>(&ovp::GetExtensionsStringEXT);
  // The sample attributes ChoosePixelFormatARB passes on are known to GLX only with this
  // extension.
  if (n == "wglChoosePixelFormatARB")
    return ovp::HasExtension("GLX_ARB_multisample") ? reinterpret_cast<PROC>(&ovp::ChoosePixelFormatARB)
                                                    : nullptr;
  if (n == "wglSwapIntervalEXT")
    return ovp::HasSwapControl() ? reinterpret_cast<PROC>(&ovp::SwapIntervalEXT) : nullptr;
  // Other names beginning with "wgl" end here. Passed on, they could come back from GLX with an
  // address that leads to nothing usable.
  if (n.rfind("wgl", 0) == 0)
    return nullptr;
  if (ovp::UsesEgl())
    return ovp::egl::GetProcAddress(name);
  return reinterpret_cast<PROC>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

BOOL SwapBuffers(HDC dc) {
  Display* display = ovp::x11::GetDisplay();
  // A pbuffer is shown nowhere: the frame stays where it was drawn.
  if (!display && ovp::UsesEgl())
    return ovp::WindowOf(dc) ? TRUE : FALSE;
  const ::Window xwin = ovp::x11::WindowOf(ovp::WindowOf(dc));
  if (!display || !xwin)
    return FALSE;
  // This acts on the window of |dc|, which need not be the one current on this thread. For a
  // format without a back buffer GLX does nothing.
  glXSwapBuffers(display, xwin);
  return TRUE;
}
