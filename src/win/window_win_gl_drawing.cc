// The drawing operations of the OpenGL back end, the image binding every
// draw goes through, and the window's vertex buffers.

#include <algorithm>

#include <GL/glew.h>

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/win/bitmap_texture_win_gl.h"
#include "src/win/gpu_program_gl.h"
#include "src/win/render_buffer_gl.h"
#include "src/win/window_win_gl.h"

namespace lumetra {

namespace {

// The dithering offset is the colour step times the noise times this.
constexpr float kDitherStrength = -0.03125f;

// Callers compare two of these sums with each other, so no square root is needed: a < b gives the
// same answer for lengths and for their squares.
float SquaredLength(const float (&v)[4]) {
  return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
}

bool IsZero(const float (&v)[4]) {
  return v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0;
}

// The four channels of a colour, red first.
void Channels(const Color& c, float* out) {
  out[0] = c.red;
  out[1] = c.green;
  out[2] = c.blue;
  out[3] = c.alpha;
}

// Texture corners (0, 1), (1, 1), (1, 0), (0, 0): the whole of a render
// buffer's colour texture.
constexpr float kRenderBufferCorners[8] = {0, 1, 1, 1, 1, 0, 0, 0};

}  // namespace

// GL keeps two active units: the server one steers glBindTexture, glEnable and glTexEnv, the
// client one steers the texture coordinate array. Both move together here, so a following
// glTexCoordPointer lands on the same unit as the bind. Without the extension there is a single
// unit and nothing to select.
void WindowWinGL::SelectTextureUnit(int unit) {
  if (!GLEW_ARB_multitexture)
    return;
  glActiveTextureARB(GL_TEXTURE0_ARB + unit);
  glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

// State.

void WindowWinGL::SetBlendMode(BlendMode mode) {
  struct Factors {
    GLenum source, destination;
  };
  // Indexed by the mode's numeric value, so the rows must stay in the order of the enum.
  static constexpr Factors kFactors[] = {
      {GL_ONE, GL_ZERO},                            // kBlendCopy
      {GL_ONE, GL_ONE_MINUS_SRC_ALPHA},             // kBlendPremultiplied
      {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},       // kBlendAlpha
      {GL_ONE, GL_ONE},                             // kBlendAdd
      {GL_ONE_MINUS_DST_ALPHA, GL_ZERO},            // kBlendInverseDestAlpha
      {GL_ZERO, GL_SRC_COLOR},                      // kBlendMultiply
  };
  // A mode outside the table leaves the previous blend function in force.
  if (mode < kBlendCopy || mode > kBlendMultiply)
    return;
  glBlendFunc(kFactors[mode].source, kFactors[mode].destination);
}

// Puts the same value in all four channels, which is white premultiplied by the effective alpha.
// With alpha 0.5 and opacity 0.8 the colour is (0.4, 0.4, 0.4, 0.4), so a modulated texture is
// faded evenly, its alpha included.
void WindowWinGL::SetAlpha(float alpha) {
  const float t = alpha * opacity;
  current_color_[0] = current_color_[1] = current_color_[2] = current_color_[3] = t;
  glColor4fv(current_color_);
}

void WindowWinGL::SetColor(float red, float green, float blue, float alpha) {
  const float t = alpha * opacity;
  current_color_[0] = red * t;
  current_color_[1] = green * t;
  current_color_[2] = blue * t;
  current_color_[3] = t;
  glColor4fv(current_color_);
}

// The values go to GL as given, neither premultiplied nor scaled by opacity. glClear ignores the
// blend function but obeys an enabled scissor rectangle.
void WindowWinGL::Clear(float red, float green, float blue, float alpha) {
  glClearColor(red, green, blue, alpha);
  glClear(GL_COLOR_BUFFER_BIT);
}

// The image binding.

bool WindowWinGL::BindImage(float extent_width, float extent_height, const TextureQuad& corners,
                            Bitmap* image, const float (&color_step)[4]) {
  BitmapTextureWinGL* t0 = nullptr;
  BitmapTextureWinGL* t1 = nullptr;
  float fraction = 0;
  if (image) {
    Bitmap::MipChoice choice;
    // An image without mip levels keeps the default choice, and the extent is not looked at for
    // it; DrawImageQuadWith relies on this and passes 0 x 0.
    if (image->flags() & Bitmap::kMipmapped)
      choice = image->SelectMipLevel(corners, extent_width, extent_height);
    // When the texture can't be prepared t0 stays null. The code below then unbinds unit 0 and the
    // function returns false, on which the image draws give up.
    if (PrepareBitmapTexture(image, choice.level)) {
      t0 = static_cast<BitmapTextureWinGL*>(image->mip_textures().GetTexture(this, choice.level));
      fraction = choice.weight;
      // The second level is optional: if there is no further level, or it can't be prepared, t1
      // stays null and the chosen level is drawn unblended.
      if (t0 && mip_blending_available && fraction > 0 &&
          choice.level < image->extra_level_count() &&
          PrepareBitmapTexture(image, choice.level + 1)) {
        t1 = static_cast<BitmapTextureWinGL*>(
            image->mip_textures().GetTexture(this, choice.level + 1));
      }
    }
  }

  float scaled[4];
  for (int i = 0; i < 4; ++i)
    scaled[i] = 255 * color_step[i];
  const float extent[4] = {extent_width, extent_height, 0, 0};
  // Compares the colour change in 8-bit steps with the diagonal of the extent, both squared. A
  // change of 0.1 in one channel is 25.5 steps; over 100 x 0 pixels 650.25 < 10000, so the bands
  // would be several pixels wide and dithering is on. A change of 1 in three channels over 100 x
  // 100 gives 195075 against 20000, so it is off.
  const bool dither = !IsZero(color_step) && dithering_available &&
                      SquaredLength(scaled) < SquaredLength(extent);

  // Unit 0 is touched only when its texture changes. The enables are set on the step from none to
  // some texture; going from one texture to another needs just the bind. Code that changes these
  // units elsewhere must leave them as bound_textures says, or this test skips work that is
  // needed.
  if (t0 != bound_textures[0]) {
    SelectTextureUnit(0);
    if (t0) {
      if (!bound_textures[0]) {
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      }
      glBindTexture(GL_TEXTURE_2D, t0->name());
    } else {
      glDisable(GL_TEXTURE_2D);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    bound_textures[0] = t0;
  }

  if (t1 != bound_textures[1] && GLEW_ARB_multitexture) {
    glActiveTextureARB(GL_TEXTURE0_ARB);
    // With blending on, unit 0 must pass its texel on unchanged, because the vertex colour is
    // applied once, in unit 2. Without it unit 0 does the modulating itself.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, t1 ? GL_REPLACE : GL_MODULATE);
    SelectTextureUnit(1);
    if (t1) {
      if (!bound_textures[1]) {
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      }
      glBindTexture(GL_TEXTURE_2D, t1->name());
      // texel(g + 1) * f + texel(g) * (1 - f).
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_INTERPOLATE_ARB);
      // For GL_INTERPOLATE_ARB source 2 is the weight of source 0 against source 1. Source 0 is
      // this unit's texture (the next level), source 1 the output of unit 0 (the chosen level),
      // source 2 the constant colour set below.
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_CONSTANT_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, GL_PREVIOUS_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_ALPHA_ARB, GL_CONSTANT_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA_ARB, GL_SRC_ALPHA);
      // The RGB combiner reads the constant's colour and the alpha combiner its alpha, so the
      // fraction goes in all four channels. At 0.25 the result is a quarter of the next level and
      // three quarters of the chosen one.
      const float weight[4] = {fraction, fraction, fraction, fraction};
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, weight);
      // Unit 2 only multiplies by the vertex colour; it needs a texture to
      // be enabled at all.
      glActiveTextureARB(GL_TEXTURE0_ARB + 2);
      glEnable(GL_TEXTURE_2D);
      // The texture bound here is not a source of the combiner, so its texels don't matter and
      // unit 2 needs no coordinate array.
      glBindTexture(GL_TEXTURE_2D, t1->name());
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, GL_PRIMARY_COLOR_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
    } else {
      glDisable(GL_TEXTURE_2D);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glActiveTextureARB(GL_TEXTURE0_ARB + 2);
      glDisable(GL_TEXTURE_2D);
    }
    bound_textures[1] = t1;
    // Unit 0 is left selected, since the draws set their coordinate pointers without selecting a
    // unit first.
    SelectTextureUnit(0);
  } else if (t1 && t1 == bound_textures[1] && GLEW_ARB_multitexture) {
    // The same pair with another fraction.
    glActiveTextureARB(GL_TEXTURE0_ARB + 1);
    // The textures and combiners are still in place, so only the constant is replaced. It is
    // server state, so the client unit need not move.
    const float weight[4] = {fraction, fraction, fraction, fraction};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, weight);
    glActiveTextureARB(GL_TEXTURE0_ARB);
  }

  if (dither != dithering_active) {
    if (dither) {
      dither_vertex_program->Bind();
      const float width = bounds.width, height = bounds.height;
      // Goes in parameter 4, after the four matrix vectors in 0 to 3. A width of 800 against a
      // power of two of 1024 gives 0.5 * 800 / 1024 = 0.390625.
      const float sx = 0.5f * width / PowerOfTwoAtLeast(width);
      const float sy = 0.5f * height / PowerOfTwoAtLeast(height);
      const float scale[4] = {sx, sy, sx, sy};
      dither_vertex_program->SetParameterArray(4, scale, 1);
      SelectTextureUnit(0);
      glEnable(GL_TEXTURE_2D);
      // The noise takes unit 0 without being entered in bound_textures, which stays null there for
      // a gradient.
      glBindTexture(GL_TEXTURE_2D, noise_texture);
      dither_fragment_program->Bind();
    } else {
      dither_vertex_program->Unbind();
      dither_fragment_program->Unbind();
      // This must run after the unit 0 update above: if an image has just been bound, unit 0 is
      // already right and must stay enabled. Otherwise the noise texture is still on it and is
      // switched off here.
      if (!bound_textures[0]) {
        SelectTextureUnit(0);
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
    }
    dithering_active = dither;
  }
  if (dithering_active) {
    // Sent for each dithered draw, not just when dithering starts, because both the matrix and the
    // colour step can differ between draws. A step of 0.5 gives an offset of 0.5 * -0.03125 =
    // -0.015625.
    dither_vertex_program->SetParameterArray(0, world_transposed, 4);
    const float offset[4] = {color_step[0] * kDitherStrength, color_step[1] * kDitherStrength,
                             color_step[2] * kDitherStrength, color_step[3] * kDitherStrength};
    dither_fragment_program->SetParameterArray(0, offset, 1);
  }
  return t0 != nullptr;
}

