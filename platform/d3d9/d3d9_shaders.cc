/*
 * Runs the built-in vertex programs, which turn a vertex's inputs and the shader constants into a
 * position, colour and texture coordinates. MakeShaderCode packs a program's id into a token
 * array, and FindVertexProgram maps such an id to its function. The two quad programs share
 * PlaceQuadCorner, while the mesh program transforms its vertex directly. No state is kept between
 * calls.
 */
#include "platform/d3d9/d3d9_shaders.h"

namespace ovd3d9 {

namespace {

float Dot4(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// The quad corner of the template vertex, placed by its quad's constants,
// turned by the view rotation, moved by the quad's translation and
// projected.
void PlaceQuadCorner(const float (*in)[4], const float (*c)[4], VertexOutput* out, float* eye_out) {
  const int base = static_cast<int>(in[1][0]);
  const int corner = static_cast<int>(in[1][1]) & 3;
  const int q = kQuadDataRegister + base;
  // A quad reads three registers in a row, so the last one, q + 2, must also lie inside the
  // constant array. Otherwise the vertex gets a default output and eye_out stays unwritten.
  if (base < 0 || q + 2 >= kVertexConstantCount) {
    *out = VertexOutput{};
    return;
  }
  const float* rect = c[q];
  const float* tex = c[q + 1];
  const float* move = c[q + 2];
  const float* s = in[0];
  // The template values act as weights: s[0] = 1 and s[1] = 0 pick rect[0] and, below, u = tex[0];
  // swapped, they pick rect[1] and u = tex[0] + tex[1].
  const float px = s[0] * rect[0] + s[1] * rect[1];
  const float py = s[2] * rect[2] + s[3] * rect[3];
  float eye[4];
  for (int j = 0; j < 3; ++j) {
    const float* row = c[kViewRegister + j];
    // row[2] is not used because the quad is flat, with z = 0 before the view is applied.
    eye[j] = row[0] * px + row[1] * py + row[3] + move[j];
  }
  eye[3] = 1;
  for (int k = 0; k < 4; ++k)
    out->position[k] = Dot4(c[kProjectionRegister + k], eye);
  const float u = tex[0] + s[1] * tex[1];
  const float v = tex[2] + s[3] * tex[3];
  out->uv[0][0] = out->uv[1][0] = u;
  out->uv[0][1] = out->uv[1][1] = v;
  for (int k = 0; k < 4; ++k)
    out->color[k] = c[kVertexColorRegister + corner][k];
  if (eye_out) {
    for (int k = 0; k < 4; ++k)
      eye_out[k] = eye[k];
  }
}

void QuadProgram(const float (*in)[4], const float (*c)[4], VertexOutput* out) {
  PlaceQuadCorner(in, c, out, nullptr);
}

void QuadDitherProgram(const float (*in)[4], const float (*c)[4], VertexOutput* out) {
  PlaceQuadCorner(in, c, out, nullptr);
  // One noise texel per back-buffer pixel.
  const float* scale = c[kScaleRatioRegister];
  // A zero w is replaced by 1 to avoid dividing by zero.
  const float w = out->position[3] != 0 ? out->position[3] : 1;
  // Only the first coordinate set is replaced; the second keeps the quad's own. With scale[0] and
  // scale[2] both 4, x / w from -1 to 1 maps to 0 to 8.
  out->uv[0][0] = out->position[0] / w * scale[0] + scale[2];
  out->uv[0][1] = out->position[1] / w * scale[1] + scale[3];
}

void MeshProgram(const float (*in)[4], const float (*c)[4], VertexOutput* out) {
  const float p[4] = {in[0][0], in[0][1], in[0][2], 1};
  for (int k = 0; k < 4; ++k)
    out->position[k] = Dot4(c[kViewProjectionRegister + k], p);
  out->uv[0][0] = out->uv[1][0] = in[1][0];
  out->uv[0][1] = out->uv[1][1] = in[1][1];
  // One colour register serves the whole mesh, where a quad has one per corner.
  for (int k = 0; k < 4; ++k)
    out->color[k] = c[kVertexColorRegister][k];
}

}  // namespace

ShaderCode MakeShaderCode(ShaderId id, DWORD capacity) {
  const DWORD version = id == kShaderDitherPixel ? kPixelShader20 : kVertexShader11;
  return ShaderCode{{version, kBuiltinMarker, id, capacity, kEndToken}};
}

VertexProgram FindVertexProgram(DWORD id) {
  switch (id) {
    case kShaderQuad:
      return QuadProgram;
    case kShaderQuadDither:
      return QuadDitherProgram;
    case kShaderMesh:
      return MeshProgram;
  }
  // An id without a vertex program gives null, so the caller must check before calling.
  return nullptr;
}

}  // namespace ovd3d9
