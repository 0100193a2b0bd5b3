/*
 * Creates, fills and releases an OpenGL window's off-screen colour target. The constructor
 * registers the buffer with its window, picks the sampling and builds either one framebuffer over
 * the texture or a multisampled one plus a resolve framebuffer over it. Drawing goes between Begin
 * and End, and End copies the samples into the texture when there are any. ReleaseDeviceObjects,
 * reached from the destructor or called earlier, deletes the objects and detaches from the window,
 * after which the drawing calls return at once because the framebuffer name is 0.
 */
#include "src/win/render_buffer_gl.h"

#include <cstdio>

#include <GL/glew.h>

#include "src/win/window_win_gl.h"

namespace lumetra {

namespace {

// Multisampled render buffers take two colour samples, whatever the
// driver's maximum.
constexpr GLsizei kColorSamples = 2;

// GLEW takes a space-separated list and answers true only if all the names are supported.
bool HasExtensions(const char* names) {
  return glewIsSupported(names) == GL_TRUE;
}

}  // namespace

RenderBufferGL::Sampling RenderBufferGL::ChooseSampling(
    const std::vector<std::pair<int, int>>& coverage_modes, int max_samples) {
  Sampling chosen;
  if (coverage_modes.empty()) {
    // Coverage stays 0, so the result is multisampled but not coverage sampled.
    chosen.color = max_samples;
    return chosen;
  }
  for (const auto& [coverage, color] : coverage_modes) {
    // The strict comparison keeps the first mode on a tie: from (4,4), (8,4), (16,4), (16,8) the
    // choice is (16,4). If no mode has fewer colour than coverage samples, both counts stay 0 and
    // the buffer is not multisampled.
    if (color < coverage && coverage > chosen.coverage) {
      chosen.coverage = coverage;
      chosen.color = color;
    }
  }
  return chosen;
}

std::string RenderBufferGL::FramebufferStatusText(uint32_t status) {
  switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
      return "Framebuffer incomplete attachment\n";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
      return "Framebuffer incomplete, missing attachment\n";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
      return "Framebuffer incomplete, attached images must have same dimensions\n";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
      return "Framebuffer incomplete, attached images must have same format\n";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT:
      return "Framebuffer incomplete, missing draw buffer\n";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT:
      return "Framebuffer incomplete, missing read buffer\n";
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT:
      return "Unsupported framebuffer format\n";
  }
  // An unlisted status is written in decimal. The texts carry their own newline because fputs adds
  // none.
  return "Unknown error " + std::to_string(status) + "\n";
}

void RenderBufferGL::CheckFramebuffer(uint32_t target) {
  const GLenum status = glCheckFramebufferStatusEXT(target);
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT)
    std::fputs(FramebufferStatusText(status).c_str(), stdout);
}

