/*
 * Checks how hardware facts are turned into the ClientInfo messages: threads per core from raw
 * processor identification values, the architecture of the machine running the test, and the
 * renderer details. The first test uses fixed register values, the second can check only ranges
 * and relations, and the renderer tests supply their own shader profiles, facts and screens.
 * SystemInfo is a shared instance used on the application thread, so RendererInfoTest clears what
 * its cases leave there.
 */
#include "src/core/service/system_info.h"

#include <gtest/gtest.h>

#include "platform/win32/monitor.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

TEST(SystemInfo, ThreadsPerCoreFollowTheProcessorIdentification) {
  // Bit 28 of edx in CPUID leaf 1, the hyper-threading flag. Without it the answer is 1, whatever
  // the other registers say.
  constexpr uint32_t kHyperThreading = 1u << 28;
  // The logical processor count sits in ebx from bit 16, and eax4 holds the cores per package
  // minus one from bit 26. So 16 over 7 + 1 gives 2 threads, while 1 over 8 rounds down to 0 and
  // is raised to 1. Leaf 4 counts only for Intel and when max_leaf reaches 4; the two rows without
  // it still expect 2.
  struct Case {
    const char* what;
    const char* vendor;
    uint32_t ebx, edx, max_leaf, eax4;
    uint32_t threads;
  } cases[] = {
      // 16 logical per package over 8 cores per package.
      {"Intel with leaf 4", "GenuineIntel", 16u << 16, kHyperThreading, 11, 7u << 26, 2},
      {"Intel without leaf 4", "GenuineIntel", 16u << 16, kHyperThreading, 3, 0, 2},
      {"other vendor", "AuthenticAMD", 16u << 16, kHyperThreading, 13, 7u << 26, 2},
      {"no hyper-threading", "GenuineIntel", 16u << 16, 0, 11, 7u << 26, 1},
      {"a computed 0 counts as 1", "GenuineIntel", 1u << 16, kHyperThreading, 11, 7u << 26, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GetThreadsPerCore(c.vendor, c.ebx, c.edx, c.max_leaf, c.eax4), c.threads);
  }
}

TEST(SystemInfo, TheArchInfoReportsThisMachine) {
  ovtest::RunOnAppThread([] {
    SystemInfo& info = SystemInfo::Instance();
    // Filling comes first; GetSystemArchInfo then hands out what was stored.
    FillSystemArchInfo(info);
    ClientInfo::SystemArchInfo arch;
    info.GetSystemArchInfo(arch);
    EXPECT_TRUE(arch.has_cpu_vendor()) << "set, empty when unknown";
    EXPECT_GE(arch.num_logical_cores(), 1);
    EXPECT_GE(arch.num_physical_cores(), 1);
    EXPECT_LE(arch.num_physical_cores(), arch.num_logical_cores());
    EXPECT_GT(arch.system_physical_ram_kb(), 0);
#if defined(__x86_64__)
    // CPUID returns the vendor as three registers of four characters each.
    EXPECT_EQ(arch.cpu_vendor().size(), 12u);
    EXPECT_TRUE(arch.simd_supported()) << "every x86-64 processor has SSE";
#endif
  });
}

class RendererInfoTest : public ::testing::Test {
 protected:
  // The renderer message and profile lists would otherwise carry into the next test, since the
  // instance outlives the fixture.
  void TearDown() override {
    ovtest::RunOnAppThread([] {
      SystemInfo& info = SystemInfo::Instance();
      info.renderer_info.Clear();
      info.ClearShaderProfiles();
    });
    ovp::SetScreens({});
  }
};

