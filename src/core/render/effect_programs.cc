/*
 * Writes the source text of the ARB assembly programs behind the shader effects, one function per
 * program. Callers pass the numbers of the local registers that hold the parameters; these go into
 * the text, so they must match the registers set when the program runs. Constants are printed as
 * the text is made, and blur taps and selection samples are unrolled by C++ loops. The two
 * programs of an effect meet in the texture coordinates: what the vertex program writes to
 * result.texcoord[n] the fragment program reads as fragment.texcoord[n], so they must change
 * together.
 */
#include "src/core/render/effect_programs.h"

#include <cmath>
#include <cstdio>

namespace lumetra {

namespace {

// Nine taps of the motion blur, centre first, then the pairs at 1 to 4
// steps: (50, 45, 27.5, 9, 5) / 223.
constexpr float kBlurWeights[5] = {0.22421524f, 0.20179372f, 0.12331839f, 0.040358745f,
                                   0.022421524f};
// Half-precision keeps 11 significant bits.
constexpr int kHalfSignificantBits = 11;
constexpr float kSelectionSpacing = 140;

// The edges of the lit floor's smoothsteps, with their reciprocal widths in
// the forms the original programs carry.
struct Step {
  float edge0;
  float scale;
};
constexpr Step kBandRise{0.379f, 6.249999f};     // 1 / 0.16
constexpr Step kBandFall{0.8f, 5.0000005f};      // 1 / 0.2
constexpr Step kMaskRise{0.44f, 6.249999f};      // 1 / 0.16
constexpr Step kMaskFall{0.5879f, 2.4265957f};   // 1 / 0.4121
constexpr Step kMaskLeft{0.0f, 3.030303f};       // 1 / 0.33
constexpr Step kMaskRight{0.67f, 3.0303025f};    // 1 / 0.33
constexpr float kMaskExponent = 0.89999998f;
constexpr float kSpecularExponent = 20;

// Nine significant digits identify a float uniquely, and even a text such as -1.17549435e-38 fits
// the buffer with room to spare.
std::string Num(float v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(v));
  return text;
}

std::string Local(int reg) {
  return "program.local[" + std::to_string(reg) + "]";
}

// The option line must come before the program's other statements, so callers put this header
// first in the text.
std::string VertexHeader(bool nvidia) {
  return nvidia ? "!!ARBvp1.0\nOPTION NV_vertex_program3;\n" : "!!ARBvp1.0\n";
}

std::string FragmentHeader(bool nvidia) {
  return nvidia ? "!!ARBfp1.0\nOPTION NV_fragment_program2;\n" : "!!ARBfp1.0\n";
}

// The vertex position as clip coordinates with w = 1.
constexpr char kPassThroughPosition[] =
    "PARAM one = {0, 0, 0, 1};\n"
    "TEMP p;\n"
    "MOV p, vertex.position;\n"
    "MOV p.w, one.w;\n"
    "MOV result.position, p;\n";

}  // namespace

float SelectionSampleFactor(int i) {
  const double f = 1.0 - static_cast<double>(i) / kSelectionSpacing;
  int exponent = 0;
  const double mantissa = std::frexp(f, &exponent);
  const double unit = std::ldexp(1.0, kHalfSignificantBits);
  return static_cast<float>(std::ldexp(std::nearbyint(mantissa * unit) / unit, exponent));
}

std::string VerticalGradientVertexProgram() {
  return VertexHeader(false) + kPassThroughPosition +
         "MOV result.texcoord[0], vertex.texcoord[0];\n"
         "END\n";
}

// The last MUL scales colour and opacity together, so the output is premultiplied: at v = 0.5 and
// a layer alpha of 0.5 the grey 0.11 leaves as 0.055 with alpha 0.5.
std::string VerticalGradientFragmentProgram(int alpha_reg) {
  // (0.06 + 0.1 v) grey, opaque, times the layer's alpha.
  return FragmentHeader(false) + "PARAM alpha = " + Local(alpha_reg) +
         ";\n"
         "PARAM k = {0.1, 0.06, 1, 0};\n"
         "TEMP c;\n"
         "MAD c, fragment.texcoord[0].y, k.x, k.y;\n"
         "MOV c.w, k.z;\n"
         "MUL result.color, c, alpha.x;\n"
         "END\n";
}

