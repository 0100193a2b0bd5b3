#pragma once

// The system facts that client information reports: processor architecture
// and memory, the operating system's display name, and whether the browser
// runs in protected mode. A first form: the client-information record of
// the service protocol fills in the rest.
//
// Threading: the application thread.

#include <cstdint>
#include <set>
#include <string>

namespace lumetra {

class SystemInfo {
 public:
  struct ArchInfo {
    std::string architecture;  // "x86_64", ...
    int32_t cores = 0;
    uint64_t physicalMemory = 0;  // bytes
  };

  static SystemInfo& Instance();

  // Records the renderer kind that draws the windows (the numbers of
  // RendererKind); the renderer information is filled for it later.
  void SetRenderer(int32_t kind) { renderer = kind; }
  void ClearShaderProfiles() {
    vertex_shader_profiles.clear();
    pixel_shader_profiles.clear();
  }

  ArchInfo arch;
  int32_t renderer = 0;
  // The shader models the renderer's device supports ("vs_2_0", "ps_1_4").
  std::set<std::string> vertex_shader_profiles;
  std::set<std::string> pixel_shader_profiles;

 private:
  SystemInfo() = default;
};

void FillSystemArchInfo(SystemInfo& info);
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
