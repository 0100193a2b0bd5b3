#pragma once

// The installation id: 16 random bytes made once per user and kept in the
// browser storage as "InstanceId" (24 characters of standard base64). Its
// text form is the 32 hex digits of the bytes grouped 8-4-4-4-12.
//
// When the browser storage cannot keep the id, the id made for the process
// is reused, and a copy in the local data folder keeps it across runs, so the
// product folder does not move from call to call.
//
// Threading: the application thread (and worker threads through AppData
// file paths); the process copy is guarded by a lock.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumetra {

class BrowserStorage;

using InstanceIdBytes = std::array<uint8_t, 16>;

// The text form of the current installation id.
std::u16string GetInstanceId();
InstanceIdBytes LoadOrCreateInstanceId(BrowserStorage& storage);
std::u16string FormatInstanceId(BrowserStorage& storage);
std::u16string FormatInstanceIdText(const InstanceIdBytes& id);

std::string Base64EncodeId(const InstanceIdBytes& id);
// Standard base64 with padding, no line breaks.
std::string Base64Encode(std::string_view bytes);
// Skips characters outside the alphabet, stops at a padding "=", keeps the
// bytes a trailing partial group completes.
std::string Base64Decode(const std::string& text);

// The value |name| of the browser storage as wide text; true when it exists.
bool ReadBrowserStorageString(BrowserStorage& storage, std::u16string& value,
                              const std::u16string& name);
bool GetBrowserStorageVersion(BrowserStorage& storage, std::u16string& version);
bool SetBrowserStorageVersion(BrowserStorage& storage, const std::u16string& version);

// Forgets the process copy of the id (tests that simulate a restart).
void ForgetInstanceIdForTesting();

}  // namespace lumetra