std::string WallBgVertexProgram(int view_inverse_reg, int world_view_projection_reg,
                                int rotate_angle_reg) {
  // A matrix lies in four consecutive registers, one row in each, so 5 gives program.local[5..8].
  // That is why the translation column is read from the w parts of the first three rows.
  auto range = [](int first) {
    return "{ program.local[" + std::to_string(first) + ".." + std::to_string(first + 3) + "] }";
  };
  // The camera position is the translation column of the inverse view; the
  // rotation angle goes on to the fragment program, which turns it into the
  // wall's normal.
  return VertexHeader(false) + "PARAM vi[4] = " + range(view_inverse_reg) +
         ";\n"
         "PARAM mvp[4] = " +
         range(world_view_projection_reg) +
         ";\n"
         "PARAM angle = " +
         Local(rotate_angle_reg) +
         ";\n"
         "PARAM zero = {0, 0, 0, 0};\n"
         "TEMP e, v;\n"
         "DP4 result.position.x, mvp[0], vertex.position;\n"
         "DP4 result.position.y, mvp[1], vertex.position;\n"
         "DP4 result.position.z, mvp[2], vertex.position;\n"
         "DP4 result.position.w, mvp[3], vertex.position;\n"
         "MOV result.texcoord[0], vertex.texcoord[0];\n"
         "MOV result.texcoord[1], angle.x;\n"
         "MOV e, zero;\n"
         "MOV e.x, vi[0].w;\n"
         "MOV e.y, vi[1].w;\n"
         "MOV e.z, vi[2].w;\n"
         "SUB v, e, vertex.position;\n"
         "DP3 v.w, v, v;\n"
         "RSQ v.w, v.w;\n"
         "MUL v.xyz, v, v.w;\n"
         "MOV result.texcoord[2], v;\n"
         "END\n";
}

// Smoothsteps of the texture coordinates give a band and a mask; the band bends the normal between
// straight up and the wall's own direction, and that normal is lit. The mask then blends from a
// flat 0.07 to the lit colour and also becomes the alpha, before the layer's alpha scales
// everything.
std::string WallBgFragmentProgram(int alpha_reg) {
  // Lets (x - edge0) * scale run as one MAD with the bias -edge0 * scale. For kBandFall that is
  // -0.8 * 5 = -4, so y = 0.9 gives 4.5 - 4 = 0.5.
  auto bias = [](const Step& s) { return Num(-s.edge0 * s.scale); };
  std::string t = FragmentHeader(false);
  t += "PARAM alpha = " + Local(alpha_reg) + ";\n";
  // The unit vector (0, 1, -5) / sqrt(26), pointing the way the light travels: the diffuse term
  // therefore uses -L, and the half vector is V - L.
  t += "PARAM L = {0, 0.19611613, -0.98058069, 0};\n";
  t += "PARAM up = {0, 1, 0, 0};\n";
  // Four smoothsteps of y = 1 - v and two of u, as (x - e0) / (e1 - e0).
  t += "PARAM ys = {" + Num(kBandRise.scale) + ", " + Num(kBandFall.scale) + ", " +
       Num(kMaskRise.scale) + ", " + Num(kMaskFall.scale) + "};\n";
  t += "PARAM yb = {" + bias(kBandRise) + ", " + bias(kBandFall) + ", " + bias(kMaskRise) + ", " +
       bias(kMaskFall) + "};\n";
  t += "PARAM us = {" + Num(kMaskLeft.scale) + ", " + Num(kMaskRight.scale) + ", 0, 0};\n";
  t += "PARAM ub = {" + bias(kMaskLeft) + ", " + bias(kMaskRight) + ", 0, 0};\n";
  t += "PARAM k = {3, 2, 1, 0};\n";
  t += "PARAM c1 = {0.2, 0.8, " + Num(kSpecularExponent) + ", " + Num(kMaskExponent) + "};\n";
  // Without a highlight, full diffuse light gives 0.24 in all three colours. With no diffuse light
  // red and green fall to 0.2 * 0.24 = 0.048 but blue only to 0.5 * 0.24 = 0.12, so the dark side
  // is bluish.
  t += "PARAM c2 = {0.24, 0.5, 0.1, 0.09};\n";
  t += "PARAM c3 = {0.07, 0, 0, 0};\n";
  // Below this the mask's power is 0 at eight bits.
  t += "PARAM kill = {1e-30, 0, 0, 0};\n";
  // In ss, x and y are the band's rise and fall, z and w the mask's; su.x and su.y are the mask's
  // left and right edges. Each is t * t * (3 - 2t), so a falling edge enters as 1 minus its step.
  // The view vector is normalised again because interpolation between vertices shortens it. CMP
  // keeps the highlight only where d.x is above 0, that is, where the surface faces the light.
  t +=
      "TEMP t, ss, su, y, n, N, V, H, b, d, s, m, col, tmp;\n"
      "SUB y.x, k.z, fragment.texcoord[0].y;\n"
      "MAD_SAT t, y.x, ys, yb;\n"
      "MAD ss, t, -k.y, k.x;\n"
      "MUL ss, ss, t;\n"
      "MUL ss, ss, t;\n"
      "MAD_SAT t, fragment.texcoord[0].x, us, ub;\n"
      "MAD su, t, -k.y, k.x;\n"
      "MUL su, su, t;\n"
      "MUL su, su, t;\n"
      // The mask of the lit patch, first: outside it the fragment would
      // blend with alpha 0 and leave the target as it was, so it is dropped
      // before the lighting is worked out.
      "SUB m.y, k.z, ss.w;\n"
      "MUL m.y, m.y, ss.z;\n"
      "MUL m.y, m.y, su.x;\n"
      "SUB m.z, k.z, su.y;\n"
      "MUL m.y, m.y, m.z;\n"
      "SUB m.z, m.y, kill.x;\n"
      "KIL m.z;\n"
      // How far the surface turns toward the viewer across the band.
      "SUB tmp.x, k.z, ss.y;\n"
      "MUL tmp.x, ss.x, tmp.x;\n"
      "MAD b.x, tmp.x, c1.y, c1.x;\n"
      "MOV n, k.w;\n"
      "SIN n.x, fragment.texcoord[1].x;\n"
      "COS n.z, fragment.texcoord[1].x;\n"
      "DP3 n.w, n, n;\n"
      "RSQ n.w, n.w;\n"
      "MUL n.xyz, n, n.w;\n"
      "SUB tmp, n, up;\n"
      "MAD N, tmp, b.x, up;\n"
      "DP3 N.w, N, N;\n"
      "RSQ N.w, N.w;\n"
      "MUL N.xyz, N, N.w;\n"
      "MOV V, fragment.texcoord[2];\n"
      "DP3 V.w, V, V;\n"
      "RSQ V.w, V.w;\n"
      "MUL V.xyz, V, V.w;\n"
      "SUB H, V, L;\n"
      "DP3 H.w, H, H;\n"
      "RSQ H.w, H.w;\n"
      "MUL H.xyz, H, H.w;\n"
      // Diffuse and specular light.
      "DP3 d.x, -L, N;\n"
      "MAX d.y, d.x, k.w;\n"
      "DP3 s.x, N, H;\n"
      "MAX s.x, s.x, k.w;\n"
      "POW s.x, s.x, c1.z;\n"
      "CMP s.x, -d.x, s.x, k.w;\n"
      "MAD tmp.x, d.y, c1.y, c1.x;\n"
      "MUL tmp.x, tmp.x, c2.x;\n"
      "MAD col.x, s.x, c2.z, tmp.x;\n"
      "MAD tmp.y, d.y, c2.y, c2.y;\n"
      "MUL tmp.y, tmp.y, c2.x;\n"
      "MAD col.z, s.x, c2.w, tmp.y;\n"
      "MOV col.y, col.x;\n"
      "POW m.x, m.y, c1.w;\n"
      "SUB col.xyz, col, c3.x;\n"
      "MAD col.xyz, col, m.x, c3.x;\n"
      "MOV col.w, m.x;\n"
      "MUL result.color, col, alpha.x;\n"
      "END\n";
  return t;
}

