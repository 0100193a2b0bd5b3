/*
 * Runs renderer selection against a chosen effects preference and a scripted Direct3D runtime, and
 * checks which kind comes out, whether it was chosen automatically and whether Direct3D was
 * probed. The preference goes in through the local settings and the runtime through a maker
 * function, so both must be in place before SelectRenderer runs. Results come back through global
 * accessors whose state outlives a test, which is why TearDown resets the selection, the maker and
 * the texture setting.
 */
#include "src/win/renderer_choice.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/x11_backend.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/render/render_startup.h"
#include "src/core/render/render_types.h"
#include "src/core/render/texture_limits.h"
#include "src/win/direct3d9_runtime.h"
#include "src/win/direct3d_probe.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/x_server.h"

namespace lumetra {
namespace {

// Direct3D that accepts its test device and can present the software back
// end, or not.
class Runtime : public Direct3DRuntime {
 public:
  explicit Runtime(bool presents) : presents_(presents) {}
  bool GetAdapterIdentity(AdapterIdentity* out) override {
    *out = AdapterIdentity{0x5143, 0};
    return true;
  }
  // Passes whatever presents_ says, so a runtime that cannot present still counts as a Direct3D
  // device.
  bool TestDevice(bool, Direct3DCaps* caps) override {
    caps->dev_caps = Direct3DCaps::kDevCapsDrawPrimTLVertex | Direct3DCaps::kDevCapsHwRasterization;
    caps->max_streams = 1;
    caps->vertex_shader_version = 0xFFFE0200;
    return true;
  }
  bool TestPresentationDevice() override { return presents_; }
  bool SupportsRenderTargetFormat() override { return presents_; }

 private:
  bool presents_;
};

class RendererChoice : public ::testing::Test {
 protected:
  void SetUp() override { profile.OpenSettings(); }
  void TearDown() override {
    ReleaseCachedDirect3D();
    SetDirect3DRuntimeMaker(nullptr);
    GetRendererSelection() = RendererSelection();
    SetPowerOfTwoTextures(0);
  }
  void Prefer(const std::u16string& effects) {
    SharedServiceMgr::Instance().localConfig->Set(kPrefGfxEffects, effects, PropertyGroup::kChangeUser);
  }
  void WithDirect3D(bool presents) {
    // Captures the flag by value because the maker runs later, after this function has returned.
    SetDirect3DRuntimeMaker([presents] { return std::make_unique<Runtime>(presents); });
  }
  const RendererSelection& selection() { return GetRendererSelection(); }

