/*
 * Builds the table of built-in effects once and answers lookups by name, with or without a test
 * against the GPU profiles a renderer supports. RegisterBuiltins must run first, as Find gives
 * null while the table is empty. It moves the definitions made by Builtins into a registry held in
 * a function-local static. FindSupportedVariant goes through Find, then returns the first of the
 * effect's variants that Supports accepts. The returned pointers lead into the registry's map, and
 * nothing here erases or replaces an entry, so callers may keep them while the registry lives.
 */
#include "src/core/render/effect_definition.h"

#include <map>

#include "src/core/app/startup_trace.h"
#include "src/core/render/effect_programs.h"
#include "src/core/service/system_info.h"

namespace lumetra {

namespace {

// Fills the register slot a parameter does not use; each entry in the tables below sets exactly
// one of its two slots.
constexpr int kNone = -1;

struct Registry {
  // The transparent comparison lets Find search with a string_view without building a string
  // first.
  std::map<std::string, EffectDefinition, std::less<>> effects;
  // Kept beside the map because the map sorts by name, while this list holds the order of
  // registration.
  std::vector<std::string> names;
};

// Made on the first call, so it does not depend on the order in which statics of other files are
// initialised.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// A parameter's two registers, as the effect tables give them.
struct Param {
  const char* name;
  int first;
  int second;
};

GpuProgramDescription Program(const char* profile, std::string text,
                              std::initializer_list<Param> params) {
  GpuProgramDescription d{profile, std::move(text), {}};
  // A name given twice would keep the registers of its last entry.
  for (const Param& p : params)
    d.parameters[p.name] = GpuParameterRegisters{p.first, p.second};
  return d;
}

// Makes a variant of a single pass with both programs present, so both profiles must be supported
// before it can be chosen.
EffectVariant Variant(const char* family, GpuProgramDescription vertex,
                      GpuProgramDescription fragment) {
  EffectVariant v{family, {}};
  v.passes.push_back(EffectPass{std::move(vertex), std::move(fragment)});
  return v;
}

// The Direct3D variants carry their profiles and parameter tables only: no
// back end here compiles Direct3D programs, so their texts stay empty.
std::vector<EffectDefinition> Builtins() {
  std::vector<EffectDefinition> all;
  all.push_back({"VerticalGradient",
                 {Variant("Direct3D", Program("vs_2_0", "", {}),
                          Program("ps_2_0", "", {{"gAlpha", kNone, 0}})),
                  Variant("OpenGL", Program("arbvp1", VerticalGradientVertexProgram(), {}),
                          Program("arbfp1", VerticalGradientFragmentProgram(0),
                                  {{"gAlpha", kNone, 0}}))}});
  // The numbers given to the program generator must equal those in the table beside it, since the
  // text reads its local registers at just these indexes. A matrix takes four: in the OpenGL
  // vertex program gViewInverse has 1 to 4, gWorldViewProjection 5 to 8, and gRotateAngle follows
  // at 9.
  all.push_back(
      {"WallBg",
       {Variant("Direct3D",
                Program("vs_2_x", "",
                        {{"gViewInverse", 0, kNone},
                         {"gWorldViewProjection", 4, kNone},
                         {"gRotateAngle", 8, kNone}}),
                Program("ps_2_x", "", {{"gAlpha", kNone, 0}})),
        Variant("OpenGL",
                Program("arbvp1", WallBgVertexProgram(1, 5, 9),
                        {{"gViewInverse", 1, kNone},
                         {"gWorldViewProjection", 5, kNone},
                         {"gRotateAngle", 9, kNone}}),
                Program("arbfp1", WallBgFragmentProgram(0), {{"gAlpha", kNone, 0}}))}});
  // The Nvidia variant stands before the plain OpenGL one, so a renderer that lists vp40 and fp40
  // beside the arb profiles gets it, and one with the arb profiles alone falls through to the
  // last.
  all.push_back(
      {"WallMotionBlur",
       {Variant("Direct3D", Program("vs_2_0", "", {{"gViewportSize", kNone, 0}}),
                Program("ps_2_0", "", {{"gWallSpeed", kNone, 0}})),
        Variant("OpenGL_Nvidia",
                Program("vp40", MotionBlurVertexProgram(true, 0), {{"gViewportSize", kNone, 0}}),
                Program("fp40", MotionBlurFragmentProgram(true, 0), {{"gWallSpeed", kNone, 0}})),
        Variant("OpenGL",
                Program("arbvp1", MotionBlurVertexProgram(false, 1), {{"gViewportSize", kNone, 1}}),
                Program("arbfp1", MotionBlurFragmentProgram(false, 0),
                        {{"gWallSpeed", kNone, 0}}))}});
  // Both programs of a pass use gCenterPoint, each with a register of its own: in the OpenGL
  // variant it is 1 for the vertex program and 0 for the fragment program. Setting it therefore
  // takes a lookup in both tables.
  all.push_back(
      {"WallSelection",
       {Variant("Direct3D", Program("vs_2_x", "", {{"gCenterPoint", kNone, 0}}),
                Program("ps_2_x", "", {{"gCenterPoint", kNone, 0}, {"gAlpha", kNone, 1}})),
        Variant("OpenGL_Nvidia",
                Program("vp40", SelectionVertexProgram(true, 0), {{"gCenterPoint", kNone, 0}}),
                Program("fp40", SelectionFragmentProgram(true, 0, 1),
                        {{"gCenterPoint", kNone, 0}, {"gAlpha", kNone, 1}})),
        Variant("OpenGL",
                Program("arbvp1", SelectionVertexProgram(false, 1), {{"gCenterPoint", kNone, 1}}),
                Program("arbfp1", SelectionFragmentProgram(false, 0, 1),
                        {{"gCenterPoint", kNone, 0}, {"gAlpha", kNone, 1}}))}});
  return all;
}

// One missing profile turns down the whole variant: with only arbvp1 and arbfp1 on offer, a vp40
// vertex program fails at the first test. A variant without passes would be accepted.
bool Supports(const EffectVariant& variant, const std::set<std::string>& vertex_profiles,
              const std::set<std::string>& fragment_profiles) {
  for (const EffectPass& pass : variant.passes) {
    if (pass.vertex && !vertex_profiles.count(pass.vertex->profile))
      return false;
    if (pass.fragment && !fragment_profiles.count(pass.fragment->profile))
      return false;
  }
  return true;
}

}  // namespace

void EffectDefinition::RegisterBuiltins() {
  NoteStartupCall("EffectDefinition::RegisterBuiltins");
  Registry& registry = TheRegistry();
  // Without this test a second call would append the names again, although emplace would leave the
  // map as it is.
  if (!registry.effects.empty())
    return;
  for (EffectDefinition& effect : Builtins()) {
    // Both copies of the name are taken before the move below, which leaves effect.name
    // unspecified; the definition in the map still carries its own.
    registry.names.push_back(effect.name);
    std::string name = effect.name;
    registry.effects.emplace(std::move(name), std::move(effect));
  }
}

const EffectDefinition* EffectDefinition::Find(std::string_view name) {
  const Registry& registry = TheRegistry();
  auto it = registry.effects.find(name);
  return it == registry.effects.end() ? nullptr : &it->second;
}

const EffectVariant* EffectDefinition::FindSupportedVariant(std::string_view name) {
  const SystemInfo& info = SystemInfo::Instance();
  // With empty profile sets no built-in variant qualifies and the result is null.
  return FindSupportedVariant(name, info.vertex_shader_profiles, info.pixel_shader_profiles);
}

const EffectVariant* EffectDefinition::FindSupportedVariant(
    std::string_view name, const std::set<std::string>& vertex_profiles,
    const std::set<std::string>& fragment_profiles) {
  const EffectDefinition* effect = Find(name);
  if (!effect)
    return nullptr;
  for (const EffectVariant& variant : effect->variants) {
    if (Supports(variant, vertex_profiles, fragment_profiles))
      return &variant;
  }
  return nullptr;
}

const std::vector<std::string>& EffectDefinition::RegisteredNames() {
  return TheRegistry().names;
}

}  // namespace lumetra
