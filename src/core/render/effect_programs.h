#pragma once

// The program texts of the built-in shader effects, as ARB vertex and
// fragment program assembly. The NVIDIA forms are the same programs with the
// NV_vertex_program3 / NV_fragment_program2 options and their own register
// numbers. Every form computes the same picture.

#include <string>

namespace lumetra {

// |nvidia| picks the "vp40"/"fp40" form; |reg| is the register the effect's
// parameter table gives the named parameter.
std::string VerticalGradientVertexProgram();
std::string VerticalGradientFragmentProgram(int alpha_reg);
std::string WallBgVertexProgram(int view_inverse_reg, int world_view_projection_reg,
                                int rotate_angle_reg);
std::string WallBgFragmentProgram(int alpha_reg);
std::string MotionBlurVertexProgram(bool nvidia, int viewport_size_reg);
std::string MotionBlurFragmentProgram(bool nvidia, int wall_speed_reg);
std::string SelectionVertexProgram(bool nvidia, int center_reg);
std::string SelectionFragmentProgram(bool nvidia, int center_reg, int alpha_reg);

// The glow's sample spacing: 1 - i/140 rounded to the nearest half-precision
// value, for i in [0, 64).
float SelectionSampleFactor(int i);
constexpr int kSelectionSamples = 64;

}  // namespace lumetra