RenderBufferGL::RenderBufferGL(WindowWinGL* window, int width, int height, bool multisample)
    : owner_(window), width_(width), height_(height) {
  // Registered before the context is tried, so the buffer is known to the window even when no GL
  // objects get made; ReleaseDeviceObjects unregisters it in either case.
  owner_->AddRenderBuffer(this);
  WindowWinGL::ContextScope scope(owner_);
  if (!scope.ok())
    return;
  Sampling sampling;
  if (multisample && HasExtensions("GL_EXT_framebuffer_blit GL_EXT_framebuffer_multisample")) {
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &max_samples);
    std::vector<std::pair<int, int>> modes;
    if (HasExtensions("GL_NV_framebuffer_multisample_coverage")) {
      GLint count = 0;
      glGetIntegerv(GL_MAX_MULTISAMPLE_COVERAGE_MODES_NV, &count);
      if (count > 0) {
        // Each mode is a pair of integers, coverage then colour: three modes need six entries, the
        // last at indices 4 and 5.
        std::vector<GLint> pairs(2 * static_cast<size_t>(count));
        glGetIntegerv(GL_MULTISAMPLE_COVERAGE_MODES_NV, pairs.data());
        for (GLint i = 0; i < count; ++i)
          modes.emplace_back(pairs[2 * i], pairs[2 * i + 1]);
      }
    }
    // Without coverage modes the driver's maximum only decides whether to multisample; the storage
    // call below uses kColorSamples instead.
    sampling = ChooseSampling(modes, max_samples);
  }

  GLuint names[2] = {};
  glGenFramebuffersEXT(1, names);
  framebuffer_ = names[0];
  glGenTextures(1, &names[1]);
  color_texture_ = names[1];
  owner_->CountGlObjects(2);
  glBindTexture(GL_TEXTURE_2D, color_texture_);
  // The default minifying filter expects mipmaps, and this texture has a single level, so it would
  // be incomplete without this setting.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The null pointer allocates storage without uploading pixels, so the contents are undefined
  // until something is drawn.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);

  if (sampling.multisampled()) {
    GLuint more[2] = {};
    glGenFramebuffersEXT(1, &more[0]);
    resolve_framebuffer_ = more[0];
    // The texture hangs on the resolve framebuffer here, while the framebuffer that Begin binds
    // gets the multisampled renderbuffer.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, resolve_framebuffer_);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                              color_texture_, 0);
    glGenRenderbuffersEXT(1, &more[1]);
    multisample_renderbuffer_ = more[1];
    owner_->CountGlObjects(2);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, multisample_renderbuffer_);
    if (sampling.coverage_sampled()) {
      glRenderbufferStorageMultisampleCoverageNV(GL_RENDERBUFFER_EXT, sampling.coverage, sampling.color,
                                                 GL_RGBA8, width_, height_);
    } else {
      glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, kColorSamples, GL_RGBA8, width_, height_);
    }
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                 multisample_renderbuffer_);
  } else {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                              color_texture_, 0);
  }
  // Back to the window's own framebuffer, so drawing outside Begin and End does not land in this
  // buffer.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

RenderBufferGL::~RenderBufferGL() {
  ReleaseDeviceObjects();
}

// Does nothing the second time, since owner_ is cleared at the end; the window can therefore
// release the buffer before its destructor runs. When the context cannot be made current the GL
// deletes are skipped, but the names are still zeroed and counted.
void RenderBufferGL::ReleaseDeviceObjects() {
  if (!owner_)
    return;
  WindowWinGL::ContextScope scope(owner_);
  int deleted = 0;
  auto drop_framebuffer = [&](uint32_t& name) {
    if (!name)
      return;
    if (scope.ok()) {
      const GLuint n = name;
      glDeleteFramebuffersEXT(1, &n);
    }
    name = 0;
    ++deleted;
  };
  drop_framebuffer(framebuffer_);
  drop_framebuffer(resolve_framebuffer_);
  if (multisample_renderbuffer_) {
    if (scope.ok()) {
      const GLuint n = multisample_renderbuffer_;
      glDeleteRenderbuffersEXT(1, &n);
    }
    multisample_renderbuffer_ = 0;
    ++deleted;
  }
  if (color_texture_) {
    if (scope.ok()) {
      const GLuint n = color_texture_;
      glDeleteTextures(1, &n);
    }
    color_texture_ = 0;
    ++deleted;
  }
  // Takes back what the constructor added: 2 for a plain buffer, 4 for a multisampled one.
  owner_->CountGlObjects(-deleted);
  owner_->RemoveRenderBuffer(this);
  owner_ = nullptr;
}

void RenderBufferGL::Begin() {
  if (!framebuffer_)
    return;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer_);
}

void RenderBufferGL::End() {
  if (!framebuffer_)
    return;
  if (resolve_framebuffer_) {
    // A multisampled renderbuffer cannot be sampled as a texture, so its pixels are resolved into
    // the one holding the texture. Source and destination rectangles match because a multisample
    // resolve may not scale.
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, framebuffer_);
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, resolve_framebuffer_);
    // The checks only print; the copy is attempted whatever they find.
    CheckFramebuffer(GL_READ_FRAMEBUFFER_EXT);
    CheckFramebuffer(GL_DRAW_FRAMEBUFFER_EXT);
    glDisable(GL_BLEND);
    glBlitFramebufferEXT(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Blending is on after a resolve, whatever it was before.
    glEnable(GL_BLEND);
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// Leaves the buffer without resolving, so in a multisampled one the texture keeps what the last
// End copied.
void RenderBufferGL::Unbind() {
  if (!framebuffer_)
    return;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

}  // namespace lumetra
