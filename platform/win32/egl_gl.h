#pragma once

// Inside the platform's OpenGL stand-in only (x11_wgl.cc): OpenGL without a
// window system, through EGL on Mesa's surfaceless platform. A pixel format
// is one of EGL's pbuffer configurations that draw with desktop OpenGL,
// numbered from 1, and a window's frame buffer is a pbuffer of its client
// size, made when a context is first made current on it and made again when
// the size changes. Nothing reaches a screen; the frames are read back.

#include "platform/win32/wgl.h"

namespace ovp::egl {

// Turned on (UseSurfacelessGl) and its display initialised.
bool Enabled();
// The best format for the descriptor, 0 when none.
int ChooseFormat(const PIXELFORMATDESCRIPTOR& descriptor);
int FormatCount();
bool Describe(int format, PIXELFORMATDESCRIPTOR* out);
// A desktop OpenGL context of |format|, null when none can be made.
void* CreateContext(int format);
void DestroyContext(void* context);
// Makes |context| current on |hwnd|'s pbuffer for the thread; a null
// context releases the thread's.
bool MakeCurrent(void* context, HWND hwnd, int format);
PROC GetProcAddress(const char* name);

}  // namespace ovp::egl