std::string MotionBlurVertexProgram(bool nvidia, int viewport_size_reg) {
  // Texture coordinates 1 to 4 carry (u + k d, v, u - k d, v), d = 2 / width.
  std::string t = VertexHeader(nvidia);
  t += "PARAM size = " + Local(viewport_size_reg) + ";\n";
  t += "PARAM k = {1, 2, 3, 4};\n";
  t += "PARAM two = {2, 0, 0, 1};\n";
  t += "TEMP p, d, c;\n";
  t += "MOV p, vertex.position;\n";
  t += "MOV p.w, two.w;\n";
  t += "MOV result.position, p;\n";
  // Only the width is read, so the blur runs along u alone, and it must not be 0.
  t += "RCP d.x, size.x;\n";
  t += "MUL d.x, d.x, two.x;\n";
  t += "MUL d, k, d.x;\n";
  t += "MOV result.texcoord[0], vertex.texcoord[0];\n";
  const char* lanes[4] = {"x", "y", "z", "w"};
  // Turn i fills texcoord[i + 1] from one lane of d. At a width of 1000 the z lane holds 3 * 2 /
  // 1000 = 0.006, which is added to u in the first pair and taken from it in the second.
  for (int i = 0; i < 4; ++i) {
    const std::string lane = lanes[i];
    t += "MOV c, vertex.texcoord[0].xyxy;\n";
    t += "ADD c.x, c.x, d." + lane + ";\n";
    t += "SUB c.z, c.z, d." + lane + ";\n";
    t += "MOV result.texcoord[" + std::to_string(i + 1) + "], c;\n";
  }
  t += "END\n";
  return t;
}

