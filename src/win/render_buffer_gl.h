#pragma once

// An OpenGL window's off-screen colour target: a framebuffer object over a
// colour texture of the buffer's size, or, multisampled, a framebuffer over
// a multisampled renderbuffer that End resolves into a second framebuffer
// holding the texture. Its GL objects are deleted with it, or with the
// window's context when that goes first (the buffer then does nothing).
//
// Threading: the application thread, inside the window's frames.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "src/core/render/render_buffer.h"

namespace lumetra {

class WindowWinGL;

class RenderBufferGL : public RenderBuffer {
 public:
  // The multisampling a driver's coverage modes allow: the chosen coverage
  // and colour sample counts.
  struct Sampling {
    int coverage = 0;
    int color = 0;
    bool multisampled() const { return color > 0; }
    bool coverage_sampled() const { return color > 0 && color < coverage; }
  };
  // From the (coverage, colour) modes in the driver's order: the mode with
  // the largest coverage among those whose colour count is below their
  // coverage count; with no modes at all, |max_samples| colour samples.
  static Sampling ChooseSampling(const std::vector<std::pair<int, int>>& coverage_modes,
                                 int max_samples);
  // The diagnostic line for a framebuffer status that is not complete.
  static std::string FramebufferStatusText(uint32_t status);

  // Made with the window's context current.
  RenderBufferGL(WindowWinGL* window, int width, int height, bool multisample);
  ~RenderBufferGL() override;

  void Begin() override;
  void End() override;
  void Unbind() override;

  void ReleaseDeviceObjects();

  WindowWinGL* owner() const { return owner_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool multisampled() const { return resolve_framebuffer_ != 0; }
  uint32_t color_texture() const { return color_texture_; }

 private:
  // Writes the status line of the framebuffer bound to |target| unless it
  // is complete.
  static void CheckFramebuffer(uint32_t target);

  WindowWinGL* owner_;
  int width_;
  int height_;
  uint32_t framebuffer_ = 0;
  uint32_t resolve_framebuffer_ = 0;
  uint32_t multisample_renderbuffer_ = 0;
  uint32_t color_texture_ = 0;
};

}  // namespace lumetra
