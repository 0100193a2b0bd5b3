#include "src/core/app/plugin_module.h"

#include "platform/win32/module.h"

namespace lumetra {

HINSTANCE GetPluginModuleHandle() {
  // Asked once: the library is never unloaded, so the handle stays valid.
  static const HINSTANCE module = GetModuleHandleW(u"orvella.dll");
  return module;
}

}  // namespace lumetra
