// The drawing operations of the Direct3D back end: the quad batch, the
// image binding every draw goes through, colours, matrices, scissor, and
// the window's vertex buffers.

#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9_shaders.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/mip_textures.h"
#include "src/win/bitmap_texture_win_d3d.h"
#include "src/win/window_win_d3d.h"

namespace lumetra {

namespace {

constexpr DWORD kIntelVendorId = 0x8086;
// Turns a gradient's colour difference into the offset handed to the dither pixel shader: a
// difference of 0.5 gives -0.015625, about four of 255 levels.
constexpr float kDitherStrength = -1.0f / 32;

float SquaredLength(const float (&v)[4]) {
  return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
}

bool IsZero(const float (&v)[4]) {
  return v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0;
}

void Channels(const Color& c, float* out) {
  out[0] = c.red;
  out[1] = c.green;
  out[2] = c.blue;
  out[3] = c.alpha;
}

}  // namespace

// The batch.

void WindowWinD3D::FlushQuads() {
  // The draw below uses whatever shaders, textures and constants the device holds at that moment,
  // so a change to any of them has to come after a flush, or quads already batched are drawn with
  // the new state.
  if (batch_count == 0 || !device)
    return;
  // Each quad fills three consecutive four-float registers, copied straight from the batch array,
  // so the layout of QuadDrawData has to match them. Five quads send 15 registers and draw 20
  // vertices as 10 triangles.
  device->SetVertexShaderConstantF(ovd3d9::kQuadDataRegister, &batch[0].rect[0], 3 * batch_count);
  device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4 * batch_count, 0, 2 * batch_count);
  batch_count = 0;
}

// Reduces a quad to an origin and a size, so only upright rectangles are represented; the depth is
// taken from corner 0 alone. Colours are not part of the entry, because the whole batch shares the
// corner colour constants.
void WindowWinD3D::AddQuad(const TextureQuad& corners, const Quad& quad) {
  if (batch_capacity <= 0)
    return;
  if (batch_count >= static_cast<uint32_t>(batch_capacity))
    FlushQuads();
  const float* v = quad.v;
  const float* t = corners.uv;
  QuadDrawData& e = batch[batch_count];
  // Corner 3 is the origin, corner 2 gives the width and corner 0 the height. DrawTextureRect(10,
  // 20, 110, 70) stores corner 3 as (10, 20), corner 2 as (110, 20) and corner 0 as (10, 70), so x
  // = 10, y = 20, w = 100 and h = 50.
  const float x = v[9], y = v[10];
  const float w = v[6] - v[9], h = v[1] - v[10];
  e.rect[0] = x;
  e.rect[1] = w;
  e.rect[2] = y;
  e.rect[3] = h;
  // Same scheme for the texture: the origin is corner 3, the u extent comes from corner 2 and the
  // v extent from corner 1. The coordinates {0, 1, 1, 1, 1, 0, 0, 0} give origin (0, 0) and extent
  // (1, 1).
  e.texture[0] = t[6];
  e.texture[1] = t[4] - t[6];
  e.texture[2] = t[7];
  e.texture[3] = t[3] - t[7];
  // The translation is copied into each entry, which is why SetQuadView can change it without
  // flushing.
  e.move[0] = quad_translation[0];
  e.move[1] = quad_translation[1];
  e.move[2] = quad_translation[2] + v[2];
  e.move[3] = 0;
  // The first full-window background image of a frame lies behind the
  // cells: drawn five times larger and three units deeper, it still fills
  // the window while the wall tilts.
  if (!background_quad && v[2] == 0 && x == 0 && y == 0 && w >= bounds.width && h >= bounds.height) {
    // All eight coordinates at zero is what DrawSolidQuad passes, and it marks a plain colour.
    // Such a quad is not enlarged, but it still sets background_quad, so an image that follows it
    // is not enlarged either while the flag stays set.
    bool untextured = true;
    for (int k = 0; k < 8; ++k)
      untextured = untextured && t[k] == 0;
    if (!untextured) {
      // Moving the origin back by two widths keeps the original place in the middle fifth: a quad
      // 800 wide at 0 now spans -1600 to 2400.
      e.rect[0] -= 2 * w;
      e.rect[2] -= 2 * h;
      e.rect[1] *= 5;
      e.rect[3] *= 5;
      e.move[2] -= 3;
    }
    background_quad = true;
  }
  ++batch_count;
}

