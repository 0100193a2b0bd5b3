/*
 * Draws quads with the Pixomatic rasteriser into a frame buffer and blits that to the window. The
 * buffer opens on WM_CREATE and closes on WM_DESTROY; in between, BeginFrame points the rasteriser
 * at it, the draw methods fill it and Present copies it out. Plain image quads wait in
 * vertex_stream, so changes of colour, blending, scissor, world matrix or texture flush first, or
 * waiting quads would be drawn with the new state. The bound texture, diffuse colour and blend
 * switch are mirrored in fields, which have to stay in step with the rasteriser.
 */
#include "src/win/window_pixo.h"

#include <algorithm>

#include "platform/pixomatic/pixomatic.h"
#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "src/core/app/screen.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/mip_textures.h"
#include "src/core/render/render_resource_registry.h"
#include "src/win/bitmap_texture_pixo.h"
#include "src/win/pixomatic_library.h"

namespace lumetra {

namespace {

// Buffer-open flag of the newer systems.
constexpr int32_t kBufferFlagsVista = 8;

}  // namespace

// The stream holds 256 * 5 = 1280 floats from the start. The rasteriser is given its data()
// pointer, so resizing it later would leave that pointer dangling.
WindowPixo::WindowPixo(WindowController* controller, RendererKind kind)
    : WindowWin(controller, kind), vertex_stream(static_cast<size_t>(kStreamVertices) * kFloatsPerVertex) {
  pixo_ = LoadPixomatic();
}

WindowPixo::~WindowPixo() {
  // WM_DESTROY, while this is still a WindowPixo, closes the frame buffer.
  if (native_window) {
    DestroyWindow(native_window);
    native_window = nullptr;
  }
  // Does nothing if WM_DESTROY has already closed the buffer.
  CloseFrameBuffer();
}

LRESULT WindowPixo::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      // WM_CREATE arrives before CreateWindow returns, so the handle is stored here for
      // OpenFrameBuffer to use.
      native_window = hwnd;
      OpenFrameBuffer();
      break;
    case WM_DESTROY:
      CloseFrameBuffer();
      break;
  }
  return WindowWin::HandleMessage(hwnd, msg, wParam, lParam);
}

void WindowPixo::OpenFrameBuffer() {
  if (!pixo_ || frame_buffer)
    return;
  int width = 0, height = 0;
  // Sized to the screen and not the window, so resizing the window within it needs no new buffer.
  // With no screen the size passed is 0 by 0.
  if (std::shared_ptr<Screen> screen = Screen::GetForForegroundWindow()) {
    const LmRect r = screen->GetBounds();
    width = static_cast<int>(r.width);
    height = static_cast<int>(r.height);
  }
  frame_buffer = pixo_->BufferOpen(native_window, width, height, kBufferFlagsVista);
  if (!frame_buffer)
    return;
  pixo_->BufferLock(frame_buffer, 0);
  pixo_->SetViewport(0, 0, static_cast<int32_t>(bounds.width), static_cast<int32_t>(bounds.height));
  pixo_->SetFrameBuffer(frame_buffer->pixels, frame_buffer->pitch, frame_buffer->width, frame_buffer->height);
  pixo_->SetStreamDefinition(kPixoStreamDefinition[0], kPixoStreamDefinition[1], kPixoStreamDefinition[2],
                             kPixoStreamDefinition[3]);
  pixo_->SetStream(0, vertex_stream.data());
  // With the flag cleared, SetBlendMode calls BlendEnable even if an earlier buffer left the flag
  // true.
  blending = false;
  SetBlendMode(kBlendPremultiplied);
  pixo_->SetTextureFilter(0, 1);
  // Later quads simply cover earlier ones, so depth is neither tested nor written.
  pixo_->ZDisable();
  pixo_->SetZWrite(0);
}

void WindowPixo::CloseFrameBuffer() {
  if (!frame_buffer)
    return;
  // The notice goes out while the buffer is still open, so a ForgetTexture call made in response
  // can still flush queued quads into valid pixels.
  RenderResourceRegistry::Instance().NotifyWindow(this, RenderResourceRegistry::kWindowClosing);
  pixo_->BufferClose(frame_buffer);
  frame_buffer = nullptr;
  current_texture = nullptr;
  pending = 0;
}

// pending counts vertices, not quads: three queued quads are 12. It drops to 0 even without the
// library, so the stream restarts at its beginning.
void WindowPixo::FlushStream() {
  if (pending > 0 && pixo_)
    pixo_->DrawPrimitiveStream(kPixoQuads, pending);
  pending = 0;
}