void WindowWinGL::ForgetTexture(BitmapTextureWinGL* texture) {
  if (bound_textures[0] != texture && bound_textures[1] != texture)
    return;
  // The units go back to their unbound state, so no draw reads a stale
  // coordinate array through them.
  ContextScope scope(this);
  // With no context there is no GL state to undo, so clearing the cache is enough.
  if (!scope.ok()) {
    bound_textures[0] = bound_textures[1] = nullptr;
    return;
  }
  // The second level's texture is bound to units 1 and 2, so both are switched off, and unit 0
  // goes back to modulating by the vertex colour, as in BindImage when t1 becomes null.
  if (bound_textures[1] == texture && GLEW_ARB_multitexture) {
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    SelectTextureUnit(1);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glActiveTextureARB(GL_TEXTURE0_ARB + 2);
    glDisable(GL_TEXTURE_2D);
    SelectTextureUnit(0);
    bound_textures[1] = nullptr;
  }
  if (bound_textures[0] == texture) {
    SelectTextureUnit(0);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    bound_textures[0] = nullptr;
  }
}

// Drawing.

void WindowWinGL::DrawSolidQuad(const Quad& quad) {
  const float none[4] = {};
  // Binding no image with a zero colour step clears what earlier draws left: textures, coordinate
  // arrays and the dithering programs. The quad then takes the current colour alone.
  BindImage(0, 0, TextureQuad{}, nullptr, none);
  ApplyTransform();
  glVertexPointer(3, GL_FLOAT, 0, quad.v);
  glDrawArrays(GL_QUADS, 0, 4);
}

