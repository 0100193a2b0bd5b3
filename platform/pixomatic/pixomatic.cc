// libpixomatic.so: the _Pixo* C API over platform/swr. One process-wide
// drawing context; the caller keeps to one thread.

#include "platform/pixomatic/pixomatic.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/swr/rasterizer.h"
#include "platform/win32/gdi.h"

namespace {

// Largest width or height. A buffer of 16384 x 16384 pixels takes 1 GiB, and its pitch of 65536
// bytes still fits an int32_t.
constexpr int32_t kMaxBufferExtent = 16384;

// What the API calls set and the draws read. It starts with identity matrices, blending off and an
// empty target, into which nothing is drawn.
struct Context {
  swr::Rasterizer rasterizer;
  swr::Surface target;
  int viewport[4] = {};
  bool stream_layout_known = false;
  // Borrowed and read at draw time, so the caller's vertices must stay in place until the draw.
  const float* stream = nullptr;
  uint32_t diffuse = 0xFFFFFFFF;
  float texcoord[2] = {};
  // Vertices already in clip space, gathered between begin and end.
  std::vector<swr::ClipVertex> immediate;
  bool in_primitive = false;
  swr::Texture texture;
  bool has_texture = false;
  swr::Filter filter = swr::Filter::kPoint;
  bool blend = false;
  swr::Blend source = swr::Blend::kOne;
  swr::Blend destination = swr::Blend::kZero;
  bool scissor = false;
  int scissor_rect[4] = {};
  // False makes Transform skip the world product; the matrix itself keeps its last values.
  bool has_world = false;
  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  PixoStatistics statistics = {};
};

Context& C() {
  static Context context;
  return context;
}

// Moves the 64 counts one place down, dropping the oldest, so the newest is at index 63.
void Log(int32_t count) {
  PixoStatistics& s = C().statistics;
  std::memmove(s.last_counts, s.last_counts + 1, sizeof(s.last_counts) - sizeof(s.last_counts[0]));
  s.last_counts[63] = count;
}

// kPixoBlendOne and unknown codes have no case and end at the final kOne.
swr::Blend ToBlend(int32_t code) {
  switch (code) {
    case kPixoBlendZero:
      return swr::Blend::kZero;
    case kPixoBlendSrcColor:
      return swr::Blend::kSrcColor;
    case kPixoBlendInvSrcColor:
      return swr::Blend::kInvSrcColor;
    case kPixoBlendSrcAlpha:
      return swr::Blend::kSrcAlpha;
    case kPixoBlendInvSrcAlpha:
      return swr::Blend::kInvSrcAlpha;
    case kPixoBlendDestColor:
      return swr::Blend::kDestColor;
    case kPixoBlendInvDestColor:
      return swr::Blend::kInvDestColor;
    case kPixoBlendDestAlpha:
      return swr::Blend::kDestAlpha;
    case kPixoBlendInvDestAlpha:
      return swr::Blend::kInvDestAlpha;
  }
  return swr::Blend::kOne;
}

// Stage 0 multiplies texture by diffuse. Without a texture its pointer is null, which the
// rasteriser treats as white, leaving the diffuse colour alone. The state points into the context,
// so the texture must not change before the flush.
swr::RenderState State() {
  const Context& c = C();
  swr::RenderState s;
  s.blend = c.blend;
  s.source = c.source;
  s.destination = c.destination;
  s.scissor = c.scissor;
  std::copy(std::begin(c.scissor_rect), std::end(c.scissor_rect), s.scissor_rect);
  swr::Stage& stage = s.stages[0];
  stage.texture = c.has_texture ? &C().texture : nullptr;
  stage.filter = c.filter;
  stage.address = swr::Address::kClamp;
  stage.color_op = stage.alpha_op = swr::StageOp::kModulate;
  stage.color_args[1] = stage.alpha_args[1] = swr::StageArg::kTexture;
  stage.color_args[2] = stage.alpha_args[2] = swr::StageArg::kDiffuse;
  return s;
}

// Object space through the world and projection matrices (row vectors on
// the left) into clip space.
swr::ClipVertex Transform(const float* xyz, const float* uv, uint32_t argb) {
  // The point gets w = 1, so elements 12 to 14 of a matrix translate: with world[12] = 5 and the
  // rest identity, x = 1 becomes 6.
  const Context& c = C();
  float p[4] = {xyz[0], xyz[1], xyz[2], 1};
  float w[4];
  if (c.has_world) {
    for (int j = 0; j < 4; ++j)
      w[j] = p[0] * c.world[j] + p[1] * c.world[4 + j] + p[2] * c.world[8 + j] + p[3] * c.world[12 + j];
  } else {
    std::copy(p, p + 4, w);
  }
  swr::ClipVertex v;
  for (int j = 0; j < 4; ++j)
    v.position[j] = w[0] * c.projection[j] + w[1] * c.projection[4 + j] + w[2] * c.projection[8 + j] +
                    w[3] * c.projection[12 + j];
  swr::Unpack(argb, v.color);
  // Both coordinate sets get the same values, so it does not matter which one the stage reads.
  v.uv[0][0] = v.uv[1][0] = uv[0];
  v.uv[0][1] = v.uv[1][1] = uv[1];
  return v;
}

// Splits each quad into triangles 0, 1, 2 and 0, 2, 3. Vertices left over are dropped: a count of
// 6 draws one quad. The flush must come before return, because queued triangles point at the local
// state.
void DrawQuads(const swr::ClipVertex* v, int32_t count) {
  const swr::RenderState state = State();
  for (int32_t i = 0; i + 3 < count; i += 4) {
    C().rasterizer.QueueTriangle(v[i], v[i + 1], v[i + 2], state);
    C().rasterizer.QueueTriangle(v[i], v[i + 2], v[i + 3], state);
  }
  C().rasterizer.Flush();
}

}  // namespace