bool WindowPixo::BeginFrame() {
  if (!frame_buffer)
    return false;
  // The rasteriser calls take no window argument, so target and stream are set again each frame in
  // case another window set its own.
  pixo_->SetFrameBuffer(frame_buffer->pixels, frame_buffer->pitch, frame_buffer->width, frame_buffer->height);
  pixo_->SetStream(0, vertex_stream.data());
  return true;
}

int32_t WindowPixo::Blit() {
  HDC dc = paint_dc;
  // A DC already in paint_dc is used and left alone; only one fetched here is released. Without
  // either the result is -1, which Present turns into E_FAIL.
  const bool own = !dc && native_window;
  if (own)
    dc = GetDC(native_window);
  const int32_t result = dc ? pixo_->BufferBlit(frame_buffer, dc, 0, 0) : -1;
  if (own && dc)
    ReleaseDC(native_window, dc);
  return result;
}

HRESULT WindowPixo::Present() {
  if (!frame_buffer)
    return E_FAIL;
  FlushStream();
  return Blit() == 0 ? S_OK : E_FAIL;
}

void WindowPixo::ApplyViewport() {
  if (!pixo_)
    return;
  const Matrix4 p = HalfPixelProjection();
  pixo_->SetProjectionTransformMatrix(p.m);
  pixo_->SetWorldTransformMatrix(nullptr);
  pixo_->SetViewport(0, 0, static_cast<int32_t>(bounds.width), static_cast<int32_t>(bounds.height));
  // The world matrix was just replaced, so the one on record no longer holds.
  world_matrix_current = false;
}

void WindowPixo::SetWorldMatrix() {
  if (!pixo_)
    return;
  // Queued vertices are stored untransformed, so they must be drawn under the old matrix before it
  // changes.
  FlushStream();
  pixo_->SetWorldTransformMatrix(TopMatrix().m);
}

void WindowPixo::SetColor(float red, float green, float blue, float alpha) {
  if (!pixo_)
    return;
  FlushStream();
  // Colours are premultiplied, as the default blend mode expects: red 1 with alpha 0.5 and opacity
  // 0.5 gives t = 0.25, so both red and alpha become 0.25.
  const float t = alpha * opacity;
  current_diffuse_ = pixo_->MakeArgb04f(t, red * t, green * t, blue * t);
  pixo_->Diffuse1up(current_diffuse_);
}

void WindowPixo::SetAlpha(float alpha) {
  if (!pixo_)
    return;
  FlushStream();
  const float t = alpha * opacity;
  // The same factor in all four channels fades a premultiplied image without shifting its hue.
  current_diffuse_ = pixo_->MakeArgb04f(t, t, t, t);
  pixo_->Diffuse1up(current_diffuse_);
}

void WindowPixo::Clear(float red, float green, float blue, float alpha) {
  if (pixo_)
    pixo_->ClearViewport(1, pixo_->MakeArgb04f(alpha, red, green, blue), 0, 0);
}

void WindowPixo::SetBlendMode(BlendMode mode) {
  if (!pixo_)
    return;
  FlushStream();
  if (mode == kBlendCopy) {
    // Copying needs no blending at all. The factors are left alone, as they are set again with the
    // next blending mode.
    if (blending) {
      pixo_->BlendDisable();
      blending = false;
    }
    return;
  }
  struct Factors {
    int32_t source, destination;
  };
  // A mode without a case below is passed on as both the source and destination factor.
  Factors f{mode, mode};
  switch (mode) {
    case kBlendPremultiplied:
      f = {kPixoBlendOne, kPixoBlendInvSrcAlpha};
      break;
    case kBlendAlpha:
      f = {kPixoBlendSrcAlpha, kPixoBlendInvSrcAlpha};
      break;
    case kBlendAdd:
      f = {kPixoBlendOne, kPixoBlendOne};
      break;
    case kBlendInverseDestAlpha:
      f = {kPixoBlendInvDestAlpha, kPixoBlendZero};
      break;
    case kBlendMultiply:
      f = {kPixoBlendZero, kPixoBlendSrcColor};
      break;
    default:
      break;
  }
  if (!blending) {
    pixo_->BlendEnable();
    blending = true;
  }
  pixo_->SetSrcBlend(f.source);
  pixo_->SetDestBlend(f.destination);
}

void WindowPixo::SetScissorRect(const LmRect& rect) {
  if (!pixo_)
    return;
  FlushStream();
  // The casts drop fractions, so x 10.7 becomes 10.
  pixo_->SetScissor(static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y), static_cast<int32_t>(rect.width),
                    static_cast<int32_t>(rect.height));
  pixo_->ScissorEnable();
}

