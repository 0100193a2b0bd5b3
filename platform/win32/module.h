#pragma once

// Loaded modules. A module handle is the load address of a shared library
// (or of the program); its file name is the library's path. A Windows name
// such as "orvella.dll" also finds our "liborvella.so".

#include "platform/com/com_types.h"

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// The program for a null name, else the loaded module of that file name;
// null when none is loaded.
HMODULE GetModuleHandleW(LPCWSTR name);
// Writes the module's path (the program's for null) and returns its length.
// A path that does not fit is cut to size - 1 characters and terminated, and
// the result is |size|. 0 when the handle names no module.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD size);

namespace ovp {

// The handle of the module that holds |address| (code or data), or null.
HMODULE ModuleFromAddress(const void* address);

}  // namespace ovp
