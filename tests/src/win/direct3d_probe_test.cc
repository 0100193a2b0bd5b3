/*
 * Tests the choice of a Direct3D 9 device and the reading of its capabilities, without needing a
 * graphics card. The first tests feed made-up capabilities and driver versions to the pure
 * functions. The Probe fixture then installs a maker that hands out ScriptedRuntime objects, whose
 * answers and call counts live in one Script that the test edits before calling ProbeDirect3D. The
 * probe's result is cached for the whole process, so a test that wants a fresh probe calls
 * ReleaseCachedDirect3D first, and TearDown does so for the next test.
 */
#include "src/win/direct3d_probe.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/nvapi/nvapi.h"
#include "src/core/render/texture_limits.h"
#include "src/core/service/system_info.h"

namespace lumetra {
namespace {

using Profiles = std::vector<std::string>;

// Packs four 16-bit parts with the most significant first, so plain integer comparison orders
// versions part by part. Version(6, 14, 10, 7184) is 0x0006000E000A1C10, and 6.13.99.9999 is below
// it because 13 < 14 decides before the later parts count.
constexpr int64_t Version(int a, int b, int c, int d) {
  return (int64_t{a} << 48) | (int64_t{b} << 32) | (int64_t{c} << 16) | d;
}

// Capabilities every test device of the probe accepts: vertex shader 2.0,
// pixel shader 2.0, 256 constants, textures up to 4096 by 1024 texels.
Direct3DCaps Usable() {
  Direct3DCaps caps;
  caps.dev_caps = Direct3DCaps::kDevCapsDrawPrimTLVertex | Direct3DCaps::kDevCapsHwRasterization;
  caps.max_streams = 16;
  // The low word holds the version as major and minor bytes, 0x0200 for 2.0; the high word, 0xFFFE
  // here and 0xFFFF for pixel shaders, tells the two kinds apart.
  caps.vertex_shader_version = 0xFFFE0200;
  caps.pixel_shader_version = 0xFFFF0200;
  caps.max_vertex_shader_const = 256;
  // Width and height differ on purpose, so that a test can see the smaller one become the texture
  // limit.
  caps.max_texture_width = 4096;
  caps.max_texture_height = 1024;
  return caps;
}

// A Direct3D 9 object that answers as it is told and counts the test
// devices asked of it.
struct Script {
  std::optional<AdapterIdentity> adapter = AdapterIdentity{0x5143, Version(1, 0, 0, 0)};
  // An empty optional stands for a device that cannot be created, as opposed to one that is
  // created with poor capabilities.
  std::optional<Direct3DCaps> hardware;
  std::optional<Direct3DCaps> software;
  bool presentation = false;
  bool render_target = false;
  int made = 0;
  int test_devices = 0;
};

class ScriptedRuntime : public Direct3DRuntime {
 public:
  // The script is borrowed. The probe may keep this object cached after the test body ends, so the
  // script has to live until the cache is released.
  explicit ScriptedRuntime(Script* script) : script_(script) {}
  bool GetAdapterIdentity(AdapterIdentity* out) override {
    if (!script_->adapter)
      return false;
    *out = *script_->adapter;
    return true;
  }
  bool TestDevice(bool hardware, Direct3DCaps* caps) override {
    // Counted before the answer is known, so failed attempts show in the total too.
    ++script_->test_devices;
    const std::optional<Direct3DCaps>& answer = hardware ? script_->hardware : script_->software;
    // When the device fails, the caller's caps keep whatever they held before.
    if (answer)
      *caps = *answer;
    return answer.has_value();
  }
  bool TestPresentationDevice() override { return script_->presentation; }
  bool SupportsRenderTargetFormat() override { return script_->render_target; }

 private:
  Script* script_;
};

class Probe : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDirect3DRuntimeMaker([this] {
      // Counts the objects made, which tells a fresh probe from one answered out of the cache.
      ++script.made;
      return std::make_unique<ScriptedRuntime>(&script);
    });
  }
  void TearDown() override {
    // Runs while the script member still exists, since the cached runtime points to it. The maker
    // goes as well because its lambda holds this fixture's address, and the stereo override would
    // otherwise carry over to later tests.
    ReleaseCachedDirect3D();
    SetDirect3DRuntimeMaker(nullptr);
    ovp::SetStereoDriverForTesting(false);
  }
  Script script;
};