void WindowWinGL::DrawGradientQuad(const Quad& quad, const Color (&colors)[4]) {
  ApplyTransform();
  float c[4][4];
  for (int v = 0; v < 4; ++v)
    Channels(colors[v], c[v]);
  float d0[4], d1[4];
  for (int i = 0; i < 4; ++i) {
    // The colour change along the two diagonals, corner 0 to 2 and corner 1 to 3. The smaller one
    // becomes the step for the dithering test; a tie keeps the first.
    d0[i] = c[2][i] - c[0][i];
    d1[i] = c[3][i] - c[1][i];
  }
  float step[4];
  std::copy_n(SquaredLength(d1) < SquaredLength(d0) ? d1 : d0, 4, step);
  float width = 0, height = 0;
  // A zero step rules out dithering whatever the extent, so the projection is skipped.
  if (!IsZero(step))
    ProjectedQuadSize(quad, &width, &height);
  BindImage(width, height, TextureQuad{}, nullptr, step);
  float rgba[16];
  for (int v = 0; v < 4; ++v) {
    for (int i = 0; i < 4; ++i)
      rgba[4 * v + i] = c[v][i] * opacity;
  }
  glEnableClientState(GL_COLOR_ARRAY);
  // GL reads client arrays during glDrawArrays, so a local array is enough, but the colour array
  // must be disabled before this function returns.
  glColorPointer(4, GL_FLOAT, 0, rgba);
  glVertexPointer(3, GL_FLOAT, 0, quad.v);
  glDrawArrays(GL_QUADS, 0, 4);
  glDisableClientState(GL_COLOR_ARRAY);
  glColor4fv(current_color_);
}