// Makes the device state fit the next quad and flushes before a change that batched quads depend
// on. Returns true only if the image has a usable texture on stage 0; draws without an image
// ignore the result.
bool WindowWinD3D::BindImage(float extent_width, float extent_height, const TextureQuad& corners, Bitmap* image,
                             const float (&gradient)[4]) {
  if (!device)
    return false;
  BitmapTextureWinD3D* t0 = nullptr;
  BitmapTextureWinD3D* t1 = nullptr;
  float fraction = 0;
  if (image) {
    Bitmap::MipChoice choice;
    // Other images keep the level and weight of a default MipChoice, and their callers do not
    // compute a projected size.
    if (image->flags() & Bitmap::kMipmapped)
      choice = image->SelectMipLevel(corners, extent_width, extent_height);
    if (PrepareBitmapTexture(image, choice.level)) {
      t0 = static_cast<BitmapTextureWinD3D*>(image->mip_textures().GetTexture(this, choice.level));
      fraction = choice.weight;
      // The next level is prepared only if it exists and would contribute; with a weight of 0 one
      // texture is enough.
      if (t0 && smooth_mipmapping && fraction > 0 && choice.level < image->extra_level_count() &&
          PrepareBitmapTexture(image, choice.level + 1))
        t1 = static_cast<BitmapTextureWinD3D*>(image->mip_textures().GetTexture(this, choice.level + 1));
    }
  }
  // A texture that was not made binds as none.
  if (t0 && !t0->texture())
    t0 = nullptr;
  if (t1 && !t1->texture())
    t1 = nullptr;

  // This comes before the first SetTexture, so batched quads still see their own texture. The
  // lower bound of 1 keeps a zero or negative capacity from turning into a flush test that is
  // wrong for an unsigned count.
  if (batch_count >= static_cast<uint32_t>(std::max(batch_capacity, 1)) ||
      (batch_count > 0 && (!bindings_valid || t0 != bound_texture0)))
    FlushQuads();

  float scaled[4];
  for (int i = 0; i < 4; ++i)
    scaled[i] = 255 * gradient[i];
  const float extent[4] = {extent_width, extent_height, 0, 0};
  // Dithers only if the colour changes by fewer levels than the quad has pixels, so that bands
  // would be wider than a pixel. A red difference of 0.2 is 51 levels; over 400 by 300 pixels the
  // test is 2601 < 250000, and the quad is dithered. An extent of zero never passes.
  const bool dither = !IsZero(gradient) && dithering_allowed && SquaredLength(scaled) < SquaredLength(extent);

  if (!bindings_valid || t0 != bound_texture0) {
    device->SetTexture(0, t0 ? t0->texture() : nullptr);
    bound_texture0 = t0;
  }
  // The second texture can change while the first stays, so this needs a flush of its own. If the
  // first changed too, the batch is already empty and the call does nothing.
  if (!bindings_valid || t1 != bound_texture1) {
    FlushQuads();
    if (t1) {
      // The stage operations change only between one texture and two. Going from one blended pair
      // to another swaps the textures and leaves the operations alone.
      if (!bindings_valid || !bound_texture1) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      }
      device->SetTexture(1, t1->texture());
      if (!bindings_valid || !bound_texture1) {
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_LERP);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_LERP);
      }
    } else {
      // Back to a single texture: stage 0 modulates again and stage 1 ends the cascade.
      device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
      device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
      device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      device->SetTexture(1, nullptr);
    }
    bound_texture1 = t1;
  }
  bindings_valid = true;
  if (t1) {
    // The blend weight is repeated in all four bytes, so colour and alpha mix alike: 0.5 becomes
    // 127, and the factor 0x7F7F7F7F.
    const uint32_t k = static_cast<uint32_t>(fraction * 255) & 0xFF;
    const uint32_t factor = k << 24 | k << 16 | k << 8 | k;
    if (factor != texture_factor) {
      FlushQuads();
      device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
      texture_factor = factor;
    }
  }
  if (dither != dithering_active) {
    FlushQuads();
    // Switching off has to put the image's texture back on stage 0 as well, because the noise may
    // still be there. By now bound_texture0 holds the texture chosen for this draw.
    device->SetVertexShader(dither ? dither_vertex_shader : quad_shader);
    device->SetPixelShader(dither ? dither_pixel_shader : nullptr);
    if (dither)
      device->SetTexture(0, noise_texture);
    else if (!bound_texture0)
      device->SetTexture(0, nullptr);
    else
      device->SetTexture(0, bound_texture0->texture());
    // The noise took stage 0: the next image binds its texture again.
    if (dither)
      bound_texture0 = nullptr;
    dithering_active = dither;
  }
  if (dithering_active) {
    const float step[4] = {gradient[0] * kDitherStrength, gradient[1] * kDitherStrength,
                           gradient[2] * kDitherStrength, gradient[3] * kDitherStrength};
    device->SetPixelShaderConstantF(0, step, 1);
  }
  return t0 != nullptr;
}