extern "C" {

int32_t _PixoStartup(int32_t) {
  // Replaces the whole context, statistics included; a frame buffer must be set again before
  // drawing.
  C() = Context();
  return 1;
}

void _PixoGetCPUIDFeatures(uint32_t* features, int32_t) {
  if (features)
    *features = kPixoFeatureSse;
}

PixoFrameBuffer* _PixoBufferOpen(HWND, int32_t width, int32_t height, int32_t) {
  if (width <= 0 || height <= 0 || width > kMaxBufferExtent || height > kMaxBufferExtent)
    return nullptr;
  auto* buffer = new PixoFrameBuffer{};
  // The parentheses zero the pixels, so a new buffer is transparent black.
  buffer->pixels = new uint32_t[static_cast<size_t>(width) * height]();
  buffer->width = width;
  buffer->height = height;
  buffer->pitch = width * 4;
  return buffer;
}

int32_t _PixoBufferLock(PixoFrameBuffer* buffer, int32_t) {
  return buffer ? 1 : 0;
}

void _PixoBufferClose(PixoFrameBuffer* buffer) {
  if (!buffer)
    return;
  // The target is dropped before its pixels are freed, so later draws do not write into released
  // memory.
  if (C().target.pixels == buffer->pixels)
    C().target = swr::Surface{};
  C().rasterizer.SetTarget(C().target);
  delete[] static_cast<uint32_t*>(buffer->pixels);
  delete buffer;
}

int32_t _PixoBufferBlit(PixoFrameBuffer* buffer, HDC dc, int32_t x, int32_t y) {
  if (!buffer || !dc)
    return -1;
  const Context& c = C();
  // The viewport gives the size, capped by the buffer: 800 x 600 over a 640 x 480 buffer copies
  // 640 x 480.
  const int w = std::min(c.viewport[2], buffer->width), h = std::min(c.viewport[3], buffer->height);
  if (w <= 0 || h <= 0)
    return -1;
  return ovp::DrawPixelsToDC(dc, x, y, w, h, static_cast<const uint32_t*>(buffer->pixels), buffer->pitch / 4)
             ? 0
             : -1;
}

void _PixoSetFrameBuffer(void* pixels, int32_t pitch, int32_t width, int32_t height) {
  Context& c = C();
  // The pitch comes in bytes and the surface takes pixels, hence the division by 4. Unusable
  // arguments give an empty surface, which turns drawing off.
  c.target = pixels && pitch >= width * 4 && width > 0 && height > 0
                 ? swr::Surface{static_cast<uint32_t*>(pixels), width, height, pitch / 4}
                 : swr::Surface{};
  c.rasterizer.SetTarget(c.target);
  // SetTarget resets the rasteriser's viewport to the whole surface, so the caller's own must be
  // put back after it.
  c.rasterizer.SetViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
}

void _PixoSetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  Context& c = C();
  c.viewport[0] = x;
  c.viewport[1] = y;
  // Negative sizes become 0, which leaves nothing to draw. The values are kept here because
  // blitting and changing the frame buffer read them again.
  c.viewport[2] = std::max(width, 0);
  c.viewport[3] = std::max(height, 0);
  c.rasterizer.SetViewport(x, y, c.viewport[2], c.viewport[3]);
}

