/*
 * Finds the folder of the binary holding this code by asking dladdr about one of its own
 * functions, and looks symbols up with dlsym.
 */
#include "src/core/app/side_library.h"

#include <dlfcn.h>

namespace lumetra {

std::string PathBesideThisLibrary(const char* file_name) {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&PathBesideThisLibrary), &info) || !info.dli_fname)
    return file_name;
  const std::string self = info.dli_fname;
  const size_t slash = self.rfind('/');
  // The slash is kept: "/a/b/self.so" and "x.so" give "/a/b/x.so".
  return slash == std::string::npos ? file_name : self.substr(0, slash + 1) + file_name;
}

void* LibrarySymbol(void* library, const char* name) {
  return dlsym(library, name);
}

}  // namespace lumetra
