/*
 * Answers module handle and file name queries from the ELF loader's list of loaded objects. A
 * handle is the base address that dladdr reports, whichever way the module was found, so handles
 * can be compared directly. GetModuleHandleW only searches what is already loaded, and a null name
 * or handle stands for the program itself.
 */
#include "platform/win32/module.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/win32/text.h"

namespace {

// Each UTF-16 unit outside ASCII becomes '?', so such names in effect find no module.
std::string Narrow(LPCWSTR name) {
  std::string out;
  for (; *name; ++name)
    out.push_back(*name < 0x80 ? static_cast<char>(*name) : '?');
  return out;
}

HMODULE FirstLoadAddress(dl_phdr_info* info) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type == PT_LOAD)
      return ovp::ModuleFromAddress(
          reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr));
  }
  return nullptr;
}

// The names a module may go by, made before the walk: the loader holds its
// lock while it calls back, so the callback must not allocate (a malloc
// hook that walks the loaded objects would wait on that lock for ever).
struct Search {
  explicit Search(const std::string& name) : wanted(name) {
    const std::string dll = ".dll";
    // "Foo.DLL" also looks for "libFoo.so": the ending is compared in lower case, while the stem
    // keeps its own. A bare ".dll" gets no second name.
    std::string lower = ovp::LowerAscii(name);
    if (lower.size() > dll.size() && lower.compare(lower.size() - dll.size(), dll.size(), dll) == 0)
      shared = "lib" + name.substr(0, name.size() - dll.size()) + ".so";
  }
  std::string wanted;
  std::string shared;
  HMODULE found = nullptr;
};

// Only the last part of the loaded path is compared, so a wanted name with a slash in it matches
// nothing.
bool NameMatches(std::string_view path, const Search& search) {
  size_t slash = path.rfind('/');
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return ovp::EqualsIgnoringAsciiCase(file, search.wanted) ||
         (!search.shared.empty() && ovp::EqualsIgnoringAsciiCase(file, search.shared));
}

int VisitModule(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  // The loader lists the program with an empty name, so it is passed over here; ProgramModule
  // finds it by its place in the list.
  if (!info->dlpi_name || !*info->dlpi_name || !NameMatches(info->dlpi_name, *search))
    return 0;
  search->found = FirstLoadAddress(info);
  // A nonzero return ends the walk at the first match.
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
  Search search(Narrow(name));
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
  // A ten-character path in a buffer of 10 is cut to nine and a terminator and returns 10, the
  // buffer's size; a buffer of 11 holds it whole. A result equal to |size| thus means the path was
  // cut.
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
