#pragma once

// Parts of a URL, as the shell's URL helpers give them.

#include "platform/com/com_types.h"

constexpr DWORD URL_PART_SCHEME = 1;
constexpr DWORD URL_PART_HOSTNAME = 2;

// Writes the part and its terminator into |out|, whose room in characters
// |*size| gives, and sets |*size| to the part's length. When the part does
// not fit, E_POINTER with |*size| set to the room it needs (terminator
// included). E_FAIL when the URL has no such part, E_INVALIDARG when it is no
// URL at all or |part| is not offered.
HRESULT UrlGetPartW(LPCWSTR url, LPWSTR out, DWORD* size, DWORD part, DWORD flags);
