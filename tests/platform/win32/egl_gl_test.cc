// OpenGL in windows with no display at all, through EGL's surfaceless
// platform: asked for, the pixel formats are pbuffer configurations and a
// window's frames are drawn off screen at its client size and read back.

#include <GL/glew.h>

#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "platform/win32/wgl.h"
#include "platform/win32/x11_backend.h"
#include "tests/support/test_window.h"

namespace {

PIXELFORMATDESCRIPTOR Rgba() {
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cAlphaBits = 8;
  return pfd;
}

// The colour of the pixel at (x, y) from the bottom left, as 0xRRGGBB.
unsigned PixelAt(int x, int y) {
  unsigned char rgba[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return (rgba[0] << 16) | (rgba[1] << 8) | rgba[2];
}

class SurfacelessGl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ovp::IsX11BackendInstalled());
    ASSERT_TRUE(ovp::UseSurfacelessGl()) << "Mesa's surfaceless EGL platform is installed";
  }
  void TearDown() override { ovp::UseSurfacelessGl(false); }
};

TEST_F(SurfacelessGl, AWindowDrawsAtItsClientSizeAndFollowsItsResizing) {
  ovtest::TestWindow window(nullptr, nullptr, WS_POPUP);
  MoveWindow(window.hwnd(), 0, 0, 64, 48, FALSE);
  HDC dc = GetDC(window.hwnd());
  const PIXELFORMATDESCRIPTOR pfd = Rgba();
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
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 64);
  EXPECT_EQ(viewport[3], 48);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(PixelAt(63, 47), 0x00FF00u);
  EXPECT_TRUE(SwapBuffers(dc));
  EXPECT_EQ(PixelAt(0, 0), 0x00FF00u) << "a pbuffer keeps its frame";

  // Made current again after a resize, the window draws at its new size.
  MoveWindow(window.hwnd(), 0, 0, 100, 80, FALSE);
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  glViewport(0, 0, 100, 80);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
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
  const PIXELFORMATDESCRIPTOR pfd = Rgba();
  EXPECT_GT(ChoosePixelFormat(dc, &pfd), 0);
  ovp::UseSurfacelessGl(false);
  EXPECT_EQ(ChoosePixelFormat(dc, &pfd), 0);
  ReleaseDC(window.hwnd(), dc);
}

}  // namespace