// The argument picks the list: true for pixel shaders, false for vertex shaders. An empty list
// gives unknown. The best profile is chosen by rank and not by place, as ps_3_0 stands in the
// middle of its list.
TEST_F(RendererInfoTest, TheBestShaderProfileComesFirstInItsOrder) {
  ovtest::RunOnAppThread([] {
    SystemInfo& info = SystemInfo::Instance();
    info.ClearShaderProfiles();
    info.vertex_shader_profiles = {"vs_1_1", "arbvp1"};
    EXPECT_EQ(info.GetBestShaderProfile(false), "arbvp1");
    EXPECT_EQ(info.GetBestShaderProfile(true), "unknown");
    info.pixel_shader_profiles = {"ps_2_0", "ps_3_0", "ps_1_4"};
    EXPECT_EQ(info.GetBestShaderProfile(true), "ps_3_0");
  });
}

TEST_F(RendererInfoTest, EachKindFillsItsFieldsAndTheScreens) {
  ovp::SetScreens({{RECT{0, 0, 1280, 1024}, 24}, {RECT{1280, 0, 2560, 1024}, 32}});
  ovtest::RunOnAppThread([] {
    SystemInfo& info = SystemInfo::Instance();
    info.pixel_shader_profiles = {"arbfp1"};
    info.vertex_shader_profiles = {"arbvp1", "vp40"};
    SystemInfo::RendererFacts gl;
    gl.version = "4.5 (Compatibility Profile) Mesa";
    gl.vendor = "Mesa";
    gl.videoMemoryBytes = 256ull << 20;
    gl.autoselected = false;
    info.FillRendererInfo(ClientInfo::kRendererOpenGl, gl);
    // A reference to the live message, so the checks after each later fill see the new state.
    ClientInfo::RendererInfo& r = info.renderer_info;
    EXPECT_EQ(r.renderer_version(), gl.version);
    EXPECT_EQ(r.gpu_vendor(), "Mesa");
    // 256 << 20 bytes divided by 1024 is 262144 KB.
    EXPECT_EQ(r.graphics_memory_kb(), 262144);
    EXPECT_FALSE(r.mode_autoselected());
    EXPECT_EQ(r.max_vshader_version(), "vp40");
    EXPECT_EQ(r.max_pshader_version(), "arbfp1");
    // Both screens are counted, but only one is described in detail.
    EXPECT_EQ(r.num_displays(), 2);
    ASSERT_EQ(r.display_info_size(), 1);
    EXPECT_EQ(r.display_info(0).screen_width_pixels(), 1280);
    EXPECT_EQ(r.display_info(0).screen_height_pixels(), 1024);

    // A device the back end could not read keeps the earlier texts.
    info.FillRendererInfo(ClientInfo::kRendererOpenGl, SystemInfo::RendererFacts());
    // Empty texts don't overwrite earlier ones, but the memory size is a number and is replaced,
    // here by 0.
    EXPECT_EQ(r.gpu_vendor(), "Mesa");
    EXPECT_EQ(r.graphics_memory_kb(), 0);

    info.FillRendererInfo(ClientInfo::kRendererPixomatic, SystemInfo::RendererFacts());
    // The software renderers bring fixed names of their own, so empty facts don't leave Mesa in
    // place.
    EXPECT_EQ(r.gpu_vendor(), "Pixomatic");
    EXPECT_EQ(r.renderer_version(), "Pixomatic 2");
    EXPECT_EQ(r.max_pshader_version(), "none");
    info.FillRendererInfo(ClientInfo::kRendererPixoDx, SystemInfo::RendererFacts());
    EXPECT_EQ(r.gpu_vendor(), "PixoDX");

    // The unknown software kind sets only the common fields.
    info.FillRendererInfo(ClientInfo::kRendererUnknownSwOnly, gl);
    // The facts passed name Mesa, yet the vendor stays as the previous fill left it; the memory
    // size, a common field, goes from 0 back to 262144.
    EXPECT_EQ(r.gpu_vendor(), "PixoDX");
    EXPECT_EQ(r.graphics_memory_kb(), 262144);
    EXPECT_EQ(GetRendererName(ClientInfo::kRendererUnknownSwOnly), u"Unknown software");
  });
}

}  // namespace
}  // namespace lumetra
