/*
 * Finds or makes the installation id and converts it between bytes, base64 and grouped hex. The
 * browser storage is asked first, then the copy held by the process, then the fallback file, and
 * only then is a new id made. Whatever was found outside the browser storage is offered back to
 * it, and the file is written only if that fails. The base64 routines serve both stores, and the
 * version accessors at the end use the same browser storage.
 */
#include "src/core/app/instance_id.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>

#include "src/core/app/app_data.h"
#include "src/core/app/browser_storage.h"
#include "src/core/app/create_guid.h"
#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

constexpr char kInstanceIdName[] = "InstanceId";
constexpr char kVersionName[] = "Version";
constexpr char16_t kFallbackFileName[] = u"Orvella/instance-id";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The mutex and the id live in function-local statics, so they are constructed on first use,
// whatever the order of static initialization elsewhere. ProcessId must be touched only with this
// mutex held.
std::mutex& ProcessIdMutex() {
  static std::mutex m;
  return m;
}
std::optional<InstanceIdBytes>& ProcessId() {
  static std::optional<InstanceIdBytes> id;
  return id;
}

// A new GUID's 16 bytes in memory order.
InstanceIdBytes NewIdBytes() {
  GUID guid = CreateGuid();
  InstanceIdBytes bytes;
  // The raw copy below is valid only while the GUID struct has exactly the 16 bytes of the id.
  static_assert(sizeof(guid) == bytes.size());
  std::memcpy(bytes.data(), &guid, bytes.size());
  return bytes;
}

std::optional<InstanceIdBytes> Decode(const std::string& text) {
  std::string bytes = Base64Decode(text);
  // The decoder skips foreign characters and never fails, so the length is the only test for
  // damage. Empty text decodes to 0 bytes and is rejected here too.
  if (bytes.size() != 16)
    return std::nullopt;
  InstanceIdBytes id;
  for (size_t i = 0; i < id.size(); ++i)
    id[i] = static_cast<uint8_t>(bytes[i]);
  return id;
}

// The copy of the id beside the product folders, for when the browser
// storage cannot keep it. Empty path when the local data folder is unknown.
std::string FallbackPath() {
  std::u16string local = AppData::Instance().GetLocalDataFolder();
  if (local.empty() || local == u"/")
    return {};
  return WideToUtf8String(local + u"/" + kFallbackFileName);
}

std::optional<InstanceIdBytes> ReadFallback() {
  std::string path = FallbackPath();
  if (path.empty())
    return std::nullopt;
  std::ifstream file(path);
  std::string text;
  // A missing or unreadable file leaves |text| empty, which Decode turns into "no id", so no
  // separate open check is needed.
  std::getline(file, text);
  return Decode(text);
}

void WriteFallback(const InstanceIdBytes& id) {
  std::string path = FallbackPath();
  if (path.empty())
    return;
  std::string folder = path.substr(0, path.rfind('/'));
  if (!CreatePrivateFolders(Utf8ToWideString(folder)))
    return;
  // The id goes to a temporary file in the same folder and is renamed over the real one, so a
  // reader finds the old content or the complete new line, never a partial one.
  std::string temp = path + ".tmp";
  // Mode 0600 limits a newly created file to its owner, and O_NOFOLLOW makes the open fail if the
  // temporary name is a symbolic link.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return;
  std::string text = Base64EncodeId(id) + "\n";
  // A short write counts as failure; the temporary file is then removed and an existing copy stays
  // as it was.
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written || rename(temp.c_str(), path.c_str()) != 0)
    unlink(temp.c_str());
}

}  // namespace

InstanceIdBytes LoadOrCreateInstanceId(BrowserStorage& storage) {
  std::string stored;
  if (storage.Get(kInstanceIdName, stored)) {
    if (std::optional<InstanceIdBytes> id = Decode(stored)) {
      std::lock_guard<std::mutex> lock(ProcessIdMutex());
      // A valid stored id replaces the process copy, so later calls keep returning it even if the
      // storage stops answering.
      ProcessId() = *id;
      return *id;
    }
  }
  // Absent or damaged: reuse the id this process (or, failing that, an
  // earlier run) already made before making a new one.
  std::lock_guard<std::mutex> lock(ProcessIdMutex());
  // The lock is held through lookup, creation and saving, so two threads that both find the
  // storage empty end up with the same id.
  std::optional<InstanceIdBytes>& kept = ProcessId();
  if (!kept) {
    std::optional<InstanceIdBytes> earlier = ReadFallback();
    kept = earlier ? *earlier : NewIdBytes();
  }
  // Tried on each call that found no valid stored id, so the id moves into the browser storage
  // once that accepts writes again.
  if (!storage.Set(kInstanceIdName, Base64EncodeId(*kept)))
    WriteFallback(*kept);
  return *kept;
}