void _PixoSetStreamDefinition(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const uint32_t given[4] = {a, b, c, d};
  // Stream draws do nothing until this exact definition has been given, and a different one turns
  // them off again.
  C().stream_layout_known = std::equal(given, given + 4, kPixoStreamDefinition);
}

void _PixoSetStream(int32_t index, const void* vertices) {
  if (index == 0)
    C().stream = static_cast<const float*>(vertices);
}

void _PixoDrawPrimitiveStream(int32_t type, int32_t count) {
  Context& c = C();
  if (type != kPixoQuads || count <= 0 || !c.stream || !c.stream_layout_known)
    return;
  ++c.statistics.stream_draws;
  Log(count);
  std::vector<swr::ClipVertex> v(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    // Five floats a vertex: u, v at 0 and 1, then x, y, z from 2. Vertex 2 starts at float 10. One
    // diffuse colour serves the whole draw.
    const float* s = c.stream + 5 * i;
    v[static_cast<size_t>(i)] = Transform(s + 2, s, c.diffuse);
  }
  DrawQuads(v.data(), count);
}

void _PixoBeginPrimitive(int32_t type) {
  Context& c = C();
  // Any other type leaves this false, so the vertices that follow and the matching end are
  // ignored.
  c.in_primitive = type == kPixoQuads;
  c.immediate.clear();
}

void _PixoEndPrimitive() {
  Context& c = C();
  if (!c.in_primitive)
    return;
  c.in_primitive = false;
  ++c.statistics.immediate_draws;
  Log(static_cast<int32_t>(c.immediate.size()));
  DrawQuads(c.immediate.data(), static_cast<int32_t>(c.immediate.size()));
  c.immediate.clear();
}

void _PixoVertex3fv(const float* xyz) {
  Context& c = C();
  // The coordinates, diffuse colour and matrices are taken now, so they must be set before the
  // vertex; later changes do not reach it.
  if (c.in_primitive && xyz)
    c.immediate.push_back(Transform(xyz, c.texcoord, c.diffuse));
}

void _PixoTexCoord2fv(int32_t stage, const float* uv) {
  if (stage == 0 && uv) {
    C().texcoord[0] = uv[0];
    C().texcoord[1] = uv[1];
  }
}

uint32_t _PixoMakeArgb04f(float a, float r, float g, float b) {
  // Pack wants red first and alpha last. For example a = 1, r = 0.5, g = b = 0 gives 0xFF800000.
  const float rgba[4] = {r, g, b, a};
  return swr::Pack(rgba);
}

