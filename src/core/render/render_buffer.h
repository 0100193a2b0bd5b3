#pragma once

// An off-screen colour target made by Window::CreateRenderBuffer: drawing
// between Begin and End goes into it instead of the window, and after End
// its colour texture holds the image (drawn with Window::DrawTexturedArray).
// Only the OpenGL back end makes one; the others answer null.
//
// Threading: the application thread, inside a frame.

namespace lumetra {

class RenderBuffer {
 public:
  RenderBuffer() = default;
  RenderBuffer(const RenderBuffer&) = delete;
  RenderBuffer& operator=(const RenderBuffer&) = delete;
  virtual ~RenderBuffer() = default;

  // Drawing goes into the buffer from now on.
  virtual void Begin() = 0;
  // Drawing goes to the window again, and the colour texture holds what was
  // drawn (a multisampled buffer is resolved into it).
  virtual void End() = 0;
  // Drawing goes to the window again, without resolving.
  virtual void Unbind() = 0;
};

}  // namespace lumetra