std::u16string FormatInstanceIdText(const InstanceIdBytes& id) {
  uint32_t words[4];
  for (int w = 0; w < 4; ++w) {
    // Bytes are joined most significant first, so the text follows their order on any processor:
    // 00 01 02 ... 0f gives "00010203-0405-0607-0809-0a0b0c0d0e0f". Those 36 characters and the
    // terminator fit the buffer of 40.
    words[w] = (uint32_t{id[w * 4]} << 24) | (uint32_t{id[w * 4 + 1]} << 16) |
               (uint32_t{id[w * 4 + 2]} << 8) | uint32_t{id[w * 4 + 3]};
  }
  char text[40];
  std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%04x-%04x%08x", words[0], words[1] >> 16,
                words[1] & 0xFFFF, words[2] >> 16, words[2] & 0xFFFF, words[3]);
  return Utf8ToWideString(text);
}

std::u16string FormatInstanceId(BrowserStorage& storage) {
  return FormatInstanceIdText(LoadOrCreateInstanceId(storage));
}

std::u16string GetInstanceId() {
  return FormatInstanceId(GetBrowserStorage());
}

std::string Base64EncodeId(const InstanceIdBytes& id) {
  return Base64Encode(std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups of three: 16 bytes give 18 / 3 * 4 = 24 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto byte = [&](size_t i) { return uint32_t{static_cast<unsigned char>(bytes[i])}; };
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes of the last group stay zero. The single byte 0x4D gives the group 0x4D0000,
    // whose first two sextets are 19 and 16, so the output is "TQ==".
    uint32_t group = byte(i) << 16;
    size_t count = bytes.size() - i < 3 ? bytes.size() - i : 3;
    if (count > 1)
      group |= byte(i + 1) << 8;
    if (count > 2)
      group |= byte(i + 2);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += count > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out += count > 2 ? kAlphabet[group & 63] : '=';
  }
  return out;
}

std::string Base64Decode(const std::string& text) {
  static const auto table = [] {
    std::array<int8_t, 256> t;
    t.fill(-1);
    for (int i = 0; i < 64; ++i)
      t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return t;
  }();
  std::string out;
  uint32_t group = 0;
  int filled = 0;
  for (char c : text) {
    // With fewer than two characters pending, "=" cannot be padding; it falls through and is
    // skipped like any character outside the alphabet.
    if (c == '=' && filled >= 2)
      break;
    // The cast keeps bytes above 0x7F from becoming negative indexes where char is signed.
    int8_t v = table[static_cast<uint8_t>(c)];
    if (v < 0)
      continue;
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++filled == 4) {
      out += static_cast<char>((group >> 16) & 0xFF);
      out += static_cast<char>((group >> 8) & 0xFF);
      out += static_cast<char>(group & 0xFF);
      group = 0;
      filled = 0;
    }
  }
  // Two pending characters hold 12 bits, enough for one byte, and three hold 18, enough for two.
  // "TQ" leaves 0x4D0, shifted by 12 to 0x4D0000, which yields 0x4D. A single pending character
  // has only 6 bits and is dropped.
  if (filled >= 2) {
    group <<= 6 * (4 - filled);
    out += static_cast<char>((group >> 16) & 0xFF);
    if (filled == 3)
      out += static_cast<char>((group >> 8) & 0xFF);
  }
  return out;
}

bool ReadBrowserStorageString(BrowserStorage& storage, std::u16string& value,
                              const std::u16string& name) {
  std::string utf8_name, utf8_value;
  if (!WideToUtf8(name, utf8_name) || !storage.Get(utf8_name, utf8_value))
    return false;
  return Utf8ToWide(value, utf8_value);
}

bool GetBrowserStorageVersion(BrowserStorage& storage, std::u16string& version) {
  return ReadBrowserStorageString(storage, version, Utf8ToWideString(kVersionName));
}

bool SetBrowserStorageVersion(BrowserStorage& storage, const std::u16string& version) {
  std::string utf8;
  return WideToUtf8(version, utf8) && storage.Set(kVersionName, utf8);
}

void ForgetInstanceIdForTesting() {
  std::lock_guard<std::mutex> lock(ProcessIdMutex());
  // Clears only the process copy; the browser storage and the fallback file can still supply the
  // old id.
  ProcessId().reset();
}

}  // namespace lumetra