void WindowWinD3D::ForgetTexture(BitmapTextureWinD3D* texture) {
  if (bound_texture0 != texture && bound_texture1 != texture)
    return;
  // Quads already batched with it are drawn while it still exists.
  FlushQuads();
  if (device) {
    // While dithering is active stage 0 holds the noise, which must stay.
    if (bound_texture0 == texture && !dithering_active)
      device->SetTexture(0, nullptr);
    if (bound_texture1 == texture)
      device->SetTexture(1, nullptr);
  }
  // The members may still hold the address of the texture that is going away. The flag makes the
  // next BindImage rebind both stages without relying on them, even if a new texture gets the same
  // address.
  bindings_valid = false;
}

void WindowWinD3D::DrawQuadWithColors(const Color (*colors)[4], const TextureQuad& tex, const Quad& quad,
                                      Bitmap* image) {
  const TextureQuad uv = image ? ToTextureCoordinates(*image, tex) : tex;
  if (!colors) {
    AddQuad(uv, quad);
    return;
  }
  // Corner colours are constants shared by the batch, so they are swapped in for this one quad and
  // put back afterwards. Where they differ from the saved ones, the first SetVertexColors flushes
  // the earlier quads and the last one draws this quad before its colours are lost.
  float saved[4][4];
  std::memcpy(saved, corner_colors, sizeof(saved));
  // Corners 3, 2, 0 and 1: (x, y), (x + w, y), (x, y + h), (x + w, y + h).
  static constexpr int kOrder[4] = {3, 2, 0, 1};
  float c[4][4];
  for (int i = 0; i < 4; ++i) {
    // Only the opacity is applied here; unlike SetColor, this does not multiply red, green and
    // blue by alpha.
    Channels((*colors)[kOrder[i]], c[i]);
    for (float& v : c[i])
      v *= opacity;
  }
  SetVertexColors(c);
  AddQuad(uv, quad);
  SetVertexColors(saved);
}

// Drawing.

void WindowWinD3D::DrawSolidQuad(const Quad& quad) {
  ApplyTransform();
  const float none[4] = {};
  BindImage(0, 0, TextureQuad{}, nullptr, none);
  AddQuad(TextureQuad{}, quad);
}

void WindowWinD3D::DrawGradientQuad(const Quad& quad, const Color (&colors)[4]) {
  ApplyTransform();
  float c[4][4];
  for (int v = 0; v < 4; ++v)
    Channels(colors[v], c[v]);
  // The colour differences along the two diagonals. The smaller one decides about dithering, and a
  // tie keeps d0. With red 0 at corner 0, 0.5 at corners 1 and 3 and 1 at corner 2, d1 is zero and
  // the quad is not dithered.
  float d0[4], d1[4];
  for (int i = 0; i < 4; ++i) {
    d0[i] = c[2][i] - c[0][i];
    d1[i] = c[3][i] - c[1][i];
  }
  float step[4];
  std::copy_n(SquaredLength(d1) < SquaredLength(d0) ? d1 : d0, 4, step);
  float width = 0, height = 0;
  if (!IsZero(step))
    ProjectedQuadSize(quad, &width, &height);
  BindImage(width, height, TextureQuad{}, nullptr, step);
  // These coordinates are not all zero, so AddQuad treats a gradient that covers the window like
  // an image when it looks for the background.
  DrawQuadWithColors(&colors, TextureQuad{{0, 1, 1, 1, 1, 0, 0, 0}}, quad, nullptr);
}

