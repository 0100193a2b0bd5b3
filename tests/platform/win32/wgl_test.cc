/*
 * Runs the WGL calls without a display, on an X server, and on surfaceless EGL. The two fixtures
 * switch their kind of display on in SetUp and off in TearDown, because the choice holds for the
 * whole process and would reach the next test. The drawing tests keep one order: set the window's
 * pixel format, create a context from its DC, make it current, draw or query, then let go of the
 * context before deleting it. GL calls and pixel reads mean something only while that context is
 * current.
 */
#include "platform/win32/wgl.h"

#include <GL/glew.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "platform/win32/x11_backend.h"
#include "tests/support/test_window.h"
#include "tests/support/x_server.h"

namespace {

// Fields left at zero ask for nothing special. The 24 colour bits are a minimum, so the tests
// accept a format that describes more.
PIXELFORMATDESCRIPTOR DoubleBufferedRgb() {
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  return pfd;
}

TEST(Wgl, WithoutADisplayThereIsNoPixelFormat) {
  ovtest::TestWindow window;
  HDC dc = GetDC(window.hwnd());
  const PIXELFORMATDESCRIPTOR pfd = DoubleBufferedRgb();
  // Formats count from 1, which leaves 0 to mean that none was found.
  EXPECT_EQ(ChoosePixelFormat(dc, &pfd), 0);
  EXPECT_FALSE(SetPixelFormat(dc, 1, &pfd));
  EXPECT_EQ(wglCreateContext(dc), nullptr);
  EXPECT_EQ(wglGetProcAddress("wglGetExtensionsStringARB") != nullptr, true)
      << "the function exists; it answers the empty string";
  ReleaseDC(window.hwnd(), dc);
}

class WglOnX11 : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(ovp::InstallX11Backend(server.display()));
  }
  void TearDown() override {
    ovtest::PinGlDrivers();
    ovp::UninstallX11Backend();
  }
  // As a member it outlives TearDown, so the back end is uninstalled while the server's display is
  // still open.
  ovtest::XServer server{320, 240};
};

TEST_F(WglOnX11, AContextDrawsIntoTheWindowsOwnXWindow) {
  ovtest::TestWindow window(nullptr, nullptr, WS_POPUP);
  MoveWindow(window.hwnd(), 0, 0, 64, 48, FALSE);
  HDC dc = GetDC(window.hwnd());
  const PIXELFORMATDESCRIPTOR pfd = DoubleBufferedRgb();
  const int format = ChoosePixelFormat(dc, &pfd);
  ASSERT_GT(format, 0);
  PIXELFORMATDESCRIPTOR described{};
  const int count = DescribePixelFormat(dc, format, sizeof described, &described);
  // DescribePixelFormat returns the highest format number, so the chosen one cannot lie above it.
  EXPECT_GE(count, format);
  EXPECT_TRUE(described.dwFlags & PFD_DOUBLEBUFFER);
  EXPECT_GE(described.cColorBits, 24);

  ASSERT_TRUE(SetPixelFormat(dc, format, &pfd));
  EXPECT_FALSE(SetPixelFormat(dc, format, &pfd)) << "once per window";
  EXPECT_EQ(GetPixelFormat(dc), format);
  EXPECT_NE(ovp::X11WindowOf(window.hwnd()), 0u) << "made for the format, not yet shown";

  HGLRC context = wglCreateContext(dc);
  ASSERT_TRUE(context);
  EXPECT_EQ(ovp::LiveGlContexts(), 1);
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  EXPECT_EQ(wglGetCurrentContext(), context);
  EXPECT_EQ(wglGetCurrentDC(), dc);
  // Without a current context this would be null, so a version string also shows that the context
  // took hold.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_TRUE(version);

  // A frame that is cleared to green reads back green.
  glViewport(0, 0, 64, 48);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  unsigned char pixel[4] = {};
  // Read before the swap: a swap leaves the back buffer, where a double-buffered context draws and
  // reads, with undefined content.
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_TRUE(SwapBuffers(dc));

  using Extensions = const char* (*)(HDC);
  auto extensions = reinterpret_cast<Extensions>(wglGetProcAddress("wglGetExtensionsStringARB"));
  ASSERT_TRUE(extensions);
  EXPECT_NE(std::strstr(extensions(dc), "GLX_"), nullptr) << "the window system's extensions";
  EXPECT_TRUE(wglGetProcAddress("glGenBuffers")) << "GL entry points resolve";

  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_TRUE(wglDeleteContext(context));
  // The handle is dead after the first deletion; a second one must fail and must not lower the
  // live count below zero.
  EXPECT_FALSE(wglDeleteContext(context));
  EXPECT_EQ(ovp::LiveGlContexts(), 0);
  ReleaseDC(window.hwnd(), dc);
  EXPECT_EQ(ovp::X11ErrorCount(), 0);
}

