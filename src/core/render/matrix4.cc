/*
 * Builds, combines and inverts 4x4 transforms, and carries points through them. Multiply and the
 * scaling methods work on whole rows through LoadRow and StoreRow, four floats at a time.
 * ScaleAxes and MakeRotation put their step in front of what the matrix already does, so the call
 * made last acts first on a point. MapPointToPlane expects a matrix that is already inverted; the
 * zeros Invert leaves on failure make its w 0, so such a matrix sends each point to nowhere.
 */
#include "src/core/render/matrix4.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace lumetra {

const Matrix4 kIdentityMatrix{};

namespace {

typedef float Vec4 __attribute__((vector_size(16)));

Vec4 LoadRow(const Matrix4& m, int row) {
  Vec4 v;
  std::memcpy(&v, &m.m[row * 4], sizeof(v));
  return v;
}

void StoreRow(Matrix4& m, int row, Vec4 v) {
  std::memcpy(&m.m[row * 4], &v, sizeof(v));
}

void ScaleRow(Matrix4& m, int row, float s) {
  StoreRow(m, row, LoadRow(m, row) * s);
}

}  // namespace

// Compares as floats, not bytes: 0 equals -0, and a matrix holding a NaN is unequal even to
// itself.
bool Matrix4::operator==(const Matrix4& o) const {
  for (int i = 0; i < 16; ++i) {
    if (m[i] != o.m[i])
      return false;
  }
  return true;
}

bool Matrix4::IsIdentity() const {
  return *this == kIdentityMatrix;
}

void Matrix4::SetScaleTranslate(Matrix4& m, float s, float x, float y) {
  m = kIdentityMatrix;
  m.at(3, 0) = x;
  m.at(3, 1) = y;
  m.at(3, 2) = -1;
  m.at(3, 3) = 1;
  float inv = 1 / s;
  // An infinite s has the finite inverse 0, which would flatten the rows, and a tiny s can
  // overflow to an infinite inverse, so both values are tested.
  if (s == 0 || !std::isfinite(s) || !std::isfinite(inv) || inv == 1)
    return;
  // Row 3 is left out so the translation stays unscaled: with s = 2 and x = 10, a point at x = 4
  // goes to 4 * 0.5 + 10 = 12.
  for (int r = 0; r < 3; ++r)
    ScaleRow(m, r, inv);
}

void Matrix4::ScaleAxes(Matrix4& m, float sx, float sy, float sz) {
  if (sx != 1)
    ScaleRow(m, 0, sx);
  if (sy != 1)
    ScaleRow(m, 1, sy);
  if (sz != 1)
    ScaleRow(m, 2, sz);
}

void Matrix4::MakeRotation(Matrix4& m, float angle, float ax, float ay, float az) {
  float len = std::sqrt(ax * ax + ay * ay + az * az);
  if (len != 1 && len != 0) {
    ax /= len;
    ay /= len;
    az /= len;
  }
  float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  Matrix4 r;
  r.at(0, 0) = ax * ax + c * (1 - ax * ax);
  r.at(0, 1) = t * ax * ay + s * az;
  r.at(0, 2) = t * ax * az - s * ay;
  r.at(1, 0) = t * ax * ay - s * az;
  r.at(1, 1) = ay * ay + c * (1 - ay * ay);
  r.at(1, 2) = t * ay * az + s * ax;
  r.at(2, 0) = t * ax * az + s * ay;
  r.at(2, 1) = t * ay * az - s * ax;
  r.at(2, 2) = az * az + c * (1 - az * az);
  // A quarter turn about z makes row 0 of r about (0, 1, 0), so (1, 0, 0) turns to (0, 1, 0)
  // before |m| acts.
  m = Multiply(r, m);
}

