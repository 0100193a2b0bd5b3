#pragma once

// OpenGL in windows, under the platform's names: pixel formats, contexts,
// making one current and presenting. Drawn by the X server's OpenGL (GLX)
// into the window's X window, so it needs the X11 back end: without it no
// pixel format is found. A pixel format is one of the server's frame-buffer
// configurations, numbered from 1; setting it gives the window an X window
// of that configuration's visual. Contexts are current per thread; the GL
// calls themselves come from <GL/gl.h>.

#include "platform/win32/win_types.h"

typedef struct HGLRC__* HGLRC;
typedef void (*PROC)();

struct PIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_MAIN_PLANE = 0;

// The best format for the descriptor on the window of |dc|, 0 when none.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor);
// Once per window, as on the platform.
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
int GetPixelFormat(HDC dc);
// Fills |out| for |format| and answers how many formats there are (0 on
// failure).
int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* out);

HGLRC wglCreateContext(HDC dc);
BOOL wglDeleteContext(HGLRC context);
// A null context releases the thread's current one.
BOOL wglMakeCurrent(HDC dc, HGLRC context);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
// GL entry points, and the window-system extension string functions
// "wglGetExtensionsStringARB" (taking a DC) and "wglGetExtensionsStringEXT",
// which answer the server's GLX extensions.
//
// Two window-system extensions are found there too, as on the platform:
// "wglChoosePixelFormatARB" (when the server's GLX offers multisampling) and
// "wglSwapIntervalEXT" (when it offers a swap-control extension); null when
// the server has no such extension.
PROC wglGetProcAddress(const char* name);
BOOL SwapBuffers(HDC dc);

// The attributes of wglChoosePixelFormatARB. A list is pairs of name and
// value ended by 0; a count is a minimum, a flag an exact value.
constexpr int WGL_DRAW_TO_WINDOW_ARB = 0x2001;
constexpr int WGL_SUPPORT_OPENGL_ARB = 0x2010;
constexpr int WGL_DOUBLE_BUFFER_ARB = 0x2011;
constexpr int WGL_COLOR_BITS_ARB = 0x2014;
constexpr int WGL_ALPHA_BITS_ARB = 0x201B;
constexpr int WGL_SAMPLE_BUFFERS_ARB = 0x2041;
constexpr int WGL_SAMPLES_ARB = 0x2042;

// Up to |max_formats| formats matching the integer and float attribute
// lists (either may be null; no float attribute is understood), best first,
// into |formats|, their number into |count|. FALSE for an unknown
// attribute, a DC without a window, or no display.
typedef BOOL (*PFNWGLCHOOSEPIXELFORMATARBPROC)(HDC dc, const int* int_attributes,
                                              const float* float_attributes, UINT max_formats,
                                              int* formats, UINT* count);
// Swaps of the thread's current context wait for |interval| vertical
// retraces (0: none).
typedef BOOL (*PFNWGLSWAPINTERVALEXTPROC)(int interval);

namespace ovp {

// Contexts made and not yet deleted, for tests that check nothing leaks.
int LiveGlContexts();

// Without an X display (the X11 back end not installed), windows draw with
// OpenGL through EGL on Mesa's surfaceless platform once this is called:
// each window's frame buffer is an off-screen pbuffer of its client size
// that no screen shows, and SwapBuffers presents nothing. False when EGL
// offers no such platform here; the pixel formats then stay unavailable, as
// before. Off by default, so a program without a display finds no OpenGL
// unless it asks for off-screen drawing; |on| false turns it off again
// (contexts made meanwhile stay usable until deleted).
bool UseSurfacelessGl(bool on = true);

}  // namespace ovp
