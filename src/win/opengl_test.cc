/*
 * Finds out what OpenGL offers by making a small window that is never shown, asking a context made
 * on it, and taking both down again. RunOpenGLTest returns the extension names and gives its other
 * answers through pointers that may be null. IsOpenGLAvailable uses only the version answer, and
 * skips the test when the effects preference is "all".
 */
#include "src/win/opengl_test.h"

#include <cstdio>

#include <GL/gl.h>

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "platform/win32/wgl.h"
#include "src/core/app/plugin_module.h"
#include "src/core/app/string_utils.h"
#include "src/core/render/window.h"

namespace lumetra {
namespace {

constexpr char16_t kTestWindowClass[] = u"OrvellaOpenGLTestWindow";
constexpr int kTestWindowSize = 100;

using ExtensionsStringArb = const char* (*)(HDC);
using ExtensionsStringExt = const char* (*)();

bool HasOpenGL12() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2)
    return false;
  // True from 1.2 on: "1.1.0" reads as 1 and 1 and fails, "2.0" passes on its major number alone.
  return major > 1 || (major == 1 && minor > 1);
}

// The platform's WGL forms first, both asked with the current DC.
std::string ExtensionString() {
  const char* text = nullptr;
  if (auto arb = reinterpret_cast<ExtensionsStringArb>(wglGetProcAddress("wglGetExtensionsStringARB")))
    text = arb(wglGetCurrentDC());
  else if (auto ext = reinterpret_cast<ExtensionsStringExt>(wglGetProcAddress("wglGetExtensionsStringEXT")))
    text = ext();
  else
    text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  // Copied, because the driver's text need not outlive the context, which is deleted before the
  // caller sees the result.
  return text ? std::string(text) : std::string();
}

}  // namespace

PIXELFORMATDESCRIPTOR WindowPixelFormatDescriptor() {
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.iLayerType = PFD_MAIN_PLANE;
  return pfd;
}

std::string RunOpenGLTest(bool* has_opengl_12, bool* made_context) {
  // Set first so that the early return without a window leaves a valid answer. |has_opengl_12| is
  // not written on that path, so the caller must give it a value beforehand, as IsOpenGLAvailable
  // does.
  if (made_context)
    *made_context = false;
  HINSTANCE module = GetPluginModuleHandle();
  WNDCLASSEXW info{};
  // The class stays registered after a test, so a later run finds it and does not register it
  // twice.
  if (!GetClassInfoExW(module, kTestWindowClass, &info)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The window keeps one device context of its own, so the pixel format and the OpenGL context
    // stay with the same one.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = module;
    wc.lpszMenuName = u"";
    wc.lpszClassName = kTestWindowClass;
    RegisterClassExW(&wc);
  }
  HWND window = CreateWindowExW(0, kTestWindowClass, u"", WS_POPUP, 0, 0, kTestWindowSize,
                                kTestWindowSize, nullptr, nullptr, module, nullptr);
  if (!window)
    return std::string();
  HDC dc = GetDC(window);
  const PIXELFORMATDESCRIPTOR pfd = WindowPixelFormatDescriptor();
  const int format = ChoosePixelFormat(dc, &pfd);
  SetPixelFormat(dc, format, &pfd);
  HGLRC context = wglCreateContext(dc);
  wglMakeCurrent(dc, context);
  std::string extensions;
  bool version_ok = false;
  // The steps above are not checked one by one; a failure that leaves no current context shows up
  // here, and the answers stay empty and false.
  if (context && wglGetCurrentContext() == context) {
    extensions = ExtensionString();
    version_ok = HasOpenGL12();
    if (made_context)
      *made_context = true;
  }
  if (has_opengl_12)
    *has_opengl_12 = version_ok;
  // Taken down in reverse order: the context stops being current before it is deleted, and the
  // device context goes back before its window is destroyed.
  wglMakeCurrent(nullptr, nullptr);
  if (context)
    wglDeleteContext(context);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return extensions;
}

bool IsOpenGLAvailable() {
  if (EqualsNoCase(GetEffectsPreference(), u"all"))
    return true;
  bool has_opengl_12 = false;
  RunOpenGLTest(&has_opengl_12);
  return has_opengl_12;
}

}  // namespace lumetra