std::string MotionBlurFragmentProgram(bool nvidia, int wall_speed_reg) {
  std::string t = FragmentHeader(nvidia);
  t += "PARAM speed = " + Local(wall_speed_reg) + ";\n";
  // The centre weight plus twice the other four comes to 1, so an even area keeps its brightness.
  // The fifth weight needs a second vector.
  t += "PARAM w = {" + Num(kBlurWeights[0]) + ", " + Num(kBlurWeights[1]) + ", " +
       Num(kBlurWeights[2]) + ", " + Num(kBlurWeights[3]) + "};\n";
  t += "PARAM w4 = {" + Num(kBlurWeights[4]) + ", 0, 0, 0};\n";
  t += "TEMP base, diff, c, s, acc;\n";
  t += "MOV base, fragment.texcoord[0].xyxy;\n";
  t += "TEX acc, base, texture[0], 2D;\n";
  t += "MUL acc, acc, w.x;\n";
  const char* weights[4] = {"w.y", "w.z", "w.w", "w4.x"};
  // At speed 0 all nine taps fall on the centre and the picture stays sharp.
  for (int k = 1; k <= 4; ++k) {
    // base + speed * (the tap's offset pair): (u + k d s, v, u - k d s, v).
    t += "SUB diff, fragment.texcoord[" + std::to_string(k) + "], base;\n";
    t += "MAD c, diff, speed.x, base;\n";
    t += "TEX s, c, texture[0], 2D;\n";
    t += "MAD acc, s, " + std::string(weights[k - 1]) + ", acc;\n";
    // TEX reads the first two components, so the swizzle brings the mirrored tap forward.
    t += "TEX s, c.zwzw, texture[0], 2D;\n";
    t += "MAD acc, s, " + std::string(weights[k - 1]) + ", acc;\n";
  }
  t += "MOV result.color, acc;\n";
  t += "END\n";
  return t;
}

// Passes on the texture coordinate relative to the centre, so that the fragment program can shrink
// this offset by a factor and add the centre back.
std::string SelectionVertexProgram(bool nvidia, int center_reg) {
  return VertexHeader(nvidia) + "PARAM center = " + Local(center_reg) + ";\n" +
         kPassThroughPosition +
         "SUB result.texcoord[0], vertex.texcoord[0], center;\n"
         "END\n";
}

std::string SelectionFragmentProgram(bool nvidia, int center_reg, int alpha_reg) {
  std::string t = FragmentHeader(nvidia);
  t += "PARAM center = " + Local(center_reg) + ";\n";
  t += "PARAM alpha = " + Local(alpha_reg) + ";\n";
  // The factors are packed four to a vector, so sample 6 reads f1.z. A count that is no multiple
  // of four would only leave spare lanes at the end.
  for (int i = 0; i < kSelectionSamples; i += 4) {
    t += "PARAM f" + std::to_string(i / 4) + " = {" + Num(SelectionSampleFactor(i)) + ", " +
         Num(SelectionSampleFactor(i + 1)) + ", " + Num(SelectionSampleFactor(i + 2)) + ", " +
         Num(SelectionSampleFactor(i + 3)) + "};\n";
  }
  t += "PARAM k = {" + Num(1.0f / kSelectionSamples) + ", 1.5, 2, 0};\n";
  t += "TEMP c, s, acc, r;\n";
  const char* lanes[4] = {"x", "y", "z", "w"};
  for (int i = 0; i < kSelectionSamples; ++i) {
    const std::string factor = "f" + std::to_string(i / 4) + "." + lanes[i % 4];
    // A factor of 1 gives back the fragment's own coordinate; smaller ones move the sample toward
    // the centre.
    t += "MAD c, fragment.texcoord[0], " + factor + ", center;\n";
    // The first sample goes straight into acc, which has no value before it.
    if (i == 0) {
      t += "TEX acc, c, texture[0], 2D;\n";
    } else {
      t += "TEX s, c, texture[0], 2D;\n";
      t += "ADD acc, acc, s;\n";
    }
  }
  t += "MUL acc, acc, k.x;\n";
  // POW works on scalars, so each lane takes its own instruction. An average of 0.25 becomes 0.125
  // and is doubled to 0.25, while colour averages above about 0.63 are clamped to 1. The doubling
  // leaves out alpha, which stays at its plain power.
  for (const char* lane : lanes)
    t += std::string("POW r.") + lane + ", acc." + lane + ", k.y;\n";
  t += "MUL_SAT r.xyz, r, k.z;\n";
  t += "MUL result.color, r, alpha.x;\n";
  t += "END\n";
  return t;
}

}  // namespace lumetra
