#pragma once

// The system facts that client information reports: processor architecture
// and memory, the operating system's display name, and whether the browser
// runs in protected mode. A first form: the client-information record of
// the service protocol fills in the rest.
//
// Threading: the application thread.

#include <cstdint>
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

  ArchInfo arch;

 private:
  SystemInfo() = default;
};

void FillSystemArchInfo(SystemInfo& info);
// UTF-8, worked out once: the distribution's name, else kernel name and
// release.
std::string GetOsDisplayName();
bool IsProtectedModeProcess();

}  // namespace lumetra
