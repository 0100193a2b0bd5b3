#include "src/win/platform_services.h"

#include <dlfcn.h>

namespace lumetra {

HINSTANCE GetPluginModuleHandle() {
  // The handle of a loaded library is its base address, which the dynamic
  // loader reports for any address inside it.
  static const HINSTANCE module = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetPluginModuleHandle), &info) == 0)
      return static_cast<HINSTANCE>(nullptr);
    return static_cast<HINSTANCE>(info.dli_fbase);
  }();
  return module;
}

}  // namespace lumetra