void WindowWinGL::DrawImageQuadColored(const Quad& quad, Bitmap* image, const TextureQuad& tex,
                                       const Color (&colors)[4]) {
  DrawImageQuadWith(quad, image, tex, &colors);
}

void WindowWinGL::DrawImageQuad(const Quad& quad, Bitmap* image, const TextureQuad& tex) {
  DrawImageQuadWith(quad, image, tex, nullptr);
}

void WindowWinGL::DrawImageQuadWith(const Quad& quad, Bitmap* image, const TextureQuad& tex,
                                    const Color (*colors)[4]) {
  ApplyTransform();
  if (!image)
    return;
  float width = 0, height = 0;
  if (image->flags() & Bitmap::kMipmapped)
    ProjectedQuadSize(quad, &width, &height);
  const float none[4] = {};
  if (!BindImage(width, height, tex, image, none))
    return;
  // These coordinates are relative to the texture's size, so the same set serves both mip levels.
  const TextureQuad uv = ToTextureCoordinates(*image, tex);
  float rgba[16];
  if (colors) {
    for (int v = 0; v < 4; ++v) {
      Channels((*colors)[v], &rgba[4 * v]);
      for (int i = 0; i < 4; ++i)
        rgba[4 * v + i] *= opacity;
    }
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, rgba);
  }
  glVertexPointer(3, GL_FLOAT, 0, quad.v);
  glTexCoordPointer(2, GL_FLOAT, 0, uv.uv);
  // Each unit has its own coordinate pointer; without this one unit 1 would read the array of an
  // earlier draw.
  if (bound_textures[1]) {
    SelectTextureUnit(1);
    glTexCoordPointer(2, GL_FLOAT, 0, uv.uv);
    SelectTextureUnit(0);
  }
  glDrawArrays(GL_QUADS, 0, 4);
  if (colors) {
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4fv(current_color_);
  }
}

