#pragma once

// The last step of off-screen rendering: one frame of a window drawn as its
// paint draws it, with the pixels read back before the frame is presented
// (after a swap the back buffer's content is undefined, and the front one of
// a window that is not on screen holds nothing).
//
// Threading: the application thread, which owns the window.

#include <cstdint>
#include <vector>

namespace lumetra {

class Window;

// Opaque RGBA, rows from the top.
struct FramePixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Draws |window|'s frame and reads it into |out|; false when the window has
// no back end that can be read (OpenGL, Direct3D and the software ones can) or cannot draw now.
bool PaintAndCapture(Window* window, FramePixels* out);

// The pixels drawn so far in the frame a Direct3D window is drawing (its
// batch flushed first); false for other back ends or outside a frame.
bool ReadDirect3DFrame(Window* window, FramePixels* out);
// The same for the software rasteriser's windows: the window's part of the
// frame buffer, its stream drawn first.
bool ReadSoftwareFrame(Window* window, FramePixels* out);

}  // namespace lumetra
