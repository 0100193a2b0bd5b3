#pragma once

// The plug-in library's module handle, the instance of every window class
// the library registers. Any thread. Defined by the platform layer
// (src/win/plugin_module.cc).

#include "platform/win32/win_types.h"

namespace lumetra {

// Looked up once and kept.
HINSTANCE GetPluginModuleHandle();

}  // namespace lumetra
