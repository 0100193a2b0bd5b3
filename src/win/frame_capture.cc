#include "src/win/frame_capture.h"

#include <algorithm>

#include <GL/glew.h>

#include "src/core/render/window.h"
#include "src/win/window_win_gl.h"

namespace lumetra {

bool PaintAndCapture(Window* window, FramePixels* out) {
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
  std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  const bool read = glGetError() == GL_NO_ERROR;
  gl->Present();
  if (!read)
    return false;
  out->width = width;
  out->height = height;
  out->rgba.resize(rows.size());
  // OpenGL's rows run bottom to top; the window shows no alpha.
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    std::copy_n(&rows[static_cast<size_t>(height - 1 - y) * row_bytes], row_bytes,
                &out->rgba[static_cast<size_t>(y) * row_bytes]);
  }
  for (size_t i = 3; i < out->rgba.size(); i += 4)
    out->rgba[i] = 0xFF;
  return true;
}

}  // namespace lumetra
