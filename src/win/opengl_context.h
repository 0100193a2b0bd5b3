#pragma once

// What the OpenGL objects of a window (its textures, vertex buffers,
// programs and render buffers) need of it: its context made current on the
// calling thread, with the paint message's device context while a paint is
// being handled and with one taken from the native window otherwise.
//
// Threading: the application thread, which owns the window.

namespace lumetra {

class OpenGLContext {
 public:
  // False when the window has no context (none could be made, or its native
  // window is gone).
  virtual bool makeCurrentContext() = 0;

 protected:
  virtual ~OpenGLContext() = default;
};

}  // namespace lumetra
