// The effect registry's variants and profiles, the variant a renderer's
// profile sets choose, and effects on a window that makes no GPU programs.

#include "src/core/render/shader_effect.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "src/core/render/effect_definition.h"
#include "src/core/render/effect_programs.h"
#include "src/core/service/system_info.h"
#include "tests/support/app_thread.h"
#include "tests/support/recording_window.h"

namespace lumetra {
namespace {

using Profiles = std::set<std::string>;

const Profiles kArbVertex{"arbvp1"};
const Profiles kArbFragment{"arbfp1"};
// The NVIDIA sets contain the plain profiles as well, so a plain variant also qualifies with them
// and the tests can show which one is preferred.
const Profiles kNvVertex{"arbvp1", "vp40"};
const Profiles kNvFragment{"arbfp1", "fp40"};
const Profiles kD3dVertex{"vs_2_0", "vs_2_x"};
const Profiles kD3dFragment{"ps_2_0", "ps_2_x"};

class EffectRegistry : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so registering again must not add a second copy.
  void SetUp() override { EffectDefinition::RegisterBuiltins(); }
};

TEST_F(EffectRegistry, RegistersTheFourEffectsOnce) {
  EffectDefinition::RegisterBuiltins();
  const std::vector<std::string> expected{"VerticalGradient", "WallBg", "WallMotionBlur",
                                          "WallSelection"};
  EXPECT_EQ(EffectDefinition::RegisteredNames(), expected);
  EXPECT_EQ(EffectDefinition::Find("Unknown"), nullptr);
}

TEST_F(EffectRegistry, VariantsCarryTheirProfilesAndRegisters) {
  struct Case {
    const char* effect;
    const char* family;
    const char* vertex_profile;
    const char* fragment_profile;
    const char* parameter;
    // Picks the program whose parameter table is searched, not the side of the register pair that
    // is filled: gViewportSize is looked up in the vertex program and still has {-1, 0}, while
    // gViewInverse has {1, -1}.
    bool in_vertex;
    GpuParameterRegisters registers;
  };
  // A parameter's register depends on the variant: gViewportSize has 0 in OpenGL_Nvidia and 1 in
  // OpenGL, so one found for one family cannot be reused for another.
  const Case cases[] = {
      {"VerticalGradient", "OpenGL", "arbvp1", "arbfp1", "gAlpha", false, {-1, 0}},
      {"WallBg", "Direct3D", "vs_2_x", "ps_2_x", "gWorldViewProjection", true, {4, -1}},
      {"WallBg", "OpenGL", "arbvp1", "arbfp1", "gViewInverse", true, {1, -1}},
      {"WallBg", "OpenGL", "arbvp1", "arbfp1", "gRotateAngle", true, {9, -1}},
      {"WallMotionBlur", "OpenGL_Nvidia", "vp40", "fp40", "gViewportSize", true, {-1, 0}},
      {"WallMotionBlur", "OpenGL", "arbvp1", "arbfp1", "gViewportSize", true, {-1, 1}},
      {"WallSelection", "OpenGL", "arbvp1", "arbfp1", "gCenterPoint", true, {-1, 1}},
      {"WallSelection", "OpenGL", "arbvp1", "arbfp1", "gAlpha", false, {-1, 1}},
      {"WallSelection", "Direct3D", "vs_2_x", "ps_2_x", "gAlpha", false, {-1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.effect) + " " + c.family + " " + c.parameter);
    const EffectDefinition* effect = EffectDefinition::Find(c.effect);
    ASSERT_TRUE(effect);
    const EffectVariant* variant = nullptr;
    for (const EffectVariant& v : effect->variants) {
      if (v.family == c.family)
        variant = &v;
    }
    ASSERT_TRUE(variant);
    ASSERT_EQ(variant->passes.size(), 1u);
    const EffectPass& pass = variant->passes[0];
    ASSERT_TRUE(pass.vertex && pass.fragment);
    EXPECT_EQ(pass.vertex->profile, c.vertex_profile);
    EXPECT_EQ(pass.fragment->profile, c.fragment_profile);
    const GpuParameterTable& table = c.in_vertex ? pass.vertex->parameters : pass.fragment->parameters;
    auto it = table.find(c.parameter);
    // Has to end the test here, since the end iterator must not be dereferenced below.
    ASSERT_NE(it, table.end());
    EXPECT_EQ(it->second, c.registers);
  }
}

TEST_F(EffectRegistry, TheProfilesChooseTheVariant) {
  struct Case {
    const char* effect;
    const Profiles* vertex;
    const Profiles* fragment;
    const char* family;  // null: none qualifies
  };
  const Profiles none;
  // A variant qualifies only if both its profiles are in the sets. With kNvVertex and
  // kArbFragment, vp40 is there but fp40 is missing, so WallMotionBlur falls back to arbvp1 and
  // arbfp1. With an empty fragment set no variant is left and the result is null.
  const Case cases[] = {
      // NVIDIA program extensions: the blur and the glow take their own
      // programs, the others have none and take the plain ones.
      {"WallMotionBlur", &kNvVertex, &kNvFragment, "OpenGL_Nvidia"},
      {"WallSelection", &kNvVertex, &kNvFragment, "OpenGL_Nvidia"},
      {"WallBg", &kNvVertex, &kNvFragment, "OpenGL"},
      {"VerticalGradient", &kNvVertex, &kNvFragment, "OpenGL"},
      {"WallMotionBlur", &kArbVertex, &kArbFragment, "OpenGL"},
      {"WallSelection", &kArbVertex, &kArbFragment, "OpenGL"},
      // A vertex extension alone is not enough.
      {"WallMotionBlur", &kNvVertex, &kArbFragment, "OpenGL"},
      {"WallBg", &kD3dVertex, &kD3dFragment, "Direct3D"},
      {"WallBg", &none, &none, nullptr},
      {"WallBg", &kArbVertex, &none, nullptr},
      {"NoSuchEffect", &kArbVertex, &kArbFragment, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.effect) + " -> " + (c.family ? c.family : "none"));
    const EffectVariant* variant = EffectDefinition::FindSupportedVariant(c.effect, *c.vertex, *c.fragment);
    if (!c.family) {
      EXPECT_EQ(variant, nullptr);
      continue;
    }
    ASSERT_TRUE(variant);
    EXPECT_EQ(variant->family, c.family);
  }
}

