/*
 * Decides whether Direct3D can be used for drawing, and remembers the answer in one process-wide
 * Direct3DProbe. ProbeDirect3D rejects old drivers, tries a device with hardware and then software
 * vertex processing, and keeps the runtime of the first usable one; ReadDirect3DCaps turns its
 * capabilities into limits and shader profiles for the rest of the program. A second, separate
 * runtime is kept for software presentation. Both answers hold until ReleaseCachedDirect3D, and
 * the runtime maker has to be set before either test or no runtime is found.
 */
#include "src/win/direct3d_probe.h"

#include <algorithm>
#include <utility>

#include "platform/nvapi/nvapi.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/startup_trace.h"
#include "src/core/render/texture_limits.h"
#include "src/core/service/system_info.h"

namespace lumetra {
namespace {

// Packs the four parts into 16 bits each, so versions compare as numbers. 6.14.10.7184 has the
// high half 6 * 65536 + 14 = 393230 and the low half 10 * 65536 + 7184 = 662544.
constexpr int64_t DriverVersion(int product, int version, int sub_version, int build) {
  return (static_cast<int64_t>(product) << 48) | (static_cast<int64_t>(version) << 32) |
         (static_cast<int64_t>(sub_version) << 16) | build;
}

struct DriverMinimum {
  uint32_t vendor_id;
  int64_t version;
};
constexpr DriverMinimum kDriverMinimums[] = {
    {0x10DE, DriverVersion(6, 14, 10, 7184)},  // NVIDIA
    {0x1002, DriverVersion(6, 14, 10, 6756)},  // ATI
    {0x8086, DriverVersion(6, 14, 10, 4544)},  // Intel
};

// Each quad of a batch takes three vertex shader constants after 17 fixed
// ones.
struct BatchSize {
  uint32_t min_constants;
  int32_t quads;
};
// ReadCaps takes the first row that fits, so the largest must stay first. The counts follow from
// the constants: 17 + 3 * 79 = 254 fits in 256, 17 + 3 * 37 = 128 fits exactly, and 17 + 3 * 26 =
// 95 fits in 96.
constexpr BatchSize kBatchSizes[] = {{256, 79}, {128, 37}, {96, 26}};

Direct3DRuntimeMaker& Maker() {
  static Direct3DRuntimeMaker maker;
  return maker;
}

std::unique_ptr<Direct3DRuntime> MakeRuntime() {
  const Direct3DRuntimeMaker& maker = Maker();
  return maker ? maker() : nullptr;
}

int Major(uint32_t version) {
  return static_cast<int>((version >> 8) & 0xFF);
}

int Minor(uint32_t version) {
  return static_cast<int>(version & 0xFF);
}

// Cases fall through from the newest version down, so a device lists its best profile first and
// then the older ones it also runs. Version 2 with predication, flow control and 12 temporaries
// gives vs_2_x, vs_2_0 and vs_1_1; a thirteenth temporary adds vs_2_a.
void AddVertexProfiles(const Direct3DCaps& caps, std::vector<std::string>& out) {
  const int v = Major(caps.vertex_shader_version);
  auto flow = [&](int temps) {
    return v >= 2 && (caps.vs20_caps & Direct3DCaps::kVs20CapsPredication) &&
           caps.vs20_dynamic_flow_control_depth > 0 && caps.vs20_num_temps >= temps;
  };
  switch (v) {
    case 3:
      out.push_back("vs_3_0");
      [[fallthrough]];
    case 2:
      if (flow(12))
        out.push_back("vs_2_x");
      if (flow(13))
        out.push_back("vs_2_a");
      out.push_back("vs_2_0");
      [[fallthrough]];
    case 1:
      out.push_back("vs_1_1");
      break;
  }
}

void AddPixelProfiles(const Direct3DCaps& caps, std::vector<std::string>& out) {
  const int p = Major(caps.pixel_shader_version);
  const int minor = Minor(caps.pixel_shader_version);
  constexpr uint32_t kAllOfA2 =
      Direct3DCaps::kPs20CapsNoTexInstructionLimit | Direct3DCaps::kPs20CapsNoDependentReadLimit |
      Direct3DCaps::kPs20CapsArbitrarySwizzle | Direct3DCaps::kPs20CapsGradientInstructions |
      Direct3DCaps::kPs20CapsPredication;
  // b and a2 are independent: 32 temporaries with just the instruction-limit bit give ps_2_b,
  // while all five bits with 22 temporaries give ps_2_a. ps_2_x needs both.
  const bool b = p >= 2 && (caps.ps20_caps & Direct3DCaps::kPs20CapsNoTexInstructionLimit) &&
                 caps.ps20_num_temps >= 32;
  const bool a2 = p >= 2 && (caps.ps20_caps & kAllOfA2) == kAllOfA2 && caps.ps20_num_temps >= 22;
  switch (p) {
    case 3:
      if (minor != 0)
        out.push_back("ps_3_x");
      out.push_back("ps_3_0");
      [[fallthrough]];
    case 2:
      if (a2) {
        if (b)
          out.push_back("ps_2_x");
        out.push_back("ps_2_a");
      }
      if (b)
        out.push_back("ps_2_b");
      out.push_back("ps_2_0");
      [[fallthrough]];
    case 1:
      // The minor version matters only for major version 1: a 1.3 device gets ps_1_3, ps_1_2 and
      // ps_1_1, and a 2.0 device gets all four.
      if (p > 1 || minor >= 4)
        out.push_back("ps_1_4");
      if (p > 1 || minor >= 3)
        out.push_back("ps_1_3");
      if (p > 1 || minor >= 2)
        out.push_back("ps_1_2");
      out.push_back("ps_1_1");
      break;
  }
}

// Stereo output needs the NVIDIA driver's three calls to succeed; the
// enabled value itself is not looked at.
bool StereoAvailable() {
  NvU8 enabled = 0;
  return NvAPI_Initialize() == NVAPI_OK && NvAPI_Stereo_Enable() == NVAPI_OK &&
         NvAPI_Stereo_IsEnabled(&enabled) == NVAPI_OK;
}

}  // namespace

Direct3DRuntimeMaker SetDirect3DRuntimeMaker(Direct3DRuntimeMaker maker) {
  return std::exchange(Maker(), std::move(maker));
}

Direct3DProbe& GetDirect3DProbe() {
  // The probe is never destroyed, so the Direct3D objects it holds are not released by static
  // destructors at exit.
  static auto* probe = new Direct3DProbe();
  return *probe;
}

bool IsDriverTooOld(uint32_t vendor_id, int64_t driver_version) {
  for (const DriverMinimum& m : kDriverMinimums) {
    if (m.vendor_id != vendor_id)
      continue;
    // The high part compares signed, the low part unsigned.
    const int32_t high = static_cast<int32_t>(driver_version >> 32);
    const int32_t min_high = static_cast<int32_t>(m.version >> 32);
    const uint32_t low = static_cast<uint32_t>(driver_version & 0xFFFFFFFF);
    const uint32_t min_low = static_cast<uint32_t>(m.version & 0xFFFFFFFF);
    return high < min_high || (high == min_high && low < min_low);
  }
  return false;
}

bool IsDirect3DCapsUsable(const Direct3DCaps& caps) {
  constexpr uint32_t kNeeded = Direct3DCaps::kDevCapsDrawPrimTLVertex | Direct3DCaps::kDevCapsHwRasterization;
  return (caps.dev_caps & kNeeded) == kNeeded && caps.max_streams != 0 &&
         Major(caps.vertex_shader_version) != 0;
}

Direct3DCapsReading ReadCaps(const Direct3DCaps& caps) {
  Direct3DCapsReading r;
  AddVertexProfiles(caps, r.vertex_profiles);
  AddPixelProfiles(caps, r.pixel_profiles);
  for (const BatchSize& size : kBatchSizes) {
    if (caps.max_vertex_shader_const >= size.min_constants) {
      r.quad_batch_capacity = size.quads;
      break;
    }
  }
  r.mesh_shader = r.quad_batch_capacity != 0;
  r.dithering_shader = Major(caps.pixel_shader_version) >= 2;
  // The smaller side is the limit for both directions: 4096 by 2048 gives 2048.
  r.max_texture_size = static_cast<int32_t>(std::min(caps.max_texture_width, caps.max_texture_height));
  return r;
}

void ReadDirect3DCaps() {
  Direct3DProbe& probe = GetDirect3DProbe();
  probe.reading = ReadCaps(probe.caps);
  if (probe.reading.max_texture_size > 0)
    SetMaxTextureSize(static_cast<uint32_t>(probe.reading.max_texture_size));
  SystemInfo& info = SystemInfo::Instance();
  // This function can run many times, so the old profiles are cleared before the new ones are
  // added.
  info.ClearShaderProfiles();
  info.vertex_shader_profiles.insert(probe.reading.vertex_profiles.begin(),
                                     probe.reading.vertex_profiles.end());
  info.pixel_shader_profiles.insert(probe.reading.pixel_profiles.begin(),
                                    probe.reading.pixel_profiles.end());
}

void ProbeDirect3D() {
  DCHECK_ON_APPLICATION_THREAD();
  Direct3DProbe& probe = GetDirect3DProbe();
  if (probe.done) {
    ReadDirect3DCaps();
    return;
  }
  // Set before any test, so a failed probe also counts as done and is not repeated on each call.
  probe.done = true;
  // What an earlier probe found described a device released since.
  probe.software_vertex_processing = false;
  probe.stereo_available = false;
  probe.caps = Direct3DCaps();
  probe.reading = Direct3DCapsReading();
  std::unique_ptr<Direct3DRuntime> d3d = MakeRuntime();
  if (!d3d)
    return;
  AdapterIdentity adapter;
  // Without an answer the driver check is skipped.
  if (d3d->GetAdapterIdentity(&adapter) && IsDriverTooOld(adapter.vendor_id, adapter.driver_version))
    return;
  if (StereoAvailable())
    probe.stereo_available = true;
  for (bool hardware : {true, false}) {
    Direct3DCaps caps;
    if (!d3d->TestDevice(hardware, &caps))
      continue;
    // Stored even when the device is then rejected, so a filled caps does not mean success; a
    // non-null direct3d does.
    probe.caps = caps;
    if (IsDirect3DCapsUsable(caps)) {
      // Moving the runtime out is followed by a return, so the second pass of the loop still finds
      // d3d in place.
      probe.direct3d = std::move(d3d);
      probe.software_vertex_processing = !hardware;
      ReadDirect3DCaps();
      return;
    }
  }
}

bool IsDirect3DProbeDone() {
  return GetDirect3DProbe().done;
}

void InitSoftwarePresentation() {
  Direct3DProbe& probe = GetDirect3DProbe();
  if (probe.presentation_tested)
    return;
  // As with the main probe, the flag goes up first, and a failed test leaves presentation null
  // until the cache is released.
  probe.presentation_tested = true;
  std::unique_ptr<Direct3DRuntime> d3d = MakeRuntime();
  if (d3d && d3d->TestPresentationDevice())
    probe.presentation = std::move(d3d);
}

bool TestSoftwarePresentation() {
  InitSoftwarePresentation();
  const Direct3DProbe& probe = GetDirect3DProbe();
  return probe.presentation && probe.presentation->SupportsRenderTargetFormat();
}

void ReleaseCachedDirect3D() {
  DCHECK_ON_APPLICATION_THREAD();
  NoteStartupCall("ReleaseCachedDirect3D");
  Direct3DProbe& probe = GetDirect3DProbe();
  probe.direct3d.reset();
  probe.presentation.reset();
  // The presentation object is gone, so the next use tests for it again.
  probe.presentation_tested = false;
  // With done cleared, the next ProbeDirect3D starts again from nothing. The old caps and reading
  // stay readable until then.
  probe.done = false;
}

}  // namespace lumetra
