#pragma once

// COM initialisation per thread. Each thread keeps a count of its
// CoInitialize(Ex) calls: the first answers S_OK, later ones S_FALSE, one
// asking for the other concurrency model RPC_E_CHANGED_MODE (and is not
// counted), and CoUninitialize gives one back. Objects are called directly on
// whichever thread holds them; apartments that marshal calls build on this.

#include "platform/com/com_types.h"

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit);
// CoInitializeEx with COINIT_APARTMENTTHREADED.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

namespace ovp {

enum class ApartmentKind { kNone, kSingleThreaded, kMultiThreaded };

// What the calling thread has initialised, and how often.
ApartmentKind CurrentApartmentKind();
int ComInitCount();

}  // namespace ovp
