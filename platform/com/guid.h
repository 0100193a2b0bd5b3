#pragma once

// GUID text in the registry form "{8-4-4-4-12}" (upper-case hex on output,
// either case on input) and new random GUIDs.

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/com_types.h"

namespace ovp {

std::string GuidToString(const GUID& guid);
std::u16string GuidToU16String(const GUID& guid);
// Accepts exactly "{8-4-4-4-12}"; anything else gives no value.
std::optional<GUID> ParseGuid(std::string_view text);
std::optional<GUID> ParseGuid(std::u16string_view text);

}  // namespace ovp

// Writes the braced text and its terminator; returns the characters written
// with the terminator, or 0 when |max| is below 39.
int StringFromGUID2(REFGUID guid, LPOLESTR out, int max);
// S_OK, or CO_E_CLASSSTRING for text that is not a braced GUID.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out);
// A new random (version 4) GUID.
HRESULT CoCreateGuid(GUID* out);