void WindowWinGL::DrawImage(const Quad& quad, Bitmap* bitmap) {
  if (!bitmap)
    return;
  DrawImageQuad(quad, bitmap, bitmap->whole_image_quad());
}

void WindowWinGL::DrawMesh(VertexBufferInstance* instance, Bitmap* image) {
  ApplyTransform();
  if (!image || !instance)
    return;
  // The whole mesh gets one mip level, chosen from the projected size of its bounding quad and
  // that quad's texture corners.
  Quad bounds_quad;
  std::copy(std::begin(instance->bounds_quad), std::end(instance->bounds_quad), bounds_quad.v);
  TextureQuad corners;
  std::copy(std::begin(instance->bounds_corners), std::end(instance->bounds_corners), corners.uv);
  float width = 0, height = 0;
  ProjectedQuadSize(bounds_quad, &width, &height);
  const float none[4] = {};
  if (!BindImage(width, height, corners, image, none))
    return;
  auto* mesh = static_cast<VertexBufferWinGL*>(instance);
  if (mesh->quad_count <= 0)
    return;
  // 5 floats of 4 bytes, so 20 bytes from vertex to vertex, with u and v starting at byte 12.
  constexpr GLsizei kStride = VertexBufferWinGL::kFloatsPerVertex * sizeof(float);
  // The name is 0 when Restore found no context or after Release; the mesh is then drawn from the
  // client copies.
  const bool buffers = mesh->uses_buffer_objects() && mesh->vertex_buffer() != 0;
  const char* vertex_base = nullptr;
  const void* index_base = nullptr;
  if (buffers) {
    // While a buffer is bound GL takes the pointers below as byte offsets into it, which is why
    // both bases stay null in this case.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh->vertex_buffer());
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, mesh->index_buffer());
  } else {
    vertex_base = reinterpret_cast<const char*>(mesh->vertices().data());
    index_base = mesh->indices().data();
  }
  glVertexPointer(3, GL_FLOAT, kStride, vertex_base);
  glTexCoordPointer(2, GL_FLOAT, kStride, vertex_base + 3 * sizeof(float));
  if (bound_textures[1]) {
    SelectTextureUnit(1);
    glTexCoordPointer(2, GL_FLOAT, kStride, vertex_base + 3 * sizeof(float));
    SelectTextureUnit(0);
  }
  glDrawElements(GL_TRIANGLES, 6 * mesh->quad_count, GL_UNSIGNED_SHORT, index_base);
  if (buffers) {
    // Other draws pass real memory addresses, which GL would take for offsets if a buffer stayed
    // bound.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  }
}

void WindowWinGL::DrawTexturedArray(const Quad& points, RenderBuffer* buffer) {
  const float none[4] = {};
  BindImage(0, 0, TextureQuad{}, nullptr, none);
  ApplyTransform();
  auto* target = static_cast<RenderBufferGL*>(buffer);
  // Texture names belong to one context, so a render buffer that isn't this window's draws
  // nothing.
  if (!target || target->owner() != this || !target->color_texture())
    return;
  SelectTextureUnit(0);
  // The binding cache may have turned texturing off on unit 0.
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, target->color_texture());
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, kRenderBufferCorners);
  glVertexPointer(3, GL_FLOAT, 0, points.v);
  glDrawArrays(GL_QUADS, 0, 4);
  // Unit 0 was used behind the binding cache's back. BindImage above left bound_textures[0] null,
  // so texturing and the coordinate array must be off again to match it.
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

