#pragma once

// The OpenGL capability test: a hidden window of its own gets a double-
// buffered RGBA pixel format and a context, which is asked for its
// extension string and version, and everything is released again. The
// renderer choice and the OpenGL back end ask it whether OpenGL may be used.
//
// Threading: the application thread.

#include <string>

#include "platform/win32/wgl.h"

namespace lumetra {

// The pixel format every OpenGL window asks for first: double-buffered
// RGBA with 24 colour bits, nothing else, on the main plane.
PIXELFORMATDESCRIPTOR WindowPixelFormatDescriptor();

// The window system's extension string ("" when no context could be made);
// |has_opengl_12|, when given, receives whether the version is 1.2 or later
// (it is left alone when no window could be made), and |made_context|
// whether a context could be made current at all.
std::string RunOpenGLTest(bool* has_opengl_12 = nullptr, bool* made_context = nullptr);

// Whether OpenGL may be used: always with the effects preference "all"
// (any case), otherwise when the test finds version 1.2 or later.
bool IsOpenGLAvailable();

}  // namespace lumetra
