/*
 * Checks the 4 x 4 matrix operations used to place layers and to map points back onto them. Points
 * are row vectors: Transform multiplies them from the left, the translation is in row 3, and in a
 * product the left matrix acts first. A new Matrix4 is the identity, which the tests build on,
 * since rotation and axis scaling change a matrix in place and act before what it already holds.
 * Several tests feed singular or zero input and require finite results.
 */
#include "src/core/render/matrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "src/core/render/aligned.h"

namespace lumetra {
namespace {

// The reference multiplication, with an input w of 1. It leaves the result undivided, so out[3] is
// the resulting w.
void Transform(const Matrix4& m, float x, float y, float z, float out[4]) {
  for (int j = 0; j < 4; ++j)
    out[j] = x * m.at(0, j) + y * m.at(1, j) + z * m.at(2, j) + m.at(3, j);
}

// The tolerance is absolute for each element, which suits matrices with values near one, such as
// the identity.
void ExpectNearMatrix(const Matrix4& a, const Matrix4& b, float tol = 1e-5f) {
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

Matrix4 Translation(float x, float y, float z) {
  Matrix4 m;
  m.at(3, 0) = x;
  m.at(3, 1) = y;
  m.at(3, 2) = z;
  return m;
}

TEST(Matrix4, StorageIsSixteenByteAligned) {
  // The single char ahead of the matrix would put it at an odd offset if its type did not ask for
  // alignment; the heap block itself must be aligned too.
  struct Holder : Aligned<16> {
    char pad;
    Matrix4 m;
  };
  EXPECT_EQ(alignof(Matrix4), 16u);
  for (int i = 0; i < 8; ++i) {
    std::unique_ptr<Holder> h(new Holder);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&h->m) % 16, 0u);
  }
}

TEST(Matrix4, MultiplyAppliesTheLeftMatrixFirst) {
  Matrix4 scale;
  Matrix4::ScaleAxes(scale, 2, 3, 1);
  Matrix4 move = Translation(10, 20, 0);
  // Scaling first gives 1 * 2 + 10 = 12 and 1 * 3 + 20 = 23. Moving first gives (1 + 10) * 2 = 22
  // and (1 + 20) * 3 = 63.
  float p[4];
  Transform(Matrix4::Multiply(scale, move), 1, 1, 0, p);
  EXPECT_FLOAT_EQ(p[0], 12);
  EXPECT_FLOAT_EQ(p[1], 23);
  Transform(Matrix4::Multiply(move, scale), 1, 1, 0, p);
  EXPECT_FLOAT_EQ(p[0], 22);
  EXPECT_FLOAT_EQ(p[1], 63);
}

TEST(Matrix4, InvertAndTranspose) {
  Matrix4 m = Translation(3, -2, 5);
  // Rotation about a slanted axis, unequal scales and a translation leave no symmetry that could
  // hide exchanged rows and columns.
  Matrix4::MakeRotation(m, 0.7f, 1, 2, 3);
  Matrix4::ScaleAxes(m, 2, 0.5f, 4);
  Matrix4 inv;
  ASSERT_TRUE(Matrix4::Invert(inv, m));
  ExpectNearMatrix(Matrix4::Multiply(m, inv), kIdentityMatrix);
  Matrix4 t = Matrix4::Transpose(m);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(t.at(i, j), m.at(j, i));
  }
}