void WindowWinD3D::DrawImageQuadColored(const Quad& quad, Bitmap* image, const TextureQuad& tex,
                                        const Color (&colors)[4]) {
  DrawImageQuadWith(quad, image, tex, &colors);
}

void WindowWinD3D::DrawImageQuad(const Quad& quad, Bitmap* image, const TextureQuad& tex) {
  DrawImageQuadWith(quad, image, tex, nullptr);
}

void WindowWinD3D::DrawImageQuadWith(const Quad& quad, Bitmap* image, const TextureQuad& tex,
                                     const Color (*colors)[4]) {
  ApplyTransform();
  if (!image)
    return;
  float width = 0, height = 0;
  if (image->flags() & Bitmap::kMipmapped)
    ProjectedQuadSize(quad, &width, &height);
  const float none[4] = {};
  // An image whose texture could not be made is left out rather than drawn as a plain rectangle.
  if (BindImage(width, height, tex, image, none))
    DrawQuadWithColors(colors, tex, quad, image);
}

void WindowWinD3D::DrawImage(const Quad& quad, Bitmap* bitmap) {
  if (!bitmap || DrawStereoImage(quad, bitmap))
    return;
  TextureQuad tex = bitmap->whole_image_quad();
  if (bitmap->stereo()) {
    // A side-by-side pair shows its left half.
    float* t = tex.uv;
    // The values are read out before the array is overwritten. Halving the right edge finds the
    // middle because the left edge is taken to be 0: a range of 0 to 400 becomes 0 to 200.
    const float u0 = t[6], u1 = t[2] / 2, v0 = t[3], v1 = t[7];
    t[0] = t[6] = u0;
    t[2] = t[4] = u1;
    t[1] = t[3] = v0;
    t[5] = t[7] = v1;
  }
  DrawImageQuad(quad, bitmap, tex);
}

void WindowWinD3D::DrawTextureRect(float x0, float y0, float x1, float y1) {
  ApplyTransform();
  const Quad quad{{x0, y1, 0, x1, y1, 0, x1, y0, 0, x0, y0, 0}};
  const float none[4] = {};
  BindImage(0, 0, TextureQuad{}, nullptr, none);
  // This sets all four channels to the current opacity, and the colour stays in force after the
  // call.
  SetAlpha(1);
  AddQuad(TextureQuad{{0, 1, 1, 1, 1, 0, 0, 0}}, quad);
}

void WindowWinD3D::DrawMesh(VertexBufferInstance* instance, Bitmap* image) {
  FlushQuads();
  ApplyTransform();
  auto* mesh = static_cast<VertexBufferD3D*>(instance);
  if (!image || !mesh || !device || !mesh->vertices() || !mesh->indices() || mesh->quad_count <= 0 ||
      !mesh_shader)
    return;
  // Set only while the mesh is being bound and drawn; the early return above leaves it untouched.
  drawn_mesh = mesh;
  Quad bounds_quad;
  // One mip level serves the whole mesh, chosen from its bounding quad and the texture corners
  // that belong to it.
  std::copy(std::begin(mesh->bounds_quad), std::end(mesh->bounds_quad), bounds_quad.v);
  TextureQuad corners;
  std::copy(std::begin(mesh->bounds_corners), std::end(mesh->bounds_corners), corners.uv);
  float width = 0, height = 0;
  if (image->flags() & Bitmap::kMipmapped)
    ProjectedQuadSize(bounds_quad, &width, &height);
  const float none[4] = {};
  if (BindImage(width, height, corners, image, none)) {
    FlushQuads();
    // Read after BindImage, which may itself have switched the shader.
    IDirect3DVertexShader9* kept = nullptr;
    device->GetVertexShader(&kept);
    device->SetVertexDeclaration(mesh_declaration);
    device->SetStreamSource(0, mesh->vertices(), 0, kMeshStride);
    device->SetIndices(mesh->indices());
    device->SetVertexShader(mesh_shader);
    const UINT n = static_cast<UINT>(mesh->quad_count);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4 * n, 0, 2 * n);
    // FlushQuads sets no declaration, stream or indices, so the quad set-up has to be restored
    // before the next batch is drawn.
    device->SetVertexDeclaration(quad_declaration);
    device->SetVertexShader(kept);
    device->SetStreamSource(0, quad_vertices, 0, kQuadTemplateStride);
    device->SetIndices(quad_indices);
    // GetVertexShader added a reference, which is given back here.
    if (kept)
      kept->Release();
  }
  drawn_mesh = nullptr;
}