TEST_F(WglOnX11, AShownWindowIsMadeAgainWithTheFormatsVisual) {
  ovtest::TestWindow window(nullptr, nullptr, WS_POPUP);
  MoveWindow(window.hwnd(), 0, 0, 32, 32, FALSE);
  ShowWindow(window.hwnd(), SW_SHOW);
  // An X window's visual is fixed when it is made. A window already shown therefore needs a new X
  // window to take the format's visual, and the changed id is the sign of it.
  const unsigned long before = ovp::X11WindowOf(window.hwnd());
  ASSERT_NE(before, 0u);
  HDC dc = GetDC(window.hwnd());
  const PIXELFORMATDESCRIPTOR pfd = DoubleBufferedRgb();
  ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd));
  EXPECT_NE(ovp::X11WindowOf(window.hwnd()), before);
  HGLRC context = wglCreateContext(dc);
  ASSERT_TRUE(context);
  EXPECT_TRUE(wglMakeCurrent(dc, context));
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context);
  ReleaseDC(window.hwnd(), dc);
  EXPECT_EQ(ovp::X11LiveResources().windows, 1) << "the old X window is gone";
  EXPECT_EQ(ovp::X11ErrorCount(), 0);
}

TEST_F(WglOnX11, ChoosePixelFormatARBFindsMultisampledFormatsByMinimumCount) {
  ovtest::TestWindow window(nullptr, nullptr, WS_POPUP);
  HDC dc = GetDC(window.hwnd());
  auto choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
      wglGetProcAddress("wglChoosePixelFormatARB"));
  ASSERT_TRUE(choose) << "Xvfb's GLX offers GLX_ARB_multisample";
  // Returns the first format found, 0 when the call succeeds without a match, and -1 when it is
  // refused. The caller can so tell "nothing fits" from "bad request".
  auto ask = [&](int samples, UINT* count) {
    // Name and value pairs, ended by a zero name. All but the sample count stay the same between
    // calls, so differences in the answers come from it.
    const int attributes[] = {WGL_SAMPLES_ARB,        samples, WGL_SUPPORT_OPENGL_ARB, 1,
                              WGL_DRAW_TO_WINDOW_ARB, 1,       WGL_COLOR_BITS_ARB,     24,
                              WGL_ALPHA_BITS_ARB,     8,       WGL_DOUBLE_BUFFER_ARB,  1,
                              WGL_SAMPLE_BUFFERS_ARB, 1,       0,                      0};
    // The zeros make formats[0] read as 0 when nothing is written, and the 99 below shows whether
    // the call set the count.
    int formats[4] = {};
    *count = 99;
    const BOOL ok = choose(dc, attributes, nullptr, 4, formats, count);
    return ok ? formats[0] : -1;
  };
  UINT count = 0;
  const int two = ask(2, &count);
  ASSERT_GT(two, 0);
  EXPECT_GE(count, 1u);
  EXPECT_LE(count, 4u) << "no more than asked for";
  EXPECT_EQ(ask(4, &count), two) << "a count is a minimum: 2 finds the 4-sample formats first";
  // No match is a successful call with a count of zero, not a failure.
  EXPECT_EQ(ask(8, &count), 0);
  EXPECT_EQ(count, 0u) << "Xvfb has no 8-sample format";

  // The format found draws, multisampled.
  PIXELFORMATDESCRIPTOR pfd = DoubleBufferedRgb();
  // The number found through the ARB call is used as it is: both ways of choosing share one
  // numbering of formats.
  ASSERT_TRUE(SetPixelFormat(dc, two, &pfd));
  HGLRC context = wglCreateContext(dc);
  ASSERT_TRUE(context);
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  GLint samples = 0;
  glGetIntegerv(0x80A9 /* GL_SAMPLES */, &samples);
  // Two samples were asked for, yet the first match has at least four.
  EXPECT_GE(samples, 4);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context);

  // An attribute that is not known makes the whole call fail; it is not skipped.
  const int unknown[] = {0x2003 /* WGL_ACCELERATION_ARB */, 0x2027, 0, 0};
  int format = 0;
  EXPECT_FALSE(choose(dc, unknown, nullptr, 1, &format, &count));
  const float floats[] = {1, 2, 0, 0};
  EXPECT_FALSE(choose(dc, nullptr, floats, 1, &format, &count)) << "no float attribute is known";
  EXPECT_FALSE(choose(nullptr, nullptr, nullptr, 1, &format, &count));
  ReleaseDC(window.hwnd(), dc);
  EXPECT_EQ(ovp::X11ErrorCount(), 0);
}

