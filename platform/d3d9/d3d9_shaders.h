#pragma once

// The shader programs of the Direct3D stand-in: built-in C++ programs that
// CreateVertexShader and CreatePixelShader pick by id from a short token
// stream (version token, our marker, id, quad capacity, end), instead of
// compiled byte code. They compute what the renderer's precompiled vertex
// shader 1.1 and pixel shader 2.0 programs compute: quads placed from
// per-quad constants, meshes through one matrix, and dithered gradients.

#include <cstdint>

#include "platform/com/com_types.h"

namespace ovd3d9 {

enum ShaderId : DWORD {
  // Quads of a batch: v0 a selector (1, sx, 1, sy), v1 (3i, corner).
  kShaderQuad = 1,
  // The same quads with noise coordinates for the dithering pixel program.
  kShaderQuadDither = 2,
  // Meshes: v0 (x, y, z), v1 (u, v).
  kShaderMesh = 3,
  // Noise sample times the gradient step plus the vertex colour.
  kShaderDitherPixel = 4,
};

// First registers of the quad programs' constants.
constexpr int kViewProjectionRegister = 0;
constexpr int kViewRegister = 4;
constexpr int kProjectionRegister = 8;
constexpr int kVertexColorRegister = 12;
constexpr int kScaleRatioRegister = 16;
constexpr int kQuadDataRegister = 17;
constexpr int kVertexConstantCount = 256;
constexpr int kPixelConstantCount = 32;

constexpr DWORD kVertexShader11 = 0xFFFE0101;
constexpr DWORD kPixelShader20 = 0xFFFF0200;
constexpr DWORD kBuiltinMarker = 0x4F565348;  // "OVSH"
constexpr DWORD kEndToken = 0x0000FFFF;

// The token stream of program |id| for a batch of |capacity| quads (0 for
// programs without quads); five tokens.
struct ShaderCode {
  DWORD tokens[5];
};
ShaderCode MakeShaderCode(ShaderId id, DWORD capacity);

struct VertexOutput {
  float position[4];
  float color[4];
  float uv[2][2];
};
using VertexProgram = void (*)(const float (*inputs)[4], const float (*constants)[4], VertexOutput* out);
// The vertex program of |id|, or null when |id| is not one.
VertexProgram FindVertexProgram(DWORD id);

}  // namespace ovd3d9