void WindowPixo::DisableScissor() {
  if (!pixo_)
    return;
  FlushStream();
  pixo_->ScissorDisable();
}

// Callers check pixo_ and flush first; otherwise queued image quads would lose their texture.
void WindowPixo::Unbind() {
  pixo_->SetTexture(0, kPixoTextureNone, 0, 0, nullptr);
  current_texture = nullptr;
}

void WindowPixo::ForgetTexture(BitmapTexturePixo* texture) {
  if (texture != current_texture || !pixo_)
    return;
  FlushStream();
  Unbind();
}

// Makes the image's texture current and returns false when there is nothing to draw with. The
// extents matter only for mipmapped images, where they select the level; others use level 0.
bool WindowPixo::BindImage(float extent_width, float extent_height, const TextureQuad& corners, Bitmap* image) {
  if (!image || !pixo_)
    return false;
  int level = 0;
  if (image->flags() & Bitmap::kMipmapped)
    level = image->SelectMipLevel(corners, extent_width, extent_height).level;
  // Held while its texture is made: the last reference may be dropped
  // meanwhile.
  const BitmapPtr hold(image);
  if (!PrepareBitmapTexture(image, level))
    return false;
  auto* texture = static_cast<BitmapTexturePixo*>(image->mip_textures().GetTexture(this, level));
  if (!texture || !texture->pixels())
    return false;
  // Quads in a row with the same texture share one batch. A change draws the waiting ones with the
  // old texture first.
  if (texture != current_texture) {
    FlushStream();
    pixo_->SetTexture(0, kPixoTextureArgb8888, texture->allocated_width(), texture->allocated_height(),
                      texture->pixels());
    current_texture = texture;
  }
  return true;
}

void WindowPixo::DrawSolidQuad(const Quad& quad) {
  ApplyTransform();
  if (!pixo_)
    return;
  // Drawn at once, so the waiting image quads go first to keep the painting order.
  FlushStream();
  Unbind();
  pixo_->BeginPrimitive(kPixoQuads);
  for (int k = 0; k < 4; ++k)
    pixo_->Vertex3fv(&quad.v[3 * k]);
  pixo_->EndPrimitive();
}

void WindowPixo::DrawGradientQuad(const Quad& quad, const Color (&colors)[4]) {
  ApplyTransform();
  if (!pixo_)
    return;
  FlushStream();
  Unbind();
  pixo_->BeginPrimitive(kPixoQuads);
  for (int k = 0; k < 4; ++k) {
    const Color& c = colors[k];
    const float argb[4] = {c.alpha * opacity, c.red * opacity, c.green * opacity, c.blue * opacity};
    pixo_->Diffuse1up(pixo_->MakeArgb04fv(argb));
    pixo_->Vertex3fv(&quad.v[3 * k]);
  }
  pixo_->EndPrimitive();
  // The vertex colours replaced the diffuse colour, so the one from the last SetColor or SetAlpha
  // is put back for later quads.
  pixo_->Diffuse1up(current_diffuse_);
}

void WindowPixo::DrawImageQuad(const Quad& quad, Bitmap* image, const TextureQuad& tex) {
  ApplyTransform();
  if (!image)
    return;
  float width = 0, height = 0;
  if (image->flags() & Bitmap::kMipmapped)
    ProjectedQuadSize(quad, &width, &height);
  if (!BindImage(width, height, tex, image))
    return;
  // The stream holds 64 quads; the 65th finds pending at 256 and flushes. This and BindImage can
  // both reset pending, so the write position is taken only afterwards.
  if (pending + 4 > kStreamVertices && pending > 0)
    FlushStream();
  const TextureQuad uv = ToTextureCoordinates(*image, tex);
  float* v = &vertex_stream[static_cast<size_t>(pending) * kFloatsPerVertex];
  for (int k = 0; k < 4; ++k, v += kFloatsPerVertex) {
    // Stream order is u, v, x, y, z, although the quad itself carries only positions.
    v[0] = uv.uv[2 * k];
    v[1] = uv.uv[2 * k + 1];
    v[2] = quad.v[3 * k];
    v[3] = quad.v[3 * k + 1];
    v[4] = quad.v[3 * k + 2];
  }
  pending += 4;
}

