#pragma once

// The per-user registry: keys under HKEY_CURRENT_USER with named values,
// kept in an SQLite file in $XDG_CONFIG_HOME/orvella/ (or ~/.config/orvella/).
// Key paths and value names compare ignoring ASCII case, as the registry's
// do. A process may be marked as running in the browser's protected mode;
// it then gets a separate writable per-user root from IEGetWriteableHKCU.
//
// Threading: any thread may use the calls; each open key has its own
// connection, so one key handle is for one thread at a time. Other processes
// may use the same file; SQLite's locking serialises them.

#include <cstdint>

#include "platform/win32/win_types.h"

typedef uint32_t REGSAM;
typedef LONG LSTATUS;
typedef struct HKEY__* HKEY;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_CANTOPEN = 1011;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, WCHAR* keyClass,
                        DWORD options, REGSAM desired, void* security, HKEY* result,
                        DWORD* disposition);
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, HKEY* result);
// With |data| null only the size is reported; a buffer too small gives
// ERROR_MORE_DATA with the needed size in |*dataSize|.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* dataSize);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
LSTATUS RegCloseKey(HKEY key);

// The protected-mode browser's writable per-user root; E_FAIL when the
// process is not in protected mode. Close it with RegCloseKey.
HRESULT IEGetWriteableHKCU(HKEY* result);
HRESULT IEIsProtectedModeProcess(BOOL* result);

namespace ovp {

// The browser stand-in (or a test) says whether this process runs in the
// browser's protected mode. Off by default.
void SetProtectedModeProcess(bool on);

}  // namespace ovp
