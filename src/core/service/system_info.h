#pragma once

// The system facts that client information reports: processor and memory,
// the renderer in use with its adapter, video memory, screens and shader
// profiles, the operating system's display name, and whether the browser
// runs in protected mode.
//
// Threading: the application thread.

#include <cstdint>
#include <set>
#include <string>

#include "common/proto/PyrraxInterface.pb.h"

namespace lumetra {

class SystemInfo {
 public:
  struct ArchInfo {
    std::string architecture;  // "x86_64", ...
    int32_t cores = 0;
    uint64_t physicalMemory = 0;  // bytes
    std::string cpuVendor;        // "GenuineIntel"; empty when unknown
    bool simd = false;            // SSE
    int32_t clockMhz = 0;         // the first processor's highest; 0 when unknown
    uint32_t threadsPerCore = 1;
  };

  // What a render back end found out about its device, for FillRendererInfo.
  struct RendererFacts {
    std::string version;  // GL_VERSION, the DirectX version, ...
    std::string vendor;   // GL_VENDOR, the adapter description, ...
    uint64_t videoMemoryBytes = 0;
    bool autoselected = true;
  };

  static SystemInfo& Instance();

  // Records the renderer kind that draws the windows (the numbers of
  // RendererKind); the renderer information is filled for it later.
  void SetRenderer(int32_t kind) { renderer = kind; }
  // Refills renderer_info for |kind| from what its back end found (software
  // kinds need nothing), then the screens (UpdateDisplays). Fields the
  // kind does not set keep their earlier values.
  void FillRendererInfo(int32_t kind, const RendererFacts& facts);
  // The monitor count and the screen of the foreground window.
  void UpdateDisplays();
  // The best profile of the vertex or pixel set; "unknown" when the set has
  // none of the known names.
  std::string GetBestShaderProfile(bool pixel) const;
  void ClearShaderProfiles() {
    vertex_shader_profiles.clear();
    pixel_shader_profiles.clear();
  }

  // The processor and memory as the client description reports them.
  void GetSystemArchInfo(ClientInfo::SystemArchInfo& out) const;

  ArchInfo arch;
  int32_t renderer = 0;
  // The renderer's adapter, screens and shader models, filled by the
  // renderer once it is chosen; empty before.
  ClientInfo::RendererInfo renderer_info;
  // The shader models the renderer's device supports ("vs_2_0", "ps_1_4").
  std::set<std::string> vertex_shader_profiles;
  std::set<std::string> pixel_shader_profiles;

 private:
  SystemInfo() = default;
};

void FillSystemArchInfo(SystemInfo& info);
// Threads per core from the processor identification: for Intel with
// hyper-threading and leaf 4, logical processors per package over cores
// per package; else 2 with hyper-threading, 1 without (never 0).
uint32_t GetThreadsPerCore(const std::string& vendor, uint32_t leaf1_ebx, uint32_t leaf1_edx,
                           uint32_t max_leaf, uint32_t leaf4_eax);
// UTF-8, worked out once: the distribution's name, else kernel name and
// release.
std::string GetOsDisplayName();
// The display name of a renderer kind (the numbers of RendererKind):
// "OpenGL", "Direct3D", "PixomaticDX", "Pixomatic", "Unknown software";
// "Unknown" for any other number.
std::u16string GetRendererName(int32_t renderer_kind);
bool IsProtectedModeProcess();
// The running program's file name equals |name|, ignoring ASCII case.
bool IsProcessImageName(const std::u16string& name);
// The system is as recent as the renderer's Direct3D probe asks for; this
// one always is.
inline bool IsOsXpSp2OrLater() {
  return true;
}
// The system presents windowed Direct3D devices as the newer systems do.
inline bool IsOsVistaOrLater() {
  return true;
}

}  // namespace lumetra
