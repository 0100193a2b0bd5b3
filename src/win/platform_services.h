#pragma once

// Small platform services that the rest of the program calls as plain
// functions.

#include "platform/win32/win_types.h"

namespace lumetra {

// The module handle of the plug-in library, looked up once and kept; the
// instance of every window class the library registers. Any thread.
HINSTANCE GetPluginModuleHandle();

}  // namespace lumetra
