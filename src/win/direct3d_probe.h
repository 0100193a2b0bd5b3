#pragma once

// The Direct3D 9 probe of the renderer choice: the driver check, the test
// device, and what its capabilities say (shader profiles, quad batch size,
// the largest texture). The probe runs once per process start; the software
// back end's Direct3D presentation is tested once too.
//
// Direct3D 9 comes from a runtime object that the Direct3D stand-in
// provides through SetDirect3DRuntimeMaker; while none is installed there
// is no Direct3D and the probe reports no device.
//
// Threading: the application thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct IDirect3D9;

namespace lumetra {

// The fields of the device capabilities the probe reads, with the
// platform's bit values.
struct Direct3DCaps {
  static constexpr uint32_t kDevCapsDrawPrimTLVertex = 0x00000400;
  static constexpr uint32_t kDevCapsHwRasterization = 0x00080000;
  static constexpr uint32_t kVs20CapsPredication = 0x00000001;
  static constexpr uint32_t kPs20CapsArbitrarySwizzle = 0x00000001;
  static constexpr uint32_t kPs20CapsGradientInstructions = 0x00000002;
  static constexpr uint32_t kPs20CapsPredication = 0x00000004;
  static constexpr uint32_t kPs20CapsNoDependentReadLimit = 0x00000008;
  static constexpr uint32_t kPs20CapsNoTexInstructionLimit = 0x00000010;

  uint32_t dev_caps = 0;
  uint32_t max_streams = 0;
  // 0xFFFE0000 | major << 8 | minor, and 0xFFFF0000 | ... for pixels.
  uint32_t vertex_shader_version = 0;
  uint32_t pixel_shader_version = 0;
  uint32_t vs20_caps = 0;
  int32_t vs20_dynamic_flow_control_depth = 0;
  int32_t vs20_num_temps = 0;
  uint32_t ps20_caps = 0;
  int32_t ps20_num_temps = 0;
  uint32_t max_vertex_shader_const = 0;
  uint32_t max_texture_width = 0;
  uint32_t max_texture_height = 0;
};

// Adapter 0 as the runtime names it: the PCI vendor and the 64-bit driver
// version (high part product.version, low part sub-version.build, 16 bits
// each).
struct AdapterIdentity {
  uint32_t vendor_id = 0;
  int64_t driver_version = 0;
};

// What the probe needs of a Direct3D 9 object.
class Direct3DRuntime {
 public:
  virtual ~Direct3DRuntime() = default;
  // Adapter 0's identity; false when the query fails.
  virtual bool GetAdapterIdentity(AdapterIdentity* out) = 0;
  // A test device on adapter 0 (hardware rasterisation, the desktop window,
  // hardware or software vertex processing): its capabilities, then it is
  // released; false when none could be made.
  virtual bool TestDevice(bool hardware_vertex_processing, Direct3DCaps* caps) = 0;
  // The software back end's presentation device (windowed, lockable back
  // buffer) can be made; it is released again.
  virtual bool TestPresentationDevice() = 0;
  // X8R8G8B8 render-target surfaces on adapter 0 with hardware
  // rasterisation.
  virtual bool SupportsRenderTargetFormat() = 0;
  // The Direct3D object the back end draws with; null for a runtime that
  // only answers the probe.
  virtual IDirect3D9* object() { return nullptr; }
};

// Direct3DCreate9's counterpart: a new runtime object, or null.
using Direct3DRuntimeMaker = std::function<std::unique_ptr<Direct3DRuntime>()>;
// Installs the maker (an empty one: no Direct3D); returns the previous one.
Direct3DRuntimeMaker SetDirect3DRuntimeMaker(Direct3DRuntimeMaker maker);

// What the capabilities give the renderer.
struct Direct3DCapsReading {
  std::vector<std::string> vertex_profiles;
  std::vector<std::string> pixel_profiles;
  // 79, 37, 26 or 0 quads per batch; 0 also means no mesh shader.
  int32_t quad_batch_capacity = 0;
  bool mesh_shader = false;
  bool dithering_shader = false;
  int32_t max_texture_size = 0;
};
Direct3DCapsReading ReadCaps(const Direct3DCaps& caps);

// The probe's process-wide state.
struct Direct3DProbe {
  bool done = false;
  std::unique_ptr<Direct3DRuntime> direct3d;
  bool software_vertex_processing = false;
  bool stereo_available = false;
  Direct3DCaps caps;
  Direct3DCapsReading reading;
  // 0 until the first Direct3D window is made.
  int32_t multisample_quality_levels = 0;
  bool presentation_tested = false;
  std::unique_ptr<Direct3DRuntime> presentation;
};
Direct3DProbe& GetDirect3DProbe();

// A driver the renderer does not trust (NVIDIA, ATI and Intel drivers older
// than their minimum versions).
bool IsDriverTooOld(uint32_t vendor_id, int64_t driver_version);
bool IsDirect3DCapsUsable(const Direct3DCaps& caps);
// Publishes the shader profiles and keeps the rest of ReadCaps.
void ReadDirect3DCaps();
// Once per process; later calls only read the capabilities again.
void ProbeDirect3D();
bool IsDirect3DProbeDone();

// The software back end's Direct3D presentation, tested once per process;
// TestSoftwarePresentation answers whether it can present that way.
void InitSoftwarePresentation();
bool TestSoftwarePresentation();

// Shutdown: both Direct3D objects go and the next start probes again.
void ReleaseCachedDirect3D();

}  // namespace lumetra