TEST_F(EffectRegistry, NvidiaProgramsNameTheirOptions) {
  const EffectVariant* variant = EffectDefinition::FindSupportedVariant("WallSelection", kNvVertex, kNvFragment);
  ASSERT_TRUE(variant);
  // An ARB assembly program asks for an extension with an OPTION statement. Each NVIDIA program
  // names its own, while the plain fragment program must contain none at all.
  EXPECT_NE(variant->passes[0].vertex->text.find("OPTION NV_vertex_program3;"), std::string::npos);
  EXPECT_NE(variant->passes[0].fragment->text.find("OPTION NV_fragment_program2;"), std::string::npos);
  const EffectVariant* plain = EffectDefinition::FindSupportedVariant("WallSelection", kArbVertex, kArbFragment);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->passes[0].fragment->text.find("OPTION"), std::string::npos);
}

TEST(SelectionSamples, SpacingIsRoundedToHalfPrecision) {
  EXPECT_EQ(SelectionSampleFactor(0), 1.0f);
  // Between 0.5 and 1 a half-precision number moves in steps of 1/2048. These values are 2033,
  // 2019 and 1126 of those steps, so the first two gaps are 15 and 14 steps and not quite equal.
  EXPECT_FLOAT_EQ(SelectionSampleFactor(1), 0.99267578f);
  EXPECT_FLOAT_EQ(SelectionSampleFactor(2), 0.98583984f);
  EXPECT_FLOAT_EQ(SelectionSampleFactor(63), 0.54980469f);
}

// A window whose renderer makes no GPU programs (as the software and
// Direct3D back ends here): the effect exists, holds null programs and
// draws nothing of its own.
TEST_F(EffectRegistry, OnAWindowWithoutProgramsEverythingIsHarmless) {
  ovtest::RunOnAppThreadAndFlush([] {
    SystemInfo& info = SystemInfo::Instance();
    // SystemInfo is shared with other tests and its sets are overwritten and cleared below, so
    // they are copied here and put back at the end.
    const Profiles savedVertex = info.vertex_shader_profiles;
    const Profiles savedFragment = info.pixel_shader_profiles;
    // Lets the variant lookup succeed, so that the null programs below come from the window and
    // not from a missing variant.
    info.vertex_shader_profiles = kArbVertex;
    info.pixel_shader_profiles = kArbFragment;
    {
      ovtest::RecordingWindow window;
      window.Resize(200, 100);
      // Declared after the window, so it is destroyed first, while the window it was made for
      // still exists.
      std::unique_ptr<ShaderEffect> effect = ShaderEffect::Create("WallBg", &window);
      ASSERT_TRUE(effect);
      ASSERT_EQ(effect->passes().size(), 1u);
      // The pass is kept although neither program was made, so code that walks the passes must
      // expect null on both sides.
      EXPECT_EQ(effect->passes()[0].first, nullptr);
      EXPECT_EQ(effect->passes()[0].second, nullptr);
      effect->SetFloat("gAlpha", 1);
      effect->SetMatrix("gViewInverse", kIdentityMatrix);
      effect->SetViewportSize(200, 100);
      effect->End();
      EXPECT_EQ(effect->current_pass(), -1);
      effect->Begin();
      EXPECT_EQ(effect->current_pass(), 0);
      effect->End();
      EXPECT_EQ(effect->current_pass(), -1);
      EXPECT_TRUE(window.calls.empty());
      EXPECT_EQ(ShaderEffect::Create("NoSuchEffect", &window), nullptr);
      // WallBg is a registered name, so the null below comes from the emptied profile sets, unlike
      // the one for the unknown name above.
      info.ClearShaderProfiles();
      EXPECT_EQ(ShaderEffect::Create("WallBg", &window), nullptr) << "no suitable profiles";
    }
    info.vertex_shader_profiles = savedVertex;
    info.pixel_shader_profiles = savedFragment;
  });
}

}  // namespace
}  // namespace lumetra