  ovtest::FreshProfile profile;
};

// Names match whole and in any case, but spaces count: "Direct3D " falls to the unknown kind, as
// do Auto, None, an empty text and unlisted names. Software has its own kind, which keeps the
// later automatic choice to the software back ends.
TEST_F(RendererChoice, ThePreferenceNamesAKindInAnyCase) {
  struct Case {
    const char16_t* text;
    int kind;
  } cases[] = {
      {u"Direct3D", kRendererDirect3d}, {u"dIRECT3d", kRendererDirect3d}, {u"OpenGL", kRendererOpenGl},
      {u"BASIC", kRendererOpenGl},       {u"all", kRendererOpenGl},        {u"pixodx", kRendererPixoDx},
      {u"PIXOMATIC", kRendererPixomatic}, {u"Software", kRendererUnknownSwOnly},
      {u"Auto", kRendererUnknown},       {u"None", kRendererUnknown},      {u"", kRendererUnknown},
      {u"Direct3D ", kRendererUnknown},  {u"vulkan", kRendererUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind);
    Prefer(c.text);
    EXPECT_EQ(ParseRendererPreference(), c.kind);
  }
}

// A usable runtime is installed, so the unfinished probe shows that a named kind skips it. The
// second selection follows without a reset: new preference text alone changes the kind and moves
// the texture setting from 0 to 1.
TEST_F(RendererChoice, ANamedKindIsTakenWithoutProbing) {
  WithDirect3D(true);
  Prefer(u"direct3D");
  SelectRenderer();
  EXPECT_EQ(selection().current_kind, kRendererDirect3d);
  EXPECT_FALSE(selection().autoselected);
  EXPECT_FALSE(IsDirect3DProbeDone());
  EXPECT_EQ(PowerOfTwoTextures(), 0);
  EXPECT_EQ(selection().last_preference, u"direct3D");

  Prefer(u"Pixomatic");
  SelectRenderer();
  EXPECT_EQ(selection().current_kind, kRendererPixomatic);
  EXPECT_EQ(PowerOfTwoTextures(), 1) << "the software back ends want power-of-two textures";
}

TEST_F(RendererChoice, SoftwareChoosesBetweenTheTwoPresentations) {
  WithDirect3D(true);
  Prefer(u"Software");
  SelectRenderer();
  EXPECT_EQ(selection().current_kind, kRendererPixoDx) << "never Direct3D or OpenGL";
  EXPECT_TRUE(selection().autoselected);
  EXPECT_EQ(PowerOfTwoTextures(), 1);

  ReleaseCachedDirect3D();
  WithDirect3D(false);
  // The probe remembers that presentation was tested. Clearing the flag lets the next selection
  // ask the new runtime, whose false answer moves the result from PixoDx to Pixomatic.
  GetDirect3DProbe().presentation_tested = false;
  SelectRenderer();
  EXPECT_EQ(selection().current_kind, kRendererPixomatic);
}

// This runtime cannot present, yet Direct3D is still taken: the presentation answer does not hold
// it back.
TEST_F(RendererChoice, TheAutomaticChoiceTakesDirect3DFirst) {
  WithDirect3D(false);
  Prefer(u"auto");
  SelectRenderer();
  EXPECT_EQ(selection().current_kind, kRendererDirect3d);
  EXPECT_TRUE(selection().autoselected);
  EXPECT_TRUE(IsDirect3DProbeDone());
}

TEST_F(RendererChoice, WithoutDirect3DOrOpenGLTheAutomaticChoiceIsSoftware) {
  Prefer(u"");
  SelectRenderer();
  EXPECT_EQ(selection().current_kind, kRendererPixomatic);
  EXPECT_TRUE(selection().autoselected);
  EXPECT_TRUE(IsDirect3DProbeDone()) << "the probe ran and found no device";
}

TEST_F(RendererChoice, WithoutDirect3DTheAutomaticChoiceTakesOpenGLWhereItIs) {
  ovtest::XServer server;
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(ovp::InstallX11Backend(server.display()));
  Prefer(u"None");
  SelectRenderer();
  EXPECT_EQ(selection().current_kind, kRendererOpenGl);
  EXPECT_TRUE(selection().autoselected);
  EXPECT_EQ(PowerOfTwoTextures(), 0);
  // Both calls come before server goes out of scope, so the backend is uninstalled while its X
  // server still runs.
  ovtest::PinGlDrivers();
  ovp::UninstallX11Backend();
}

TEST_F(RendererChoice, TheSoftwareDirect3DIsTakenOnlyWhenAskedFor) {
  InstallDirect3D9Runtime();
  Prefer(u"auto");
  SelectRenderer();
  EXPECT_TRUE(IsDirect3DProbeDone());
  EXPECT_EQ(GetDirect3DProbe().direct3d, nullptr) << "its rasteriser is not hardware";
  // Asserts only which kind it is not, since the fallback depends on whether OpenGL is available.
  EXPECT_NE(selection().current_kind, kRendererDirect3d);
  EXPECT_EQ(GetDirect3DProbe().reading.quad_batch_capacity, 0) << "a turned-down probe publishes nothing";

  Prefer(u"Direct3D");
  SelectRenderer();
  EXPECT_EQ(selection().current_kind, kRendererDirect3d);

  Prefer(u"Software");
  SelectRenderer();
  EXPECT_EQ(selection().current_kind, kRendererPixoDx) << "its devices can present the software frame";
}

}  // namespace
}  // namespace lumetra