void WindowPixo::DrawImageQuadColored(const Quad& quad, Bitmap* image, const TextureQuad& tex,
                                      const Color (&colors)[4]) {
  ApplyTransform();
  if (!image || !pixo_)
    return;
  // Stream vertices have no room for a colour, so these quads can't be queued and are drawn at
  // once, after the waiting ones.
  FlushStream();
  float width = 0, height = 0;
  if (image->flags() & Bitmap::kMipmapped)
    ProjectedQuadSize(quad, &width, &height);
  if (!BindImage(width, height, tex, image))
    return;
  const TextureQuad uv = ToTextureCoordinates(*image, tex);
  pixo_->BeginPrimitive(kPixoQuads);
  for (int k = 0; k < 4; ++k) {
    const Color& c = colors[k];
    const float argb[4] = {c.alpha * opacity, c.red * opacity, c.green * opacity, c.blue * opacity};
    pixo_->Diffuse1up(pixo_->MakeArgb04fv(argb));
    pixo_->TexCoord2fv(0, &uv.uv[2 * k]);
    pixo_->Vertex3fv(&quad.v[3 * k]);
  }
  pixo_->EndPrimitive();
  pixo_->Diffuse1up(current_diffuse_);
}

void WindowPixo::DrawImage(const Quad& quad, Bitmap* bitmap) {
  if (bitmap)
    DrawImageQuad(quad, bitmap, bitmap->whole_image_quad());
}

void WindowPixo::DrawMesh(VertexBufferInstance* instance, Bitmap* image) {
  ApplyTransform();
  if (!pixo_)
    return;
  FlushStream();
  auto* mesh = static_cast<VertexBufferPixo*>(instance);
  if (!mesh || !image || mesh->quad_count <= 0)
    return;
  // One mip level serves the whole mesh, chosen from its bounding quad and not per rectangle.
  Quad bounds_quad;
  std::copy(std::begin(mesh->bounds_quad), std::end(mesh->bounds_quad), bounds_quad.v);
  TextureQuad corners;
  std::copy(std::begin(mesh->bounds_corners), std::end(mesh->bounds_corners), corners.uv);
  float width = 0, height = 0;
  if (image->flags() & Bitmap::kMipmapped)
    ProjectedQuadSize(bounds_quad, &width, &height);
  if (!BindImage(width, height, corners, image))
    return;
  // The mesh is drawn straight from its own vertices, so kStreamVertices does not limit it.
  pixo_->SetStream(0, mesh->vertices().data());
  pixo_->DrawPrimitiveStream(kPixoQuads, 4 * mesh->quad_count);
  // Without this the next FlushStream would read the mesh's vertices instead of the queued ones.
  pixo_->SetStream(0, vertex_stream.data());
}

BitmapTextureInstance* WindowPixo::CreateTexture(uint32_t serial, Bitmap* bitmap, int level) {
  // Only a loaded bitmap has a texture made for it; BindImage takes null as nothing to draw.
  if (!bitmap || bitmap->state() != Bitmap::kLoaded)
    return nullptr;
  return new BitmapTexturePixo(this, serial, bitmap, level);
}

VertexBufferInstance* WindowPixo::CreateVertexBuffer(const VertexBuffer& data, uint32_t resource_id) {
  return new VertexBufferPixo(this, data, resource_id);
}

// The scales turn pixels into fractions of the power-of-two texture: a width of 300 sits in 512,
// giving 1/512. Restore uses them, so it runs once they are set.
WindowPixo::VertexBufferPixo::VertexBufferPixo(Window* window, const VertexBuffer& buffer, uint32_t resource_id)
    : VertexBufferInstance(window, buffer, resource_id),
      width_scale_(1 / PowerOfTwoAtLeast(buffer.texture_width)),
      height_scale_(1 / PowerOfTwoAtLeast(buffer.texture_height)) {
  Restore();
}

void WindowPixo::VertexBufferPixo::Restore() {
  // A negative count yields an empty list; three rectangles yield 3 * 4 * 5 = 60 floats.
  const int32_t n = std::max(quad_count, 0);
  vertices_.assign(static_cast<size_t>(n) * 4 * kFloatsPerVertex, 0);
  float* v = vertices_.data();
  for (int32_t i = 0; i < n; ++i) {
    float corners[4][5];
    RectangleVertices(i, width_scale_, height_scale_, corners);
    // The stream takes the texture coordinates first.
    for (int k = 0; k < 4; ++k, v += kFloatsPerVertex) {
      v[0] = corners[k][3];
      v[1] = corners[k][4];
      v[2] = corners[k][0];
      v[3] = corners[k][1];
      v[4] = corners[k][2];
    }
  }
}

}  // namespace lumetra