TEST_F(WglOnX11, TheSwapIntervalIsOfferedOnlyWithASwapControlExtension) {
  ovtest::TestWindow window(nullptr, nullptr, WS_POPUP);
  HDC dc = GetDC(window.hwnd());
  const PIXELFORMATDESCRIPTOR pfd = DoubleBufferedRgb();
  ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd));
  HGLRC context = wglCreateContext(dc);
  ASSERT_TRUE(context);
  using Extensions = const char* (*)(HDC);
  const std::string extensions =
      reinterpret_cast<Extensions>(wglGetProcAddress("wglGetExtensionsStringARB"))(dc);
  // Matches the end of names such as GLX_EXT_swap_control and GLX_MESA_swap_control, whichever the
  // server offers.
  const bool swap_control = extensions.find("_swap_control") != std::string::npos;
  auto set_interval = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(wglGetProcAddress("wglSwapIntervalEXT"));
  // Holds in both directions: without the extension the entry point must be null, as callers test
  // the pointer to learn whether they can set an interval.
  EXPECT_EQ(set_interval != nullptr, swap_control) << extensions;
  if (set_interval) {
    // The context exists but is not yet current, and the interval applies to the current one.
    EXPECT_FALSE(set_interval(1)) << "no current context";
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_TRUE(set_interval(1));
    wglMakeCurrent(nullptr, nullptr);
  }
  wglDeleteContext(context);
  ReleaseDC(window.hwnd(), dc);
}

