#pragma once

// The library's entry layer: the load entry, the two exported COM entries,
// and the module state set once per process at load. The library is never
// unloaded, so that state is never torn down.

#include <mutex>

#include "platform/com/com_types.h"

extern "C" {
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid,
                                                                 LPVOID* out);
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow();
}

// Keeps the module handle and creates the module lock at process attach;
// every other reason does nothing. The loader calls it when the library is
// loaded.
BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace lumetra {

// The one process-wide lock, a recursive critical section: the plug-in
// instance is published under it, and the main-thread task queue and the
// plug-in's tab list are guarded by it. It exists from load onward.
std::recursive_mutex& ModuleLock();

// The module handle kept at load (the library's load address).
HINSTANCE GetModuleInstance();

}  // namespace lumetra