Matrix4 Matrix4::Multiply(const Matrix4& a, const Matrix4& b) {
  Vec4 b0 = LoadRow(b, 0), b1 = LoadRow(b, 1), b2 = LoadRow(b, 2), b3 = LoadRow(b, 3);
  Matrix4 r;
  for (int i = 0; i < 4; ++i) {
    // Row i of the product is the sum of b's rows weighted by row i of a. It is built in a local,
    // so a caller may assign the result to an operand.
    Vec4 v = a.m[i * 4] * b0 + a.m[i * 4 + 1] * b1 + a.m[i * 4 + 2] * b2 + a.m[i * 4 + 3] * b3;
    StoreRow(r, i, v);
  }
  return r;
}

Matrix4 Matrix4::Transpose(const Matrix4& src) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      r.at(i, j) = src.at(j, i);
  }
  return r;
}

bool Matrix4::Invert(Matrix4& dst, const Matrix4& src) {
  const float* a = src.m;
  float inv[16];
  // These 16 values are the transposed cofactors, collected in a local array so that dst may be
  // the same matrix as src.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
           a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
           a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
           a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
           a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
            a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
           a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
           a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
            a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
            a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
           a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
           a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
            a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
            a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Row 0 of src times column 0 of inv gives the determinant. For diag(2, 4, 1, 1), inv[0] is 4
  // and det is 8, so dst.m[0] becomes 4 / 8 = 0.5.
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  if (det == 0 || !std::isfinite(det)) {
    std::memset(dst.m, 0, sizeof(dst.m));
    return false;
  }
  float f = 1 / det;
  for (int i = 0; i < 16; ++i)
    dst.m[i] = inv[i] * f;
  return true;
}

PlanePoint Matrix4::MapPointToPlane(const Matrix4& inv, float px, float py) {
  constexpr PlanePoint kNowhere{-FLT_MAX, -FLT_MAX};
  float z = 0;
  // Solves for the depth whose mapped z is 0: px = py = 0 with inv(2, 2) = 1 and inv(3, 2) = -0.5
  // gives z = 0.5. With inv(2, 2) = 0 depth cannot change the mapped z, so it stays 0.
  if (inv.at(2, 2) != 0)
    z = -(px * inv.at(0, 2) + py * inv.at(1, 2) + inv.at(3, 2)) / inv.at(2, 2);
  // Written as a negated test so that a NaN depth also becomes 0.
  if (!(z > 0))
    z = 0;
  else if (!(z < 1))
    z = 1;
  float w = px * inv.at(0, 3) + py * inv.at(1, 3) + z * inv.at(2, 3) + inv.at(3, 3);
  float x = px * inv.at(0, 0) + py * inv.at(1, 0) + z * inv.at(2, 0) + inv.at(3, 0);
  float y = px * inv.at(0, 1) + py * inv.at(1, 1) + z * inv.at(2, 1) + inv.at(3, 1);
  if (w != 1) {
    if (w == 0)
      return kNowhere;
    x /= w;
    y /= w;
  }
  if (!std::isfinite(x) || !std::isfinite(y))
    return kNowhere;
  return {x, y};
}

void Matrix4::TransformQuad(const float (&p)[12], float (&out)[12], const Matrix4& m) {
  for (int i = 0; i < 4; ++i) {
    float x = p[i * 3], y = p[i * 3 + 1], z = p[i * 3 + 2];
    float X = x * m.at(0, 0) + y * m.at(1, 0) + z * m.at(2, 0) + m.at(3, 0);
    float Y = x * m.at(0, 1) + y * m.at(1, 1) + z * m.at(2, 1) + m.at(3, 1);
    float Z = x * m.at(0, 2) + y * m.at(1, 2) + z * m.at(2, 2) + m.at(3, 2);
    // The divisor is the transformed z, and column 3 of |m| is not read: X = 6 with Z = 2 gives 3.
    if (Z != 0) {
      X /= Z;
      Y /= Z;
    }
    out[i * 3] = X;
    out[i * 3 + 1] = Y;
    out[i * 3 + 2] = 0;
  }
}

}  // namespace lumetra
