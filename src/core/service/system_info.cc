/*
 * Gathers facts about the machine, its processor, renderer and displays, and puts them into the
 * ClientInfo messages. The processor facts take two steps: FillSystemArchInfo probes the system
 * into the arch record, and GetSystemArchInfo later translates that record into a message, which
 * stays empty until an architecture has been read. Renderer facts go straight into renderer_info,
 * and each renderer update refreshes the displays too. The remaining functions answer separate
 * questions about the renderer's name, the operating system and the running process.
 */
#include "src/core/service/system_info.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>

#include "common/proto/PyrraxInterface.pb.h"
#include "platform/win32/monitor.h"
#include "platform/win32/registry.h"
#include "platform/win32/text.h"
#include "src/core/app/screen.h"
#include "src/core/app/startup_trace.h"

namespace lumetra {

SystemInfo& SystemInfo::Instance() {
  // Allocated once and never deleted, so the reference stays valid even while other static objects
  // are destroyed at exit.
  static SystemInfo* info = new SystemInfo;
  return *info;
}

void FillSystemArchInfo(SystemInfo& info) {
  NoteStartupCall("FillSystemArchInfo");
  utsname name;
  if (uname(&name) == 0)
    info.arch.architecture = name.machine;
  // sysconf gives -1 on failure, which becomes one core. The count is of logical processors
  // online, so hardware threads are included.
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  info.arch.cores = cores > 0 ? static_cast<int32_t>(cores) : 1;
  struct sysinfo facts;
  // totalram counts units of mem_unit bytes; widening it before the multiplication keeps the
  // product from overflowing where long has 32 bits.
  if (sysinfo(&facts) == 0)
    info.arch.physicalMemory = static_cast<uint64_t>(facts.totalram) * facts.mem_unit;
  info.arch.cpuVendor.clear();
  info.arch.simd = false;
  // One thread per core is the value kept on other processors or when CPUID is unavailable;
  // GetSystemArchInfo divides by it, so it must not be zero.
  info.arch.threadsPerCore = 1;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    const unsigned max_leaf = a;
    // CPUID leaf 0 returns the twelve vendor letters in the order EBX, EDX, ECX, hence b, d, c
    // below. The thirteenth byte stays zero and ends the string.
    char vendor[13] = {};
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    info.arch.cpuVendor = vendor;
    unsigned b1 = 0, d1 = 0, a4 = 0;
    if (__get_cpuid(1, &a, &b1, &c, &d1))
      info.arch.simd = (d1 >> 25) & 1;
    // Leaf 4 is read only if the processor reports it; otherwise a4 stays 0, and GetThreadsPerCore
    // checks max_leaf before using it.
    if (max_leaf >= 4)
      __cpuid_count(4, 0, a4, b, c, d);
    info.arch.threadsPerCore = GetThreadsPerCore(info.arch.cpuVendor, b1, d1, max_leaf, a4);
  }
#endif
  // The highest clock of the first processor, in kHz.
  std::ifstream max_freq("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  // A missing or unreadable file leaves clockMhz as it was. A reading of 3600000 kHz is stored as
  // 3600 MHz.
  long long khz = 0;
  if (max_freq >> khz && khz > 0)
    info.arch.clockMhz = static_cast<int32_t>(std::min<long long>(khz / 1000, INT32_MAX));
}

// Works on raw CPUID register values alone, so it needs no access to the processor. Without the
// hyper-threading bit the result is 1; with it, 2, unless the Intel branch derives a finer figure.
uint32_t GetThreadsPerCore(const std::string& vendor, uint32_t leaf1_ebx, uint32_t leaf1_edx,
                           uint32_t max_leaf, uint32_t leaf4_eax) {
  const bool hyper_threading = (leaf1_edx >> 28) & 1;
  uint32_t threads = hyper_threading ? 2 : 1;
  if (vendor == "GenuineIntel" && hyper_threading && max_leaf >= 4) {
    // Both fields describe one package, and the core field holds the count minus one. With 16
    // logical processors and a field of 7, there are 8 cores and 16 / 8 = 2 threads.
    const uint32_t logical = (leaf1_ebx >> 16) & 0xFF;
    const uint32_t cores = ((leaf4_eax >> 26) & 0x3F) + 1;
    threads = logical / cores;
  }
  // The integer division gives 0 when the core field exceeds the logical count, as with 8 / 16;
  // callers divide by the result, so it is raised to 1.
  return threads == 0 ? 1 : threads;
}

void SystemInfo::FillRendererInfo(int32_t kind, const RendererFacts& facts) {
  renderer_info.set_mode_autoselected(facts.autoselected);
  // Bytes become KB by the shift, so 268435456 bytes give 262144; larger sizes are capped to fit
  // the signed field.
  renderer_info.set_graphics_memory_kb(
      static_cast<int32_t>(std::min<uint64_t>(facts.videoMemoryBytes >> 10, INT32_MAX)));
  switch (kind) {
    case ClientInfo::kRendererOpenGl:
    case ClientInfo::kRendererDirect3d:
      // A back end that could not read its device leaves the earlier text.
      if (!facts.version.empty())
        renderer_info.set_renderer_version(facts.version);
      if (!facts.vendor.empty())
        renderer_info.set_gpu_vendor(facts.vendor);
      renderer_info.set_max_vshader_version(GetBestShaderProfile(false));
      renderer_info.set_max_pshader_version(GetBestShaderProfile(true));
      break;
    case ClientInfo::kRendererPixoDx:
    case ClientInfo::kRendererPixomatic:
      renderer_info.set_gpu_vendor(kind == ClientInfo::kRendererPixoDx ? "PixoDX" : "Pixomatic");
      renderer_info.set_renderer_version("Pixomatic 2");
      renderer_info.set_max_vshader_version("none");
      renderer_info.set_max_pshader_version("none");
      break;
    default:
      break;
  }
  UpdateDisplays();
}

// The old display entry is cleared before any early return, so a missing screen or empty bounds
// leaves the monitor count without details rather than with outdated ones.
void SystemInfo::UpdateDisplays() {
  renderer_info.set_num_displays(GetSystemMetrics(SM_CMONITORS));
  renderer_info.clear_display_info();
  std::shared_ptr<Screen> screen = Screen::GetForForegroundWindow();
  if (!screen)
    return;
  const LmRect bounds = screen->GetBounds();
  constexpr float kEpsilon = 1.1920929e-7f;
  if (bounds.width < kEpsilon || bounds.height < kEpsilon)
    return;
  ClientInfo::DisplayInfo* display = renderer_info.add_display_info();
  display->set_screen_width_pixels(static_cast<int32_t>(bounds.width));
  display->set_screen_height_pixels(static_cast<int32_t>(bounds.height));
  display->set_color_depth(screen->GetColorDepth());
}

// Walks a fixed preference list and returns the first profile present in the set, so the order of
// the list decides. With ps_2_0 and ps_3_0 both present, the pixel result is ps_3_0.
std::string SystemInfo::GetBestShaderProfile(bool pixel) const {
  static constexpr const char* kVertexOrder[] = {"vp40",   "arbvp1", "vs_3_0", "vs_2_x",
                                                 "vs_2_a", "vs_2_0", "vs_1_1"};
  static constexpr const char* kPixelOrder[] = {"fp40",   "arbfp1", "ps_3_x", "ps_3_0",
                                                "ps_2_x", "ps_2_b", "ps_2_a", "ps_2_0",
                                                "ps_1_4", "ps_1_3", "ps_1_2", "ps_1_1"};
  const std::set<std::string>& profiles = pixel ? pixel_shader_profiles : vertex_shader_profiles;
  if (pixel) {
    for (const char* name : kPixelOrder)
      if (profiles.count(name))
        return name;
  } else {
    for (const char* name : kVertexOrder)
      if (profiles.count(name))
        return name;
  }
  return "unknown";
}

void SystemInfo::GetSystemArchInfo(ClientInfo::SystemArchInfo& out) const {
  out.Clear();
  if (arch.architecture.empty())
    return;
  const std::string& a = arch.architecture;
  if (a == "x86_64" || a == "amd64")
    out.set_cpu_arch(ClientInfo::kCpuArchX64);
  else if (a.size() == 4 && a[0] == 'i' && a.substr(2) == "86")
    out.set_cpu_arch(ClientInfo::kCpuArchX86);
  else if (a == "ia64")
    out.set_cpu_arch(ClientInfo::kCpuArchIA64);
  else if (a.rfind("ppc", 0) == 0)
    out.set_cpu_arch(ClientInfo::kCpuArchPPC);
  else
    out.set_cpu_arch(ClientInfo::kCpuArchUnknown);
  out.set_cpu_vendor(arch.cpuVendor);
  out.set_simd_supported(arch.simd);
  if (arch.clockMhz > 0)
    out.set_clock_speed_mhz(arch.clockMhz);
  if (arch.cores > 0) {
    out.set_num_logical_cores(arch.cores);
    // Logical processors are divided by threads per core: 8 with 2 threads each are reported as 4
    // physical cores.
    out.set_num_physical_cores(arch.cores / static_cast<int32_t>(arch.threadsPerCore));
  }
  if (arch.physicalMemory > 0)
    out.set_system_physical_ram_kb(static_cast<int32_t>(
        std::min<uint64_t>(arch.physicalMemory / 1024, INT32_MAX)));
}

// These names differ from the vendor text FillRendererInfo stores: kRendererPixoDx is PixomaticDX
// here but PixoDX there, so the two can't be compared.
std::u16string GetRendererName(int32_t renderer_kind) {
  switch (renderer_kind) {
    case ClientInfo::kRendererOpenGl:
      return u"OpenGL";
    case ClientInfo::kRendererDirect3d:
      return u"Direct3D";
    case ClientInfo::kRendererPixoDx:
      return u"PixomaticDX";
    case ClientInfo::kRendererPixomatic:
      return u"Pixomatic";
    case ClientInfo::kRendererUnknownSwOnly:
      return u"Unknown software";
    default:
      return u"Unknown";
  }
}

std::string GetOsDisplayName() {
  // Never destroyed: service heartbeats may still ask while the process exits.
  static const std::string* name = new std::string([] {
    std::ifstream release("/etc/os-release");
    std::string line;
    const std::string key = "PRETTY_NAME=";
    while (std::getline(release, line)) {
      // A line shorter than the key simply compares unequal, so short and blank lines are skipped.
      if (line.compare(0, key.size(), key) != 0)
        continue;
      std::string value = line.substr(key.size());
      // The size check keeps a lone quote from counting as both the opening and closing one. An
      // empty value doesn't end the search; uname supplies the name if no line does.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      if (!value.empty())
        return value;
    }
    utsname uts;
    if (uname(&uts) == 0)
      return std::string(uts.sysname) + " " + uts.release;
    return std::string("Linux");
  }());
  return *name;
}

bool IsProcessImageName(const std::u16string& name) {
  char path[PATH_MAX];
  // readlink adds no terminator, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0)
    return false;
  const std::string exe(path, static_cast<size_t>(n));
  // Without a slash, npos + 1 wraps to 0 and the whole path is taken as the file name.
  const std::string file = exe.substr(exe.find_last_of('/') + 1);
  return ovp::EqualsIgnoringAsciiCase(ovp::Utf8ToUtf16Lossy(file), name);
}

bool IsProtectedModeProcess() {
  BOOL on = 0;
  // A failed query counts as not protected; the flag is read only after success.
  return SUCCEEDED(IEIsProtectedModeProcess(&on)) && on;
}

}  // namespace lumetra
