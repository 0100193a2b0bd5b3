#pragma once

// The registry of named shader effects: "VerticalGradient", "WallBg",
// "WallMotionBlur" and "WallSelection", each with one variant per family of
// GPU programs ("Direct3D", "OpenGL_Nvidia", "OpenGL") in the order a
// renderer should prefer them. Start-up fills it once; afterwards it is only
// read. ShaderEffect compiles the first variant the window's renderer can
// run.
//
// Threading: filled on the application thread at start-up, read there.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/render/gpu_program.h"

namespace lumetra {

// One pass: a vertex and a fragment program, either of which may be absent.
struct EffectPass {
  std::optional<GpuProgramDescription> vertex;
  std::optional<GpuProgramDescription> fragment;
};

struct EffectVariant {
  std::string family;
  std::vector<EffectPass> passes;
};

class EffectDefinition {
 public:
  // Fills the registry once; later calls change nothing.
  static void RegisterBuiltins();
  // The registered effect, or null.
  static const EffectDefinition* Find(std::string_view name);
  // The first variant, in registration order, whose every pass has its
  // vertex profile among the renderer's vertex profiles and its fragment
  // profile among its fragment profiles (an absent program is not tested);
  // null for an unknown name or when no variant qualifies. The profile sets
  // are those of the system information, which the renderer fills.
  static const EffectVariant* FindSupportedVariant(std::string_view name);
  static const EffectVariant* FindSupportedVariant(std::string_view name,
                                                   const std::set<std::string>& vertex_profiles,
                                                   const std::set<std::string>& fragment_profiles);
  static const std::vector<std::string>& RegisteredNames();

  std::string name;
  std::vector<EffectVariant> variants;
};

}  // namespace lumetra
