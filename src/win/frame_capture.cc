/*
 * Draws one frame of a window and copies its colours out as packed RGBA. PaintAndCapture chooses
 * by the window's dynamic type: Direct3D and software windows are read by the two Read functions,
 * an OpenGL window by glReadPixels in place. The Read functions flush the batched drawing first,
 * so they can also be called alone in the middle of a frame. Once BeginFrame has succeeded,
 * Present follows even when the read fails, so a begun frame is not left open.
 */
#include "src/win/frame_capture.h"

#include <algorithm>

#include <GL/glew.h>

#include "src/core/render/window.h"
#include "platform/pixomatic/pixomatic.h"
#include "src/win/window_pixo.h"
#include "src/win/window_win_d3d.h"
#include "src/win/window_win_gl.h"

namespace lumetra {

bool ReadDirect3DFrame(Window* window, FramePixels* out) {
  auto* d3d = dynamic_cast<WindowWinD3D*>(window);
  if (!d3d || !d3d->device || !out)
    return false;
  d3d->FlushQuads();
  IDirect3DSurface9* target = nullptr;
  // GetRenderTarget adds a reference to the surface, which the Release below gives back whether or
  // not the lock worked.
  if (d3d->device->GetRenderTarget(0, &target) != D3D_OK || !target)
    return false;
  D3DSURFACE_DESC desc{};
  D3DLOCKED_RECT locked{};
  bool read = false;
  if (target->GetDesc(&desc) == D3D_OK && target->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    out->width = static_cast<int>(desc.Width);
    out->height = static_cast<int>(desc.Height);
    out->rgba.resize(static_cast<size_t>(out->width) * out->height * 4);
    for (int y = 0; y < out->height; ++y) {
      // Surface rows lie Pitch bytes apart, which can be more than width * 4, while the output is
      // packed: at width 100, output row 2 starts at byte 800 whatever the pitch.
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                          static_cast<size_t>(y) * locked.Pitch);
      uint8_t* o = &out->rgba[static_cast<size_t>(y) * out->width * 4];
      for (int x = 0; x < out->width; ++x, o += 4) {
        // Each pixel is one 32-bit word with red in bits 16 to 23, so 0x00336699 gives the bytes
        // 0x33, 0x66, 0x99.
        o[0] = static_cast<uint8_t>(row[x] >> 16);
        o[1] = static_cast<uint8_t>(row[x] >> 8);
        o[2] = static_cast<uint8_t>(row[x]);
        // The window shows no alpha.
        o[3] = 0xFF;
      }
    }
    target->UnlockRect();
    read = true;
  }
  target->Release();
  return read;
}

bool ReadSoftwareFrame(Window* window, FramePixels* out) {
  auto* pixo = dynamic_cast<WindowPixo*>(window);
  if (!pixo || !pixo->frame_buffer || !out)
    return false;
  pixo->FlushStream();
  const PixoFrameBuffer& fb = *pixo->frame_buffer;
  // The window and the buffer can differ in size, so only their common part is read: a window 300
  // wide over a buffer 256 wide gives 256.
  const int w = std::min(static_cast<int>(pixo->bounds.width), fb.width);
  const int h = std::min(static_cast<int>(pixo->bounds.height), fb.height);
  if (w <= 0 || h <= 0)
    return false;
  out->width = w;
  out->height = h;
  out->rgba.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(fb.pixels) +
                                                        static_cast<size_t>(y) * fb.pitch);
    uint8_t* o = &out->rgba[static_cast<size_t>(y) * w * 4];
    for (int x = 0; x < w; ++x, o += 4) {
      o[0] = static_cast<uint8_t>(row[x] >> 16);
      o[1] = static_cast<uint8_t>(row[x] >> 8);
      o[2] = static_cast<uint8_t>(row[x]);
      o[3] = 0xFF;
    }
  }
  return true;
}

bool PaintAndCapture(Window* window, FramePixels* out) {
  const bool d3d = dynamic_cast<WindowWinD3D*>(window) != nullptr;
  if (d3d || dynamic_cast<WindowPixo*>(window)) {
    // Cleared before the drawing, so a redraw asked for while the layers draw is not wiped out
    // here.
    window->redraw_needed = false;
    if (!out || !window->BeginFrame())
      return false;
    if (window->root_layer)
      window->DrawLayer(window->root_layer);
    const bool read = d3d ? ReadDirect3DFrame(window, out) : ReadSoftwareFrame(window, out);
    window->Present();
    return read;
  }
  auto* gl = dynamic_cast<WindowWinGL*>(window);
  if (!gl || !out)
    return false;
  const int width = static_cast<int>(gl->bounds.width);
  const int height = static_cast<int>(gl->bounds.height);
  if (width <= 0 || height <= 0)
    return false;
  gl->redraw_needed = false;
  if (!gl->BeginFrame())
    return false;
  if (gl->root_layer)
    gl->DrawLayer(gl->root_layer);
  // A render buffer may have been left bound by an effect.
  if (GLEW_EXT_framebuffer_object && glBindFramebufferEXT)
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  // Errors of the drawing are not the read's.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  // Read into a buffer of its own, so a failed read leaves |out| as it was.
  std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // These two settings make the rows exactly width * 4 bytes apart, as |rows| is sized. A longer
  // row length left over from other code would make glReadPixels write past its end.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // Asked before Present, so that an error of the swap does not count against the read.
  const bool read = glGetError() == GL_NO_ERROR;
  gl->Present();
  if (!read)
    return false;
  out->width = width;
  out->height = height;
  out->rgba.resize(rows.size());
  // OpenGL's rows run bottom to top; the window shows no alpha.
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  // With a height of 3, output row 0 takes row 2, row 1 stays in the middle and row 2 takes row 0.
  for (int y = 0; y < height; ++y) {
    std::copy_n(&rows[static_cast<size_t>(height - 1 - y) * row_bytes], row_bytes,
                &out->rgba[static_cast<size_t>(y) * row_bytes]);
  }
  for (size_t i = 3; i < out->rgba.size(); i += 4)
    out->rgba[i] = 0xFF;
  return true;
}

}  // namespace lumetra