TEST(Direct3DDrivers, OldDriversOfTheThreeVendorsAreRejected) {
  struct Case {
    uint32_t vendor;
    int64_t version;
    bool too_old;
  } cases[] = {
      {0x10DE, Version(6, 14, 10, 7183), true},  {0x10DE, Version(6, 14, 10, 7184), false},
      {0x10DE, Version(7, 15, 11, 0), false},    {0x10DE, Version(6, 13, 99, 9999), true},
      {0x10DE, Version(6, 14, 9, 9999), true},   {0x1002, Version(6, 14, 10, 6755), true},
      {0x1002, Version(6, 14, 10, 6756), false}, {0x8086, Version(6, 14, 10, 4543), true},
      {0x8086, Version(6, 14, 10, 4544), false}, {0x5143, Version(1, 0, 0, 0), false},
      // A high part that reads negative is older than any minimum.
      {0x10DE, static_cast<int64_t>(0xFFFF000000000000ull), true},
  };
  // Each vendor is tried just below its minimum and exactly at it, for example 7183 and 7184 under
  // 6.14.10. The row 6.14.9.9999 is too old despite its large last part, because 9 < 10 settles it
  // earlier.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.vendor << " " << c.version);
    EXPECT_EQ(IsDriverTooOld(c.vendor, c.version), c.too_old);
  }
}

TEST(Direct3DCapabilities, ADeviceNeedsRasterisationStreamsAndVertexShaders) {
  EXPECT_TRUE(IsDirect3DCapsUsable(Usable()));
  Direct3DCaps caps = Usable();
  // Every step starts from usable capabilities and spoils one of them, so a refusal can only come
  // from that one.
  caps.dev_caps &= ~Direct3DCaps::kDevCapsHwRasterization;
  EXPECT_FALSE(IsDirect3DCapsUsable(caps));
  caps = Usable();
  caps.dev_caps &= ~Direct3DCaps::kDevCapsDrawPrimTLVertex;
  EXPECT_FALSE(IsDirect3DCapsUsable(caps));
  caps = Usable();
  caps.max_streams = 0;
  EXPECT_FALSE(IsDirect3DCapsUsable(caps));
  caps = Usable();
  caps.vertex_shader_version = 0xFFFE0000;
  EXPECT_FALSE(IsDirect3DCapsUsable(caps));
}

TEST(Direct3DCapabilities, ShaderConstantsSizeTheQuadBatch) {
  struct Case {
    uint32_t constants;
    int quads;
  } cases[] = {{95, 0}, {96, 26}, {127, 26}, {128, 37}, {255, 37}, {256, 79}, {1024, 79}, {0, 0}};
  // Capacity moves in steps at 96, 128 and 256 constants and does not grow between them: 127
  // constants still give 26 quads and 128 give 37. Below 96 there is no batch at all, and beyond
  // 256 it stays at 79.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constants);
    Direct3DCaps caps = Usable();
    caps.max_vertex_shader_const = c.constants;
    const Direct3DCapsReading r = ReadCaps(caps);
    EXPECT_EQ(r.quad_batch_capacity, c.quads);
    // The mesh shader is offered exactly when at least one quad fits.
    EXPECT_EQ(r.mesh_shader, c.quads != 0);
  }
  // The smaller of width 4096 and height 1024.
  EXPECT_EQ(ReadCaps(Usable()).max_texture_size, 1024);
}

TEST(Direct3DCapabilities, VertexShaderProfiles) {
  struct Case {
    const char* what;
    uint32_t version;
    uint32_t caps;
    int flow_depth, temps;
    Profiles profiles;
  } cases[] = {
      {"3.0 with everything", 0xFFFE0300, Direct3DCaps::kVs20CapsPredication, 24, 13,
       {"vs_3_0", "vs_2_x", "vs_2_a", "vs_2_0", "vs_1_1"}},
      {"2.0 with twelve registers", 0xFFFE0200, Direct3DCaps::kVs20CapsPredication, 24, 12,
       {"vs_2_x", "vs_2_0", "vs_1_1"}},
      {"2.0 without flow control", 0xFFFE0200, Direct3DCaps::kVs20CapsPredication, 0, 13, {"vs_2_0", "vs_1_1"}},
      {"2.0 without predication", 0xFFFE0200, 0, 24, 13, {"vs_2_0", "vs_1_1"}},
      {"1.1", 0xFFFE0101, 0, 0, 0, {"vs_1_1"}},
      {"none", 0xFFFE0000, 0, 0, 0, {}},
  };
  // The rows take one ability away at a time. With 12 registers instead of 13 only vs_2_a goes,
  // while losing flow control or predication takes both vs_2_x and vs_2_a.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Direct3DCaps caps = Usable();
    caps.vertex_shader_version = c.version;
    caps.vs20_caps = c.caps;
    caps.vs20_dynamic_flow_control_depth = c.flow_depth;
    caps.vs20_num_temps = c.temps;
    // The lists are compared as vectors, so the order of the profiles counts as well as their
    // presence.
    EXPECT_EQ(ReadCaps(caps).vertex_profiles, c.profiles);
  }
}

