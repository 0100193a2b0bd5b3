#include "platform/win32/module.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <string>

#include "platform/win32/text.h"

namespace {

std::string Narrow(LPCWSTR name) {
  std::string out;
  for (; *name; ++name)
    out.push_back(*name < 0x80 ? static_cast<char>(*name) : '?');
  return out;
}

bool NameMatches(const std::string& path, const std::string& wanted) {
  std::string file = ovp::LowerAscii(std::filesystem::path(path).filename().string());
  std::string want = ovp::LowerAscii(wanted);
  if (file == want)
    return true;
  const std::string dll = ".dll";
  if (want.size() > dll.size() && want.compare(want.size() - dll.size(), dll.size(), dll) == 0)
    return file == "lib" + want.substr(0, want.size() - dll.size()) + ".so";
  return false;
}

HMODULE FirstLoadAddress(dl_phdr_info* info) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type == PT_LOAD)
      return ovp::ModuleFromAddress(
          reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr));
  }
  return nullptr;
}

struct Search {
  std::string wanted;
  HMODULE found = nullptr;
};

int VisitModule(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  if (!info->dlpi_name || !*info->dlpi_name || !NameMatches(info->dlpi_name, search->wanted))
    return 0;
  search->found = FirstLoadAddress(info);
  return search->found ? 1 : 0;
}

// The program is the first object the loader lists.
HMODULE ProgramModule() {
  static HMODULE program = [] {
    HMODULE found = nullptr;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
          *static_cast<HMODULE*>(data) = FirstLoadAddress(info);
          return 1;
        },
        &found);
    return found;
  }();
  return program;
}

}  // namespace

namespace ovp {

HMODULE ModuleFromAddress(const void* address) {
  Dl_info info;
  if (!address || !dladdr(address, &info))
    return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

}  // namespace ovp

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name)
    return ProgramModule();
  Search search{Narrow(name)};
  dl_iterate_phdr(VisitModule, &search);
  return search.found;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD size) {
  std::string file;
  Dl_info info;
  if (!module || module == ProgramModule()) {
    std::error_code ec;
    file = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  } else if (dladdr(module, &info) && info.dli_fbase == module && info.dli_fname) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(info.dli_fname, ec);
    file = ec ? info.dli_fname : p.lexically_normal().string();
  }
  if (file.empty() || !path || size == 0)
    return 0;
  // Paths are UTF-8 on Linux; the platform's text is UTF-16.
  std::u16string wide = ovp::Utf8ToUtf16Lossy(file);
  if (wide.size() >= size) {
    wide.resize(size - 1);
    std::copy(wide.begin(), wide.end(), path);
    path[size - 1] = 0;
    return size;
  }
  std::copy(wide.begin(), wide.end(), path);
  path[wide.size()] = 0;
  return static_cast<DWORD>(wide.size());
}