// Colours, blending, matrices and scissor.

void WindowWinD3D::SetVertexColors(const float (&colors)[4][4]) {
  // The comparison is bytewise, so unchanged colours keep the batch together and cost no device
  // call.
  if (std::memcmp(colors, corner_colors, sizeof(corner_colors)) == 0)
    return;
  FlushQuads();
  std::memcpy(corner_colors, colors, sizeof(corner_colors));
  if (device)
    device->SetVertexShaderConstantF(ovd3d9::kVertexColorRegister, &corner_colors[0][0], 4);
}

// Stores the colour multiplied by its alpha: red 1 with alpha 0.5 and opacity 0.5 becomes (0.25,
// 0, 0, 0.25).
void WindowWinD3D::SetColor(float red, float green, float blue, float alpha) {
  const float a = alpha * opacity;
  current_color_[0] = red * a;
  current_color_[1] = green * a;
  current_color_[2] = blue * a;
  current_color_[3] = a;
  const float c[4][4] = {{red * a, green * a, blue * a, a},
                         {red * a, green * a, blue * a, a},
                         {red * a, green * a, blue * a, a},
                         {red * a, green * a, blue * a, a}};
  SetVertexColors(c);
}

void WindowWinD3D::SetAlpha(float alpha) {
  const float a = alpha * opacity;
  std::fill(std::begin(current_color_), std::end(current_color_), a);
  const float c[4][4] = {{a, a, a, a}, {a, a, a, a}, {a, a, a, a}, {a, a, a, a}};
  SetVertexColors(c);
}

void WindowWinD3D::SetBlendMode(BlendMode mode) {
  FlushQuads();
  if (device)
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, mode != kBlendCopy);
}

void WindowWinD3D::Clear(float red, float green, float blue, float alpha) {
  if (!device)
    return;
  // Values are expected between 0 and 1. The mask wraps instead of clamping: 0.5 gives 127, but
  // 1.5 gives 382, which is cut to 126.
  auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int>(v * 255)) & 0xFF; };
  const D3DCOLOR color = byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 0, 0);
}

void WindowWinD3D::SetWorldMatrix() {
  if (device) {
    // Only meshes read this matrix, and they flush the batch before they
    // draw, so batched quads need no flush here.
    const Matrix4 transposed = Matrix4::Transpose(world_matrix);
    device->SetVertexShaderConstantF(ovd3d9::kViewProjectionRegister, transposed.m, 4);
  }
  SetQuadView(TopMatrix());
}

void WindowWinD3D::SetQuadView(const Matrix4& m) {
  // Row 3 holds the translation, which travels with each quad. Only a change in the upper 3 by 3
  // part, such as a tilt or a scale, breaks the batch, so moving from cell to cell does not.
  quad_translation[0] = m.at(3, 0);
  quad_translation[1] = m.at(3, 1);
  quad_translation[2] = m.at(3, 2);
  Matrix4 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      r.at(i, j) = m.at(i, j);
  }
  if (r == cached_rotation)
    return;
  cached_rotation = r;
  FlushQuads();
  const Matrix4 transposed = Matrix4::Transpose(r);
  std::copy(std::begin(transposed.m), std::end(transposed.m), view_constants);
  if (device)
    device->SetVertexShaderConstantF(ovd3d9::kViewRegister, view_constants, 4);
}

void WindowWinD3D::ApplyViewport() {
  if (!device)
    return;
  const Matrix4 transposed = Matrix4::Transpose(HalfPixelProjection());
  std::copy(std::begin(transposed.m), std::end(transposed.m), projection_constants);
  FlushQuads();
  device->SetVertexShaderConstantF(ovd3d9::kProjectionRegister, projection_constants, 4);
}

