// Pixel formats and OpenGL contexts on the X server's GLX.

#include "platform/win32/wgl.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "platform/win32/x11_display.h"

// Xlib and GLX last: their macros must not reach the platform's headers.
#include <GL/glx.h>

namespace ovp {
namespace {

struct Context {
  GLXContext glx = nullptr;
  Display* display = nullptr;
};

struct WglState {
  std::mutex mutex;
  std::map<HWND, int> formats;
  std::map<HGLRC, Context> contexts;
  uintptr_t next = 0x4c000000;
};

WglState& State() {
  static auto* state = new WglState();
  return *state;
}

struct Current {
  HDC dc = nullptr;
  HGLRC context = nullptr;
};
thread_local Current t_current;

// The server's frame-buffer configurations, in the order their numbers
// follow (format n is entry n - 1).
std::vector<GLXFBConfig> Configs(Display* display) {
  int count = 0;
  GLXFBConfig* configs = glXGetFBConfigs(display, x11::GetScreen(), &count);
  std::vector<GLXFBConfig> out(configs, configs + std::max(count, 0));
  if (configs)
    XFree(configs);
  return out;
}

int Attribute(Display* display, GLXFBConfig config, int name) {
  int value = 0;
  glXGetFBConfigAttrib(display, config, name, &value);
  return value;
}

HWND WindowOf(HDC dc) {
  HWND hwnd = WindowOfDC(dc);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

const char* ExtensionsString() {
  Display* display = x11::GetDisplay();
  return display ? glXQueryExtensionsString(display, x11::GetScreen()) : "";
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
  if (take)
    s.contexts.erase(it);
  return true;
}

}  // namespace

int LiveGlContexts() {
  WglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return static_cast<int>(s.contexts.size());
}

}  // namespace ovp

using ovp::State;

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor) {
  Display* display = ovp::x11::GetDisplay();
  if (!display || !descriptor || !ovp::WindowOf(dc) || !(descriptor->dwFlags & PFD_SUPPORT_OPENGL) ||
      descriptor->iPixelType != PFD_TYPE_RGBA) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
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
  const GLXFBConfig best = chosen[0];
  XFree(chosen);
  const std::vector<GLXFBConfig> all = ovp::Configs(display);
  auto it = std::find(all.begin(), all.end(), best);
  return it == all.end() ? 0 : static_cast<int>(it - all.begin()) + 1;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor) {
  (void)descriptor;
  Display* display = ovp::x11::GetDisplay();
  HWND hwnd = ovp::WindowOf(dc);
  if (!display || !hwnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    ovp::WglState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::erase_if(s.formats, [](const auto& entry) { return !IsWindow(entry.first); });
    if (s.formats.count(hwnd)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  const std::vector<GLXFBConfig> all = ovp::Configs(display);
  if (format < 1 || format > static_cast<int>(all.size())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  XVisualInfo* visual = glXGetVisualFromFBConfig(display, all[static_cast<size_t>(format - 1)]);
  if (!visual) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ::Window xwin = ovp::x11::DrawableFor(hwnd, visual->visual, visual->depth);
  XFree(visual);
  if (!xwin)
    return FALSE;
  ovp::WglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.formats[hwnd] = format;
  return TRUE;
}

int GetPixelFormat(HDC dc) {
  HWND hwnd = ovp::WindowOf(dc);
  ovp::WglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.formats.find(hwnd);
  return it == s.formats.end() ? 0 : it->second;
}

int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* out) {
  (void)dc;
  Display* display = ovp::x11::GetDisplay();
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
  d.cColorBits = static_cast<BYTE>(d.cRedBits + d.cGreenBits + d.cBlueBits);
  d.cDepthBits = static_cast<BYTE>(ovp::Attribute(display, c, GLX_DEPTH_SIZE));
  d.cStencilBits = static_cast<BYTE>(ovp::Attribute(display, c, GLX_STENCIL_SIZE));
  d.iLayerType = PFD_MAIN_PLANE;
  *out = d;
  return static_cast<int>(all.size());
}

HGLRC wglCreateContext(HDC dc) {
  Display* display = ovp::x11::GetDisplay();
  const int format = GetPixelFormat(dc);
  if (!display || format == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::vector<GLXFBConfig> all = ovp::Configs(display);
  if (format > static_cast<int>(all.size()))
    return nullptr;
  GLXContext glx =
      glXCreateNewContext(display, all[static_cast<size_t>(format - 1)], GLX_RGBA_TYPE, nullptr, True);
  if (!glx)
    return nullptr;
  ovp::WglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  HGLRC handle = reinterpret_cast<HGLRC>(s.next += 4);
  s.contexts[handle] = ovp::Context{glx, display};
  return handle;
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
  Display* display = ovp::x11::GetDisplay();
  if (!context) {
    if (display && ovp::t_current.context)
      glXMakeContextCurrent(display, None, None, nullptr);
    ovp::t_current = {};
    return TRUE;
  }
  ovp::Context c;
  if (!ovp::FindContext(context, false, &c))
    return FALSE;
  const ::Window xwin = ovp::x11::WindowOf(ovp::WindowOf(dc));
  if (!display || c.display != display || !xwin) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!glXMakeContextCurrent(display, xwin, xwin, c.glx))
    return FALSE;
  ovp::t_current = {dc, context};
  return TRUE;
}

BOOL wglDeleteContext(HGLRC context) {
  ovp::Context c;
  if (!ovp::FindContext(context, true, &c))
    return FALSE;
  if (ovp::t_current.context == context) {
    glXMakeContextCurrent(c.display, None, None, nullptr);
    ovp::t_current = {};
  }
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
  if (n.rfind("wgl", 0) == 0)
    return nullptr;
  return reinterpret_cast<PROC>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

BOOL SwapBuffers(HDC dc) {
  Display* display = ovp::x11::GetDisplay();
  const ::Window xwin = ovp::x11::WindowOf(ovp::WindowOf(dc));
  if (!display || !xwin)
    return FALSE;
  glXSwapBuffers(display, xwin);
  return TRUE;
}