TEST(Direct3DCapabilities, PixelShaderProfiles) {
  constexpr uint32_t kAll = Direct3DCaps::kPs20CapsNoTexInstructionLimit | Direct3DCaps::kPs20CapsNoDependentReadLimit |
                            Direct3DCaps::kPs20CapsArbitrarySwizzle | Direct3DCaps::kPs20CapsGradientInstructions |
                            Direct3DCaps::kPs20CapsPredication;
  const Profiles ones = {"ps_1_4", "ps_1_3", "ps_1_2", "ps_1_1"};
  // Appends the four 1.x profiles after those given, since a device of version 2.0 or later is
  // expected to list them last.
  auto with_ones = [&](Profiles p) {
    p.insert(p.end(), ones.begin(), ones.end());
    return p;
  };
  struct Case {
    const char* what;
    uint32_t version;
    uint32_t caps;
    int temps;
    Profiles profiles;
  } cases[] = {
      {"1.3", 0xFFFF0103, 0, 0, {"ps_1_3", "ps_1_2", "ps_1_1"}},
      {"1.4", 0xFFFF0104, 0, 0, ones},
      {"1.1", 0xFFFF0101, 0, 0, {"ps_1_1"}},
      {"2.0", 0xFFFF0200, 0, 12, with_ones({"ps_2_0"})},
      {"2.0 with everything", 0xFFFF0200, kAll, 32, with_ones({"ps_2_x", "ps_2_a", "ps_2_b", "ps_2_0"})},
      {"2.0 with everything but 22 registers", 0xFFFF0200, kAll, 22, with_ones({"ps_2_a", "ps_2_0"})},
      {"2.0 without the texture limit", 0xFFFF0200, Direct3DCaps::kPs20CapsNoTexInstructionLimit, 32,
       with_ones({"ps_2_b", "ps_2_0"})},
      {"3.0", 0xFFFF0300, 0, 32, with_ones({"ps_3_0", "ps_2_0"})},
      {"3.1", 0xFFFF0301, 0, 32, with_ones({"ps_3_x", "ps_3_0", "ps_2_0"})},
      {"none", 0xFFFF0000, 0, 0, {}},
  };
  // With all capability bits, 22 registers leave ps_2_a but lose ps_2_x and ps_2_b, which appear
  // at 32. The 3.x rows set no capability bits, so of the 2.x profiles they list only ps_2_0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Direct3DCaps caps = Usable();
    caps.pixel_shader_version = c.version;
    caps.ps20_caps = c.caps;
    caps.ps20_num_temps = c.temps;
    EXPECT_EQ(ReadCaps(caps).pixel_profiles, c.profiles);
    // The shift picks out the major version: 0xFFFF0200 gives 2 and dithering, 0xFFFF0104 gives 1
    // and none.
    EXPECT_EQ(ReadCaps(caps).dithering_shader, ((c.version >> 8) & 0xFF) >= 2);
  }
}

TEST(Direct3DProbeWithoutRuntime, ReportsNoDevice) {
  SetDirect3DRuntimeMaker(nullptr);
  ProbeDirect3D();
  // A probe that finds nothing still counts as done; "done" and "has a device" are separate
  // answers.
  EXPECT_TRUE(IsDirect3DProbeDone());
  EXPECT_FALSE(GetDirect3DProbe().direct3d);
  EXPECT_FALSE(TestSoftwarePresentation());
  ReleaseCachedDirect3D();
}

