#pragma once

namespace lumetra {

struct PlanePoint {
  float x = 0;
  float y = 0;
};

// A 4x4 float matrix stored row by row, 16-byte aligned so every row is one
// 4-wide vector. Points are row vectors multiplied on the left, (x, y, z, 1) ·
// M: the translation sits in the last row and A · B applies A first.
struct alignas(16) Matrix4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& at(int row, int col) { return m[row * 4 + col]; }
  float at(int row, int col) const { return m[row * 4 + col]; }
  bool operator==(const Matrix4& o) const;
  bool IsIdentity() const;

  // Identity, then (p / s) + (x, y, -1). A scale that is zero or not finite is
  // left out, so an empty page never gives an infinite matrix.
  static void SetScaleTranslate(Matrix4& m, float s, float x, float y);
  // Scales rows 0 to 2 in place: the scale applies before |m|.
  static void ScaleAxes(Matrix4& m, float sx, float sy, float sz);
  // m := R · m, R rotating by |angle| radians about the axis.
  static void MakeRotation(Matrix4& m, float angle, float ax, float ay, float az);
  static Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
  static Matrix4 Transpose(const Matrix4& src);
  // General inverse by cofactors. A singular (or non-finite) matrix gives all
  // zeros and false, never infinities.
  static bool Invert(Matrix4& dst, const Matrix4& src);
  // The local (x, y) where the plane point (px, py), carried back through
  // |inv|, meets the layer's z = 0 plane; depth clamped to [0, 1]. A point
  // that cannot be mapped comes back far outside any layer.
  static PlanePoint MapPointToPlane(const Matrix4& inv, float px, float py);
  // Four (x, y, z) points through |m|, divided by the transformed z. A point
  // whose transformed z is 0 keeps its undivided x and y.
  static void TransformQuad(const float (&points)[12], float (&out)[12], const Matrix4& m);
};

extern const Matrix4 kIdentityMatrix;

}  // namespace lumetra
