#pragma once

// The C API of libpixomatic.so, the software rasteriser the software back
// ends load at run time with dlopen: frame buffers blitted into a window's
// device context, a viewport, world and projection matrices, a vertex
// stream of (u, v, x, y, z) and immediate-mode quads, one texture stage
// (32-bit premultiplied ARGB, read in place from the caller's memory),
// blend factors and scissor. Drawing is done by platform/swr.
//
// One drawing context per process, used by one thread at a time (the
// application thread).

#include <cstdint>

#include "platform/win32/win_types.h"

extern "C" {

// The record _PixoBufferOpen answers; the first four fields are the
// caller's to read.
struct PixoFrameBuffer {
  void* pixels;
  int32_t width;
  int32_t height;
  // Bytes from one row to the next.
  int32_t pitch;
};

// _PixoGetCPUIDFeatures: the processor has SSE (the caller may then set
// flush-to-zero).
constexpr uint32_t kPixoFeatureSse = 0x200;

// Primitive type: quads of four vertices.
constexpr int32_t kPixoQuads = 3;
// Texture formats.
constexpr int32_t kPixoTextureNone = 0;
constexpr int32_t kPixoTextureArgb8888 = 4;
// Blend factor codes.
enum PixoBlend : int32_t {
  kPixoBlendZero = 0,
  kPixoBlendOne = 1,
  kPixoBlendSrcColor = 2,
  kPixoBlendInvSrcColor = 3,
  kPixoBlendSrcAlpha = 4,
  kPixoBlendInvSrcAlpha = 5,
  kPixoBlendDestColor = 6,
  kPixoBlendInvDestColor = 7,
  kPixoBlendDestAlpha = 8,
  kPixoBlendInvDestAlpha = 9,
};
// The one stream layout: u, v, x, y, z as floats, 20 bytes a vertex.
constexpr uint32_t kPixoStreamDefinition[4] = {0x20000000, 0x00000205, 0x40000300, 0xFFFFFFFF};

int32_t _PixoStartup(int32_t flags);
void _PixoGetCPUIDFeatures(uint32_t* features, int32_t flags);
PixoFrameBuffer* _PixoBufferOpen(HWND window, int32_t width, int32_t height, int32_t flags);
int32_t _PixoBufferLock(PixoFrameBuffer* buffer, int32_t flags);
void _PixoBufferClose(PixoFrameBuffer* buffer);
// Copies the viewport's part of the buffer into |dc| at (x, y); 0 on
// success.
int32_t _PixoBufferBlit(PixoFrameBuffer* buffer, HDC dc, int32_t x, int32_t y);
void _PixoSetFrameBuffer(void* pixels, int32_t pitch, int32_t width, int32_t height);
void _PixoSetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void _PixoSetStreamDefinition(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void _PixoSetStream(int32_t index, const void* vertices);
void _PixoDrawPrimitiveStream(int32_t type, int32_t count);
void _PixoBeginPrimitive(int32_t type);
void _PixoEndPrimitive();
void _PixoVertex3fv(const float* xyz);
void _PixoTexCoord2fv(int32_t stage, const float* uv);
uint32_t _PixoMakeArgb04f(float a, float r, float g, float b);
uint32_t _PixoMakeArgb04fv(const float* argb);
void _PixoDiffuse1up(uint32_t argb);
void _PixoClearViewport(int32_t flags, uint32_t argb, float z, int32_t stencil);
void _PixoSetTexture(int32_t stage, int32_t format, int32_t width, int32_t height, const void* pixels);
void _PixoSetTextureFilter(int32_t stage, int32_t filter);
void _PixoZDisable();
void _PixoSetZWrite(int32_t enable);
void _PixoBlendEnable();
void _PixoBlendDisable();
void _PixoSetSrcBlend(int32_t factor);
void _PixoSetDestBlend(int32_t factor);
void _PixoSetScissor(int32_t x, int32_t y, int32_t width, int32_t height);
void _PixoScissorEnable();
void _PixoScissorDisable();
void _PixoSetWorldTransformMatrix(const float* matrix);
void _PixoSetProjectionTransformMatrix(const float* matrix);
void _PixoBlitARGB8888toARGB8888(void* dest, int32_t dx, int32_t dy, int32_t dest_pitch, const void* source,
                                 int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t source_pitch);

// Diagnostics of this library (no part of the drawing API): primitive
// draws since start-up and the vertex count of each of the last 64.
struct PixoStatistics {
  int32_t stream_draws;
  int32_t immediate_draws;
  int32_t texture_sets;
  int32_t blend_enables;
  int32_t blend_disables;
  int32_t last_counts[64];
};
void _PixoGetStatistics(PixoStatistics* out);
void _PixoResetStatistics();

}  // extern "C"