TEST_F(Probe, AnAcceptedHardwareDeviceKeepsTheObjectAndPublishesItsProfiles) {
  script.hardware = Usable();
  ProbeDirect3D();
  // This reference is used again at the end of the test, after two releases, so the record must
  // stay at the same address and be reset in place.
  const Direct3DProbe& probe = GetDirect3DProbe();
  EXPECT_TRUE(probe.direct3d);
  EXPECT_FALSE(probe.software_vertex_processing);
  EXPECT_FALSE(probe.stereo_available);
  // The hardware device was good enough, so software vertex processing was never tried.
  EXPECT_EQ(script.test_devices, 1);
  EXPECT_EQ(probe.reading.quad_batch_capacity, 79);
  EXPECT_EQ(MaxTextureSize(), 1024u) << "the smaller of the device's two limits";
  EXPECT_EQ(SystemInfo::Instance().vertex_shader_profiles, (std::set<std::string>{"vs_2_0", "vs_1_1"}));
  EXPECT_TRUE(SystemInfo::Instance().pixel_shader_profiles.count("ps_2_0"));

  // Later calls only read the capabilities again.
  SystemInfo::Instance().ClearShaderProfiles();
  ProbeDirect3D();
  EXPECT_EQ(script.made, 1);
  EXPECT_EQ(script.test_devices, 1);
  EXPECT_EQ(SystemInfo::Instance().vertex_shader_profiles.size(), 2u);

  // After shutdown the next start probes again.
  ReleaseCachedDirect3D();
  EXPECT_FALSE(IsDirect3DProbeDone());
  EXPECT_FALSE(GetDirect3DProbe().direct3d);
  ProbeDirect3D();
  EXPECT_EQ(script.made, 2);

  // A device turned down then keeps nothing of the one accepted before.
  ReleaseCachedDirect3D();
  script.hardware.reset();
  script.software = Usable();
  // Without its two required flags this device is refused, although its 256 constants alone would
  // give a capacity of 79. The zero below therefore shows that nothing of a refused device, nor of
  // the earlier accepted one, is published.
  script.software->dev_caps = 0;
  ProbeDirect3D();
  EXPECT_FALSE(GetDirect3DProbe().direct3d);
  EXPECT_FALSE(probe.software_vertex_processing);
  EXPECT_EQ(probe.reading.quad_batch_capacity, 0);
}

TEST_F(Probe, SoftwareVertexProcessingIsTheSecondChance) {
  Direct3DCaps weak = Usable();
  // The hardware device can be created but has no vertex streams, so it is the capability check
  // that sends the probe on to software.
  weak.max_streams = 0;
  script.hardware = weak;
  script.software = Usable();
  ProbeDirect3D();
  EXPECT_TRUE(GetDirect3DProbe().direct3d);
  EXPECT_TRUE(GetDirect3DProbe().software_vertex_processing);
  EXPECT_EQ(script.test_devices, 2);
}

TEST_F(Probe, NoAcceptableDeviceReleasesTheObject) {
  Direct3DCaps weak = Usable();
  weak.vertex_shader_version = 0xFFFE0000;
  script.hardware = weak;
  // Hardware is refused for lacking vertex shaders, and the software attempt then fails without
  // writing any capabilities, which is why the record still shows the hardware device's version.
  ProbeDirect3D();
  EXPECT_FALSE(GetDirect3DProbe().direct3d);
  EXPECT_EQ(GetDirect3DProbe().caps.vertex_shader_version, 0xFFFE0000u) << "the record is the last device's";
  EXPECT_EQ(script.test_devices, 2);
}

TEST_F(Probe, AnOldDriverIsRejectedBeforeAnyDeviceAndAFailedQuerySkipsTheCheck) {
  script.hardware = Usable();
  // One below the vendor's minimum of 7184, with a device that would otherwise be accepted.
  script.adapter = AdapterIdentity{0x10DE, Version(6, 14, 10, 7183)};
  ProbeDirect3D();
  EXPECT_FALSE(GetDirect3DProbe().direct3d);
  EXPECT_EQ(script.test_devices, 0);

  ReleaseCachedDirect3D();
  script.adapter.reset();
  ProbeDirect3D();
  EXPECT_TRUE(GetDirect3DProbe().direct3d);
}

TEST_F(Probe, StereoNeedsTheDriversThreeAnswers) {
  script.hardware = Usable();
  // The capabilities are the same as in the accepted hardware case above, where stereo was not
  // available, so the driver answer alone makes the difference.
  ovp::SetStereoDriverForTesting(true);
  ProbeDirect3D();
  EXPECT_TRUE(GetDirect3DProbe().stereo_available);
}

TEST_F(Probe, TheSoftwarePresentationIsTestedOnce) {
  script.presentation = true;
  script.render_target = true;
  EXPECT_TRUE(TestSoftwarePresentation());
  EXPECT_TRUE(GetDirect3DProbe().presentation);
  // The presentation device passed earlier and is not made again, but a format that is now refused
  // still turns the overall answer to false.
  script.render_target = false;
  EXPECT_FALSE(TestSoftwarePresentation()) << "the format is asked each time";
  EXPECT_EQ(script.made, 1) << "the object is made once";
}

TEST_F(Probe, APresentationWithoutADeviceKeepsNoObject) {
  // Only the format is supported; the presentation device keeps its default of failing, and that
  // alone decides the result.
  script.render_target = true;
  EXPECT_FALSE(TestSoftwarePresentation());
  EXPECT_FALSE(GetDirect3DProbe().presentation);
}

}  // namespace
}  // namespace lumetra
