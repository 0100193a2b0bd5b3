// OpenGL through EGL with no window system (see egl_gl.h).

#include "platform/win32/egl_gl.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"

namespace ovp {
namespace egl {
namespace {

// One window's pbuffer with the size and format it was made for. SurfaceFor compares all three
// before it hands the same pbuffer out again.
struct Surface {
  EGLSurface surface = EGL_NO_SURFACE;
  int width = 0;
  int height = 0;
  int format = 0;
};

// One record for the process, used under its mutex. Initialize fills the display and
// configurations, and a format number is a position in that list plus one, so the list must keep
// its order once numbers have been given out.
struct EglState {
  std::mutex mutex;
  // Turning this off stops new formats and contexts, but MakeCurrent and DestroyContext test only
  // the display, so contexts already made can still be bound and destroyed.
  bool wanted = false;
  bool tried = false;
  EGLDisplay display = EGL_NO_DISPLAY;
  // The pbuffer configurations that draw with desktop OpenGL, in the order
  // their numbers follow.
  std::vector<EGLConfig> configs;
  // Entries leave this table only through the sweep in SurfaceFor, so a destroyed window's pbuffer
  // lasts until the next context is bound to a window.
  std::map<HWND, Surface> surfaces;
};

EglState& State() {
  // Never deleted: contexts may outlive every static of the process.
  static auto* state = new EglState();
  return *state;
}

// A bare strstr would also accept a word that only begins a longer name. Looking for "ab" in "ab_c
// ab", the first hit is followed by '_' and passed over, and the second ends the list and counts.
// A null list gives false.
bool HasWord(const char* list, const char* word) {
  const size_t n = std::strlen(word);
  for (const char* p = list; p && (p = std::strstr(p, word)); p += n) {
    const bool starts = p == list || p[-1] == ' ';
    if (starts && (p[n] == ' ' || p[n] == '\0'))
      return true;
  }
  return false;
}

// With the state's lock held.
bool Initialize(EglState& s) {
  // The first attempt decides: later calls only report whether it stored a display, so a failed
  // setup is not repeated.
  if (s.tried)
    return s.display != EGL_NO_DISPLAY;
  s.tried = true;
  // Asked without a display, EGL lists its client extensions, or returns null where it has none to
  // tell of, which HasWord takes as no match.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  auto get_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_display || !HasWord(client, "EGL_MESA_platform_surfaceless"))
    return false;
  EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    return false;
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                           EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER, EGL_NONE};
  EGLint count = 0;
  // With a null array the call only counts the matches; the second call below fills a list of that
  // length.
  if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count <= 0) {
    eglTerminate(display);
    return false;
  }
  s.configs.resize(static_cast<size_t>(count));
  eglChooseConfig(display, wanted, s.configs.data(), count, &count);
  // Trimmed to what the second call really wrote, so no null configuration gets a number.
  s.configs.resize(static_cast<size_t>(std::max(count, 0)));
  s.display = display;
  return !s.configs.empty();
}

EGLint Attribute(EGLDisplay display, EGLConfig config, EGLint name) {
  EGLint value = 0;
  eglGetConfigAttrib(display, config, name, &value);
  return value;
}

// With the state's lock held: the configuration of |format|, or null.
EGLConfig ConfigOf(EglState& s, int format) {
  // Format 3 is configs[2]. 0 is the callers' "no format" and must not reach the subtraction.
  if (format < 1 || format > static_cast<int>(s.configs.size()))
    return nullptr;
  return s.configs[static_cast<size_t>(format - 1)];
}

// With the state's lock held: |hwnd|'s pbuffer at its client size, made
// (again) when it has none of that size and format.
EGLSurface SurfaceFor(EglState& s, HWND hwnd, int format) {
  // Windows that are gone give their pbuffers back.
  for (auto it = s.surfaces.begin(); it != s.surfaces.end();) {
    if (IsWindow(it->first)) {
      ++it;
      continue;
    }
    eglDestroySurface(s.display, it->second.surface);
    it = s.surfaces.erase(it);
  }
  RECT client{};
  if (!GetClientRect(hwnd, &client))
    return EGL_NO_SURFACE;
  // An empty client area still gets a 1 x 1 pbuffer, so a context can be made current on it.
  const int width = std::max<int>(client.right - client.left, 1);
  const int height = std::max<int>(client.bottom - client.top, 1);
  // A window seen for the first time gets a blank entry here, which fails the reuse test below
  // because it holds no pbuffer.
  Surface& surface = s.surfaces[hwnd];
  if (surface.surface != EGL_NO_SURFACE && surface.width == width && surface.height == height &&
      surface.format == format)
    return surface.surface;
  EGLConfig config = ConfigOf(s, format);
  if (!config)
    return EGL_NO_SURFACE;
  // A current pbuffer stays alive until it is released: replacing it is
  // safe while the old one is still bound.
  if (surface.surface != EGL_NO_SURFACE)
    eglDestroySurface(s.display, surface.surface);
  const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  // If the creation fails, the entry holds EGL_NO_SURFACE, so the next call tries again even at
  // the same size and format.
  surface = Surface{eglCreatePbufferSurface(s.display, config, size), width, height, format};
  return surface.surface;
}

}  // namespace

