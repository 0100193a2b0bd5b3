/*
 * Creates an OpenGL texture for one bitmap level, fills it from the level's buffer by rectangle
 * and can read it back. The constructor allocates the storage, Update sends pixels, and ReadPixels
 * returns the buffer while it is held and downloads the texture afterwards. A name_ of 0 means
 * creation failed or Release has run, and then no method touches OpenGL. Methods that bind the
 * texture put the window's cached binding back before they return, so that the cache stays true.
 */
#include "src/win/bitmap_texture_win_gl.h"

#include <algorithm>
#include <vector>

#include <GL/glew.h>

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/win/window_win_gl.h"

namespace lumetra {

namespace {

// P(n) >> level, at least 1: the texture of a level of a bitmap n wide.
int LevelTextureSize(float n, int level) {
  const int64_t v = n >= 1 ? static_cast<int64_t>(n) : 1;
  return std::max<int>(static_cast<int>(BitmapPower2Buffer::NextPowerOfTwo(v) >> level), 1);
}

}  // namespace

BitmapTextureWinGL::BitmapTextureWinGL(WindowWinGL* window, uint32_t serial, Bitmap* bitmap,
                                       int level, bool keep_pixels)
    : BitmapTextureInstance(window, serial, bitmap, level),
      buffer_(bitmap->GetLevelBuffer(level)),
      texture_width_(LevelTextureSize(bitmap->width(), level)),
      texture_height_(LevelTextureSize(bitmap->height(), level)),
      scale_(1.0f / static_cast<float>(1 << level)),
      keep_pixels_(keep_pixels),
      owner_(window) {
  if (buffer_) {
    buffer_width_ = buffer_->width();
    buffer_height_ = buffer_->height();
    buffer_allocated_width_ = buffer_->allocated_width();
  }
  // The scope has to live as long as the GL calls below it. When the context cannot be made
  // current, the object stays usable with name_ at 0.
  WindowWinGL::ContextScope scope(owner_);
  if (!scope.ok())
    return;
  GLuint name = 0;
  glGenTextures(1, &name);
  if (!name)
    return;
  name_ = name;
  owner_->CountGlObjects(1);
  ++owner_->textures_created_this_tick;
  glBindTexture(GL_TEXTURE_2D, name_);
  // Only one mip level is given to OpenGL, while the default minifying filter needs a full chain;
  // without this setting the texture would be incomplete and could not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  // The storage starts as transparent pixels. Linear filtering at the level's right and bottom
  // edges can blend in the padding beside it, which would otherwise have to come from undefined
  // memory.
  const std::vector<uint32_t> zeros(static_cast<size_t>(texture_width_) *
                                    static_cast<size_t>(texture_height_));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture_width_, texture_height_, 0, GL_BGRA,
               GL_UNSIGNED_BYTE, zeros.data());
  // Unit 0 keeps what the window's binding cache says it holds.
  glBindTexture(GL_TEXTURE_2D, owner_->bound_textures[0] ? owner_->bound_textures[0]->name() : 0);
}

BitmapTextureWinGL::~BitmapTextureWinGL() {
  Release(true);
  buffer_.reset();
}

void BitmapTextureWinGL::Release(bool /*final*/) {
  if (!name_)
    return;
  // The window is told before name_ is cleared, because bound_textures holds pointers to instances
  // and other calls read a name through them.
  owner_->ForgetTexture(this);
  WindowWinGL::ContextScope scope(owner_);
  if (scope.ok()) {
    const GLuint name = name_;
    glDeleteTextures(1, &name);
  }
  name_ = 0;
  owner_->CountGlObjects(-1);
}

bool BitmapTextureWinGL::Update(const LmRect& rect) {
  if (!buffer_ || !name_)
    return true;
  WindowWinGL::ContextScope scope(owner_);
  if (!scope.ok())
    return true;
  // The rectangle in this level's pixels, kept inside the level's buffer so
  // no row is read past it.
  const int x0 = std::clamp(static_cast<int>(rect.x * scale_), 0, buffer_width_);
  const int y0 = std::clamp(static_cast<int>(rect.y * scale_), 0, buffer_height_);
  const int w = std::clamp(static_cast<int>(rect.width * scale_), 0, buffer_width_ - x0);
  const int h = std::clamp(static_cast<int>(rect.height * scale_), 0, buffer_height_ - y0);
  if (w > 0 && h > 0) {
    glBindTexture(GL_TEXTURE_2D, name_);
    // The buffer's pitch is its allocated width.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, buffer_allocated_width_);
    const uint32_t* first = buffer_->pixels() + static_cast<int64_t>(y0) * buffer_allocated_width_ + x0;
    glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, first);
    // The row length is context state, not texture state. Left set, it would make the next tightly
    // packed upload, such as the constructor's, step through its source by the wrong width.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, owner_->bound_textures[0] ? owner_->bound_textures[0]->name() : 0);
    ++owner_->texture_uploads_this_tick;
    owner_->bytes_uploaded_this_tick += w * h * 4;
  }
  // The early returns above skip this, so a buffer that could not be sent for lack of a context is
  // still there for a later Update.
  if (!keep_pixels_)
    buffer_.reset();
  return true;
}

std::shared_ptr<BitmapBufferBase> BitmapTextureWinGL::ReadPixels() {
  if (buffer_)
    return buffer_;
  if (!name_ || buffer_width_ <= 0 || buffer_height_ <= 0)
    return nullptr;
  WindowWinGL::ContextScope scope(owner_);
  if (!scope.ok())
    return nullptr;
  auto result = BitmapBufferBase::Create(buffer_width_, buffer_height_);
  // glGetTexImage writes the whole texture, padding included, so the scratch has the texture's
  // size and not the level's. A 300 by 200 level in a 512 by 256 texture needs 131072 pixels here,
  // and the loop below keeps the first 300 of each 512.
  std::vector<uint32_t> scratch(static_cast<size_t>(texture_width_) *
                                static_cast<size_t>(texture_height_));
  glBindTexture(GL_TEXTURE_2D, name_);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, scratch.data());
  glBindTexture(GL_TEXTURE_2D, owner_->bound_textures[0] ? owner_->bound_textures[0]->name() : 0);
  for (int y = 0; y < buffer_height_; ++y) {
    std::copy_n(&scratch[static_cast<size_t>(y) * static_cast<size_t>(texture_width_)], buffer_width_,
                result->Row(y));
  }
  return result;
}

}  // namespace lumetra
