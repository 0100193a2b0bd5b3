#include "src/core/service/system_info.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>

#include "common/proto/PyrraxInterface.pb.h"
#include "platform/win32/registry.h"
#include "platform/win32/text.h"
#include "src/core/app/startup_trace.h"

namespace lumetra {

SystemInfo& SystemInfo::Instance() {
  static SystemInfo* info = new SystemInfo;
  return *info;
}

void FillSystemArchInfo(SystemInfo& info) {
  NoteStartupCall("FillSystemArchInfo");
  utsname name;
  if (uname(&name) == 0)
    info.arch.architecture = name.machine;
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  info.arch.cores = cores > 0 ? static_cast<int32_t>(cores) : 1;
  struct sysinfo facts;
  if (sysinfo(&facts) == 0)
    info.arch.physicalMemory = static_cast<uint64_t>(facts.totalram) * facts.mem_unit;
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
  if (arch.cores > 0)
    out.set_num_logical_cores(arch.cores);
  if (arch.physicalMemory > 0)
    out.set_system_physical_ram_kb(static_cast<int32_t>(
        std::min<uint64_t>(arch.physicalMemory / 1024, INT32_MAX)));
}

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
      if (line.compare(0, key.size(), key) != 0)
        continue;
      std::string value = line.substr(key.size());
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
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0)
    return false;
  const std::string exe(path, static_cast<size_t>(n));
  const std::string file = exe.substr(exe.find_last_of('/') + 1);
  return ovp::EqualsIgnoringAsciiCase(ovp::Utf8ToUtf16Lossy(file), name);
}

bool IsProtectedModeProcess() {
  BOOL on = 0;
  return SUCCEEDED(IEIsProtectedModeProcess(&on)) && on;
}

}  // namespace lumetra