// With no display at all, asked for: the pixel formats are EGL's pbuffer
// configurations and a window's frames are drawn off screen at its client
// size and read back.
// The colour of the pixel at (x, y) from the bottom left, as 0xRRGGBB.
unsigned PixelAt(int x, int y) {
  unsigned char rgba[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Alpha is dropped: the bytes 0, 255, 0, 255 give 0x00FF00.
  return (rgba[0] << 16) | (rgba[1] << 8) | rgba[2];
}

class SurfacelessGl : public ::testing::Test {
 protected:
  void SetUp() override {
    // A back end left installed by an earlier test would make these tests run on X11 instead.
    ASSERT_FALSE(ovp::IsX11BackendInstalled());
    ASSERT_TRUE(ovp::UseSurfacelessGl()) << "Mesa's surfaceless EGL platform is installed";
  }
  void TearDown() override { ovp::UseSurfacelessGl(false); }
};

TEST_F(SurfacelessGl, AWindowDrawsAtItsClientSizeAndFollowsItsResizing) {
  ovtest::TestWindow window(nullptr, nullptr, WS_POPUP);
  MoveWindow(window.hwnd(), 0, 0, 64, 48, FALSE);
  HDC dc = GetDC(window.hwnd());
  const PIXELFORMATDESCRIPTOR pfd = DoubleBufferedRgb();
  const int format = ChoosePixelFormat(dc, &pfd);
  ASSERT_GT(format, 0);
  PIXELFORMATDESCRIPTOR described{};
  EXPECT_GE(DescribePixelFormat(dc, format, sizeof described, &described), format);
  EXPECT_TRUE(described.dwFlags & PFD_SUPPORT_OPENGL);
  EXPECT_GE(described.cColorBits, 24);
  ASSERT_TRUE(SetPixelFormat(dc, format, &pfd));
  EXPECT_EQ(GetPixelFormat(dc), format);

  HGLRC context = wglCreateContext(dc);
  ASSERT_TRUE(context);
  EXPECT_EQ(ovp::LiveGlContexts(), 1);
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  EXPECT_EQ(wglGetCurrentContext(), context);
  // GLEW loads the entry points, then finds no GLX display: the extensions
  // the renderer needs are there all the same.
  const GLenum glew = glewInit();
  EXPECT_TRUE(glew == GLEW_OK || glew == GLEW_ERROR_NO_GLX_DISPLAY) << glew;
  EXPECT_TRUE(GLEW_ARB_fragment_program && GLEW_ARB_vertex_program);
  EXPECT_TRUE(GLEW_EXT_framebuffer_object && glBindFramebufferEXT);
  EXPECT_NE(wglGetProcAddress("glGenBuffersARB"), nullptr);
  EXPECT_EQ(wglGetProcAddress("wglSwapIntervalEXT"), nullptr) << "nothing to wait for";

  GLint viewport[4] = {};
  // GL sets the viewport to the drawable's size when a context is first made current, so this
  // reads the surface's real size.
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 64);
  EXPECT_EQ(viewport[3], 48);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The far corner of 64 by 48: a smaller surface would not contain it.
  EXPECT_EQ(PixelAt(63, 47), 0x00FF00u);
  EXPECT_TRUE(SwapBuffers(dc));
  EXPECT_EQ(PixelAt(0, 0), 0x00FF00u) << "a pbuffer keeps its frame";

  // Made current again after a resize, the window draws at its new size.
  MoveWindow(window.hwnd(), 0, 0, 100, 80, FALSE);
  // The new size is taken up here, so a resize alone does not change the surface being drawn to.
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  // The viewport must be set by hand this time, since GL sizes it only on the first make-current.
  glViewport(0, 0, 100, 80);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // This pixel lies outside the old 64 by 48, so it can be blue only on a surface that has grown.
  EXPECT_EQ(PixelAt(99, 79), 0x0000FFu);

  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_TRUE(wglDeleteContext(context));
  EXPECT_EQ(ovp::LiveGlContexts(), 0);
  ReleaseDC(window.hwnd(), dc);
}

TEST_F(SurfacelessGl, TurnedOffThereIsNoPixelFormatAgain) {
  ovtest::TestWindow window(nullptr, nullptr, WS_POPUP);
  HDC dc = GetDC(window.hwnd());
  const PIXELFORMATDESCRIPTOR pfd = DoubleBufferedRgb();
  EXPECT_GT(ChoosePixelFormat(dc, &pfd), 0);
  // Turned off while the window and its DC live: the same DC that offered a format a line ago must
  // offer none. TearDown turns it off once more, which has to be harmless.
  ovp::UseSurfacelessGl(false);
  EXPECT_EQ(ChoosePixelFormat(dc, &pfd), 0);
  ReleaseDC(window.hwnd(), dc);
}

}  // namespace