uint32_t _PixoMakeArgb04fv(const float* argb) {
  return argb ? _PixoMakeArgb04f(argb[0], argb[1], argb[2], argb[3]) : 0;
}

void _PixoDiffuse1up(uint32_t argb) {
  C().diffuse = argb;
}

void _PixoClearViewport(int32_t flags, uint32_t argb, float, int32_t) {
  // Bit 0 asks for the colour clear; depth and stencil values are ignored.
  if (!(flags & 1))
    return;
  swr::RenderState none;
  C().rasterizer.Clear(argb, none);
}

void _PixoSetTexture(int32_t stage, int32_t format, int32_t width, int32_t height, const void* pixels) {
  if (stage != 0)
    return;
  Context& c = C();
  ++c.statistics.texture_sets;
  // The pixels are borrowed, with rows width pixels apart, so they must stay in place while drawn
  // from. Any other format, null or an empty size turns texturing off.
  c.has_texture = format == kPixoTextureArgb8888 && pixels && width > 0 && height > 0;
  c.texture = c.has_texture ? swr::Texture{static_cast<const uint32_t*>(pixels), width, height, width} : swr::Texture{};
}

void _PixoSetTextureFilter(int32_t stage, int32_t filter) {
  if (stage == 0)
    C().filter = filter == 1 ? swr::Filter::kLinear : swr::Filter::kPoint;
}

void _PixoZDisable() {}

void _PixoSetZWrite(int32_t) {}

void _PixoBlendEnable() {
  ++C().statistics.blend_enables;
  C().blend = true;
}

void _PixoBlendDisable() {
  ++C().statistics.blend_disables;
  C().blend = false;
}

void _PixoSetSrcBlend(int32_t factor) {
  C().source = ToBlend(factor);
}

void _PixoSetDestBlend(int32_t factor) {
  C().destination = ToBlend(factor);
}

void _PixoSetScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
  Context& c = C();
  c.scissor_rect[0] = x;
  c.scissor_rect[1] = y;
  // Stored as edges, right and bottom exclusive: x = 10 with width 20 covers 10 to 29. Setting the
  // rectangle does not turn the scissor on.
  c.scissor_rect[2] = x + std::max(width, 0);
  c.scissor_rect[3] = y + std::max(height, 0);
}

void _PixoScissorEnable() {
  C().scissor = true;
}

void _PixoScissorDisable() {
  C().scissor = false;
}

void _PixoSetWorldTransformMatrix(const float* matrix) {
  Context& c = C();
  // Null switches the world matrix off, whereas the projection call ignores null and keeps the
  // last matrix.
  c.has_world = matrix != nullptr;
  if (matrix)
    std::copy(matrix, matrix + 16, c.world);
}

void _PixoSetProjectionTransformMatrix(const float* matrix) {
  if (matrix)
    std::copy(matrix, matrix + 16, C().projection);
}

void _PixoBlitARGB8888toARGB8888(void* dest, int32_t dx, int32_t dy, int32_t dest_pitch, const void* source,
                                 int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t source_pitch) {
  if (!dest || !source || width <= 0 || height <= 0)
    return;
  // Row by row because the two pitches may differ. Nothing is clipped, so the rectangle must lie
  // inside both images, and they must not overlap.
  for (int32_t row = 0; row < height; ++row) {
    std::memcpy(static_cast<uint8_t*>(dest) + static_cast<int64_t>(dy + row) * dest_pitch + dx * 4,
                static_cast<const uint8_t*>(source) + static_cast<int64_t>(sy + row) * source_pitch + sx * 4,
                static_cast<size_t>(width) * 4);
  }
}

void _PixoGetStatistics(PixoStatistics* out) {
  if (out)
    *out = C().statistics;
}

void _PixoResetStatistics() {
  C().statistics = PixoStatistics{};
}

}  // extern "C"