TEST(Matrix4, InvertOfSingularMatrixGivesZerosNotInfinities) {
  Matrix4 m;
  Matrix4::ScaleAxes(m, 0, 1, 1);
  Matrix4 inv;
  EXPECT_FALSE(Matrix4::Invert(inv, m));
  for (float v : inv.m)
    EXPECT_EQ(v, 0);
  // Even the zero matrix left by a failed inversion must map to a finite point, although the depth
  // step divides by an element that is now zero.
  PlanePoint p = Matrix4::MapPointToPlane(inv, 0.5f, 0.5f);
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(Matrix4, MakeRotationNormalisesTheAxis) {
  Matrix4 m;
  // The axis has length 2. Used without normalising, it would not carry (1, 0, 0) onto (0, 1, 0)
  // at unit length.
  Matrix4::MakeRotation(m, std::numbers::pi_v<float> / 2, 0, 0, 2);
  float p[4];
  Transform(m, 1, 0, 0, p);
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_NEAR(p[1], 1, 1e-6);
  EXPECT_NEAR(p[2], 0, 1e-6);
}

TEST(Matrix4, MakeRotationAppliesBeforeTheMatrix) {
  Matrix4 m = Translation(5, 0, 0);
  Matrix4::MakeRotation(m, std::numbers::pi_v<float> / 2, 0, 0, 1);
  float p[4];
  Transform(m, 1, 0, 0, p);  // rotated to (0, 1), then moved
  EXPECT_NEAR(p[0], 5, 1e-6);
  EXPECT_NEAR(p[1], 1, 1e-6);
}

TEST(Matrix4, ScaleAxesScalesRowsInPlace) {
  Matrix4 m = Translation(1, 2, 3);
  Matrix4::ScaleAxes(m, 2, 3, 4);
  EXPECT_EQ(m.at(0, 0), 2);
  EXPECT_EQ(m.at(1, 1), 3);
  EXPECT_EQ(m.at(2, 2), 4);
  EXPECT_EQ(m.at(3, 0), 1);  // translation row untouched
}

TEST(Matrix4, SetScaleTranslate) {
  Matrix4 m;
  Matrix4::SetScaleTranslate(m, 4, 10, 20);
  float p[4];
  // x and y are divided by the scale and then moved: 8 / 4 + 10 = 12 and 4 / 4 + 20 = 21. The
  // depth is divided too and moved by -1: 2 / 4 - 1 = -0.5.
  Transform(m, 8, 4, 2, p);
  EXPECT_FLOAT_EQ(p[0], 12);
  EXPECT_FLOAT_EQ(p[1], 21);
  EXPECT_FLOAT_EQ(p[2], -0.5f);
  EXPECT_FLOAT_EQ(p[3], 1);
  Matrix4::SetScaleTranslate(m, 1, 0, 0);
  EXPECT_EQ(m.at(0, 0), 1);
  EXPECT_EQ(m.at(3, 2), -1);
}

TEST(Matrix4, SetScaleTranslateWithZeroScaleStaysFinite) {
  // The reciprocal of either zero is infinite, and NaN would spread through the matrix, so each
  // needs its own case.
  for (float s : {0.0f, -0.0f, INFINITY, NAN}) {
    SCOPED_TRACE(s);
    Matrix4 m;
    Matrix4::SetScaleTranslate(m, s, 1, 2);
    for (float v : m.m)
      EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(Matrix4, MapPointToPlane) {
  PlanePoint p = Matrix4::MapPointToPlane(kIdentityMatrix, 0.25f, -0.5f);
  EXPECT_FLOAT_EQ(p.x, 0.25f);
  EXPECT_FLOAT_EQ(p.y, -0.5f);

  // A layer translated to (2, 3): the inverse brings the point back.
  Matrix4 inv;
  ASSERT_TRUE(Matrix4::Invert(inv, Translation(2, 3, 0)));
  p = Matrix4::MapPointToPlane(inv, 2.5f, 3.5f);
  EXPECT_FLOAT_EQ(p.x, 0.5f);
  EXPECT_FLOAT_EQ(p.y, 0.5f);
}

TEST(Matrix4, MapPointToPlaneClampsTheDepth) {
  // z = -(inv[3][2]) / inv[2][2] = 5 is clamped to 1; inv[2][0] then shifts
  // x by the clamped depth only.
  Matrix4 inv;
  inv.at(3, 2) = -5;
  inv.at(2, 0) = 2;
  PlanePoint p = Matrix4::MapPointToPlane(inv, 0, 0);
  EXPECT_FLOAT_EQ(p.x, 2);
  inv.at(3, 2) = 5;  // depth -5 clamps to 0
  p = Matrix4::MapPointToPlane(inv, 0, 0);
  EXPECT_FLOAT_EQ(p.x, 0);
}

TEST(Matrix4, TransformQuadDividesByTheTransformedZ) {
  Matrix4 m = Translation(0, 0, -2);
  // Four points of three floats. The matrix moves their z from 0 to -2, so the first point becomes
  // 1 / -2 = -0.5 and 2 / -2 = -1, and its output z is 0.
  const float pts[12] = {1, 2, 0, 3, 4, 0, 0, 0, 0, -2, 2, 0};
  float out[12];
  Matrix4::TransformQuad(pts, out, m);
  EXPECT_FLOAT_EQ(out[0], -0.5f);
  EXPECT_FLOAT_EQ(out[1], -1);
  EXPECT_EQ(out[2], 0);
  EXPECT_FLOAT_EQ(out[3], -1.5f);

  float flat[12];
  Matrix4::TransformQuad(pts, flat, kIdentityMatrix);  // Z = 0 everywhere
  for (float v : flat)
    EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace lumetra