void WindowWinGL::DrawTextureRect(float x0, float y0, float x1, float y1) {
  const float vertices[8] = {x0, y0, x0, y1, x1, y1, x1, y0};
  static constexpr float kCorners[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  // Saves the array pointers and enables, so the caller's setup survives. Texture and texturing
  // state are not set here: the rectangle is drawn with whatever the caller has bound.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, vertices);
  glTexCoordPointer(2, GL_FLOAT, 0, kCorners);
  glDrawArrays(GL_QUADS, 0, 4);
  glPopClientAttrib();
}

// Vertex buffers.

WindowWinGL::VertexBufferWinGL::VertexBufferWinGL(WindowWinGL* window, const VertexBuffer& buffer,
                                                  uint32_t resource_id)
    : VertexBufferInstance(window, buffer, resource_id),
      owner_(window),
      width_scale_(1 / PowerOfTwoAtLeast(buffer.texture_width)),
      height_scale_(1 / PowerOfTwoAtLeast(buffer.texture_height)),
      uses_buffer_objects_(GLEW_ARB_vertex_buffer_object && glGenBuffersARB && glBindBufferARB &&
                           glBufferDataARB && glDeleteBuffersARB) {
  // The base class is built by now, so quad_count, which Restore sizes its arrays by, is set.
  Restore();
}

WindowWinGL::VertexBufferWinGL::~VertexBufferWinGL() {
  Release(true);
}

void WindowWinGL::VertexBufferWinGL::Restore() {
  ContextScope scope(owner_);
  const bool buffers = uses_buffer_objects_ && scope.ok();
  // Names are made only when there are none, so calling Restore again refills the same buffers and
  // doesn't count them twice.
  if (buffers && !vertex_buffer_) {
    GLuint names[2] = {};
    glGenBuffersARB(2, names);
    vertex_buffer_ = names[0];
    index_buffer_ = names[1];
    owner_->CountGlObjects(2);
  }
  const int32_t n = std::max(quad_count, 0);
  // The client copies are filled even when buffer objects are used, as the fallback for DrawMesh.
  // Three quads take 60 floats and 18 indices; a negative count is treated as 0 and leaves both
  // empty.
  vertices_.assign(static_cast<size_t>(n) * 4 * kFloatsPerVertex, 0);
  indices_.assign(static_cast<size_t>(n) * 6, 0);
  for (int32_t j = 0; j < n; ++j) {
    float v[4][5];
    RectangleVertices(j, width_scale_, height_scale_, v);
    std::copy(&v[0][0], &v[0][0] + 20, &vertices_[static_cast<size_t>(j) * 4 * kFloatsPerVertex]);
    uint16_t i[6];
    RectangleIndices(j, i);
    std::copy(i, i + 6, &indices_[static_cast<size_t>(j) * 6]);
  }
  if (buffers && vertex_buffer_) {
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertex_buffer_);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(vertices_.size() * sizeof(float)),
                    vertices_.data(), GL_STATIC_DRAW_ARB);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, index_buffer_);
    glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB,
                    static_cast<GLsizeiptrARB>(indices_.size() * sizeof(uint16_t)), indices_.data(),
                    GL_STATIC_DRAW_ARB);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  }
}

void WindowWinGL::VertexBufferWinGL::Release(bool /*final*/) {
  // Makes a second call harmless, such as the destructor's after an earlier release.
  if (!uses_buffer_objects_ || !vertex_buffer_)
    return;
  ContextScope scope(owner_);
  if (scope.ok()) {
    const GLuint names[2] = {vertex_buffer_, index_buffer_};
    glDeleteBuffersARB(2, names);
  }
  // The names are dropped and uncounted even when no context could be made current, so a later
  // Restore makes new ones. The client copies are kept.
  vertex_buffer_ = index_buffer_ = 0;
  owner_->CountGlObjects(-2);
}

}  // namespace lumetra