void WindowWinD3D::SetScissorRect(const LmRect& rect) {
  const int width = static_cast<int>(bounds.width), height = static_cast<int>(bounds.height);
  int x0 = static_cast<int>(rect.x), y0 = static_cast<int>(rect.y);
  int x1 = static_cast<int>(rect.x + rect.width), y1 = static_cast<int>(rect.y + rect.height);
  // Each edge is brought into the range from 0 to the window's size less one, so a rectangle
  // wholly outside collapses onto a border.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  if (x0 >= width)
    x0 = width - 1;
  if (x1 >= width)
    x1 = width - 1;
  if (y0 >= height)
    y0 = height - 1;
  if (y1 >= height)
    y1 = height - 1;
  FlushQuads();
  if (adapter_identifier.VendorId == kIntelVendorId && x0 == x1 && y0 == y1) {
    // Intel's driver draws everything for a rectangle empty both ways.
    if (x1 < width - 1)
      ++x1;
    else
      --x0;
    if (y1 < height - 1)
      ++y1;
    else
      --y0;
  }
  if (!device)
    return;
  const RECT r{x0, y0, x1, y1};
  device->SetScissorRect(&r);
  if (!scissor_enabled) {
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    scissor_enabled = 1;
  }
}

void WindowWinD3D::DisableScissor() {
  if (!scissor_enabled)
    return;
  // Quads batched under the scissor must be drawn before the test goes off.
  FlushQuads();
  if (device)
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
  scissor_enabled = 0;
}

// Vertex buffers.

WindowWinD3D::VertexBufferD3D::VertexBufferD3D(WindowWinD3D* window, const VertexBuffer& buffer,
                                               uint32_t resource_id)
    : VertexBufferInstance(window, buffer, resource_id),
      owner_(window),
      width_scale_(1 / PowerOfTwoAtLeast(buffer.texture_width)),
      height_scale_(1 / PowerOfTwoAtLeast(buffer.texture_height)) {
  Restore();
}

WindowWinD3D::VertexBufferD3D::~VertexBufferD3D() {
  Release(true);
}

void WindowWinD3D::VertexBufferD3D::Restore() {
  // Dropping the old buffers first lets this run again on an instance that already has some.
  Release(false);
  IDirect3DDevice9* device = owner_->device;
  const int32_t n = quad_count;
  // Indices have 16 bits: 0x3FFF rectangles use 65532 vertices, so the highest index is 65531.
  // Beyond that no buffers are made, and DrawMesh skips the instance.
  if (!device || n <= 0 || n > 0x3FFF)
    return;
  if (device->CreateVertexBuffer(static_cast<UINT>(n * 4 * kMeshStride), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                 &vertices_, nullptr) != D3D_OK ||
      device->CreateIndexBuffer(static_cast<UINT>(n * 12), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices_,
                                nullptr) != D3D_OK) {
    Release(false);
    return;
  }
  void* vdata = nullptr;
  void* idata = nullptr;
  if (vertices_->Lock(0, static_cast<UINT>(n * 4 * kMeshStride), &vdata, 0) != D3D_OK ||
      indices_->Lock(0, static_cast<UINT>(n * 12), &idata, 0) != D3D_OK) {
    Release(false);
    return;
  }
  auto* v = static_cast<float*>(vdata);
  auto* index = static_cast<uint16_t*>(idata);
  // A rectangle is four vertices of five floats, hence the step of 20, and six indices of two
  // bytes, hence the 12 bytes for each in the index buffer.
  for (int32_t i = 0; i < n; ++i, v += 20) {
    float corners[4][5];
    RectangleVertices(i, width_scale_, height_scale_, corners);
    std::copy(&corners[0][0], &corners[0][0] + 20, v);
    uint16_t six[6];
    RectangleIndices(i, six);
    std::copy(six, six + 6, index + 6 * i);
  }
  vertices_->Unlock();
  indices_->Unlock();
}

void WindowWinD3D::VertexBufferD3D::Release(bool /*final*/) {
  // Clearing the pointers makes a second call harmless and tells DrawMesh that there is nothing to
  // draw.
  if (vertices_) {
    vertices_->Release();
    vertices_ = nullptr;
  }
  if (indices_) {
    indices_->Release();
    indices_ = nullptr;
  }
}

}  // namespace lumetra