bool Enabled() {
  EglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.wanted && Initialize(s);
}

int ChooseFormat(const PIXELFORMATDESCRIPTOR& descriptor) {
  EglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.wanted || !Initialize(s))
    return 0;
  // The descriptor gives the bits of all three colours together: 24 asks for 8 a channel, 16 for
  // 5, 32 gives 10 and is cut to 8, and 0 is raised to 1.
  const EGLint channel = std::clamp(descriptor.cColorBits / 3, 1, 8);
  // EGL takes these sizes as minimums and sorts the matches, so the one configuration asked for
  // below is its first choice.
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                           EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER, EGL_RED_SIZE, channel,
                           EGL_GREEN_SIZE, channel, EGL_BLUE_SIZE, channel, EGL_ALPHA_SIZE,
                           descriptor.cAlphaBits, EGL_DEPTH_SIZE, descriptor.cDepthBits,
                           EGL_STENCIL_SIZE, descriptor.cStencilBits, EGL_NONE};
  EGLConfig best = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(s.display, wanted, &best, 1, &count) || count < 1)
    return 0;
  // EGL answers with a handle, while callers need a number: a match at index 4 of the stored list
  // is format 5.
  auto it = std::find(s.configs.begin(), s.configs.end(), best);
  return it == s.configs.end() ? 0 : static_cast<int>(it - s.configs.begin()) + 1;
}

int FormatCount() {
  EglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.wanted && Initialize(s) ? static_cast<int>(s.configs.size()) : 0;
}

// Leaves |out| untouched when it returns false, which also covers a format number outside the
// list.
bool Describe(int format, PIXELFORMATDESCRIPTOR* out) {
  EglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  EGLConfig c = s.wanted && Initialize(s) ? ConfigOf(s, format) : nullptr;
  if (!c || !out)
    return false;
  PIXELFORMATDESCRIPTOR d{};
  d.nSize = sizeof d;
  d.nVersion = 1;
  // Drawn for a window, though never shown: the window's frames are read.
  d.dwFlags = PFD_SUPPORT_OPENGL | PFD_DRAW_TO_WINDOW;
  d.iPixelType = PFD_TYPE_RGBA;
  d.cRedBits = static_cast<BYTE>(Attribute(s.display, c, EGL_RED_SIZE));
  d.cGreenBits = static_cast<BYTE>(Attribute(s.display, c, EGL_GREEN_SIZE));
  d.cBlueBits = static_cast<BYTE>(Attribute(s.display, c, EGL_BLUE_SIZE));
  d.cAlphaBits = static_cast<BYTE>(Attribute(s.display, c, EGL_ALPHA_SIZE));
  // Alpha is left out of the sum: 8 bits in each of the four channels give 24 here.
  d.cColorBits = static_cast<BYTE>(d.cRedBits + d.cGreenBits + d.cBlueBits);
  d.cDepthBits = static_cast<BYTE>(Attribute(s.display, c, EGL_DEPTH_SIZE));
  d.cStencilBits = static_cast<BYTE>(Attribute(s.display, c, EGL_STENCIL_SIZE));
  d.iLayerType = PFD_MAIN_PLANE;
  *out = d;
  return true;
}

void* CreateContext(int format) {
  EglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  EGLConfig config = s.wanted && Initialize(s) ? ConfigOf(s, format) : nullptr;
  // The bound API belongs to the calling thread and starts as OpenGL ES, so without this the
  // context would not be a desktop one.
  if (!config || !eglBindAPI(EGL_OPENGL_API))
    return nullptr;
  EGLContext context = eglCreateContext(s.display, config, EGL_NO_CONTEXT, nullptr);
  return context == EGL_NO_CONTEXT ? nullptr : context;
}

void DestroyContext(void* context) {
  EglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.display == EGL_NO_DISPLAY || !context)
    return;
  // EGL puts off destroying a context while it is current, so it is released from this thread
  // first.
  if (eglGetCurrentContext() == context)
    eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(s.display, static_cast<EGLContext>(context));
}

// |format| should be the one the context was created with, since EGL refuses to bind a context to
// a surface of an incompatible configuration.
bool MakeCurrent(void* context, HWND hwnd, int format) {
  EglState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.display == EGL_NO_DISPLAY)
    return false;
  // EGL keeps a current context for each API, so this has to come before the release below as well
  // as before binding.
  eglBindAPI(EGL_OPENGL_API);
  if (!context)
    return eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
  EGLSurface surface = SurfaceFor(s, hwnd, format);
  if (surface == EGL_NO_SURFACE)
    return false;
  return eglMakeCurrent(s.display, surface, surface, static_cast<EGLContext>(context)) == EGL_TRUE;
}

// Needs neither the state nor its lock. A pointer that is not null does not prove that the driver
// supports the function.
PROC GetProcAddress(const char* name) {
  return reinterpret_cast<PROC>(eglGetProcAddress(name));
}

}  // namespace egl

// Turning it off tears nothing down; turning it on again finds the same display and the same
// format numbers.
bool UseSurfacelessGl(bool on) {
  egl::EglState& s = egl::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.wanted = on;
  return on && egl::Initialize(s);
}

}  // namespace ovp
