#pragma once

#include <cstdint>

#include "src/core/app/lm_rect.h"

namespace lumetra {

// Four vertices (x, y, z) in the order lower-left, lower-right, upper-right,
// upper-left. Texture corners and per-vertex colours follow the same order.
struct Quad {
  float v[12] = {};

  // The quad of the rectangle (x, y, w, h) at depth 0.
  static Quad FromRect(float x, float y, float w, float h) {
    return Quad{{x, y + h, 0, x + w, y + h, 0, x + w, y, 0, x, y, 0}};
  }
  static Quad FromRect(const LmRect& r) { return FromRect(r.x, r.y, r.width, r.height); }
  bool operator==(const Quad&) const = default;
};

// Texture corners (u, v) in quad order, in pixels of the image's level 0,
// v downward.
struct TextureQuad {
  float uv[8] = {};
  bool operator==(const TextureQuad&) const = default;
};

// A native window message as hosted controls see it.
struct NativeEvent {
  uint16_t message = 0;
  uint32_t wparam = 0;
  uint32_t lparam = 0;
  bool operator==(const NativeEvent&) const = default;
};

// Source and destination factors as in OpenGL's blend function.
enum BlendMode : int {
  kBlendCopy = 0,               // one, zero
  kBlendPremultiplied = 1,      // one, one minus source alpha
  kBlendAlpha = 2,              // source alpha, one minus source alpha
  kBlendAdd = 3,                // one, one
  kBlendInverseDestAlpha = 4,   // one minus destination alpha, zero
  kBlendMultiply = 5,           // zero, source colour
};

// The numbers of the service schema's renderer enumeration. A window is
// always one of 1 to 4; 0 and 5 are the preference's automatic choices.
enum RendererKind : int {
  kRendererUnknown = 0,
  kRendererOpenGl = 1,
  kRendererDirect3d = 2,
  kRendererPixoDx = 3,
  kRendererPixomatic = 4,
  kRendererUnknownSwOnly = 5,
};

// Pointer shapes of Window::SetCursor; the native window loads them.
enum CursorKind : int {
  kCursorArrow = 0,
  kCursorIBeam = 1,
  kCursorHand = 2,
  kCursorOpenHand = 3,
  kCursorClosedHand = 4,
};

}  // namespace lumetra
