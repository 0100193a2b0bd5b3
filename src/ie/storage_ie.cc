/*
 * Keeps small string settings as registry values and hands out one lazily created store for the
 * process. Get, Set and Remove share a pattern: convert the UTF-8 name to UTF-16, make sure the
 * key is open, then do a single registry operation, with false for a failed conversion or open.
 * The migration reads through the same interface and writes what it finds into the newer settings
 * store.
 */
#include "src/ie/storage_ie.h"

#include <memory>
#include <vector>

#include "src/core/app/application_thread.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "src/core/service/system_info.h"

namespace lumetra {

namespace {

constexpr char16_t kStorageKeyPath[] = u"Software\\orvella\\lumetra\\Storage";

// Never destroyed, as the settings store: the application thread may still
// use it while the process exits.
std::unique_ptr<BrowserStorage>& KeptStorage() {
  // Only the pointer's holder lives for ever; the store inside can be reset, and the next
  // GetBrowserStorage call then makes a new one. References obtained before a reset dangle.
  static auto* storage = new std::unique_ptr<BrowserStorage>;
  return *storage;
}

}  // namespace

BrowserStorage& GetBrowserStorage() {
  DCHECK_ON_APPLICATION_THREAD();
  std::unique_ptr<BrowserStorage>& storage = KeptStorage();
  if (!storage)
    storage = std::make_unique<StorageIE>();
  return *storage;
}

void ResetBrowserStorageForTesting() {
  KeptStorage().reset();
}

void MigrateLegacyBrowserStorage(Storage& to) {
  StorageIE::MigrateLegacyValues(GetBrowserStorage(), to);
}

StorageIE::~StorageIE() {
  if (key)
    RegCloseKey(key);
}

bool StorageIE::OpenKey() {
  DCHECK_ON_APPLICATION_THREAD();
  if (key)
    return true;
  HKEY root = HKEY_CURRENT_USER;
  HKEY writeable = nullptr;
  if (IsProtectedModeProcess()) {
    // A success code with a null handle also counts as failure, so a protected process never falls
    // back to the ordinary root.
    if (FAILED(IEGetWriteableHKCU(&writeable)) || !writeable)
      return false;
    root = writeable;
  }
  LSTATUS status = RegCreateKeyExW(root, kStorageKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   MAXIMUM_ALLOWED, nullptr, &key, nullptr);
  // This root handle was opened for us and must be closed on success and failure alike. The subkey
  // handle stays valid without it. The predefined HKEY_CURRENT_USER needs no closing, hence the
  // separate variable.
  if (writeable)
    RegCloseKey(writeable);
  if (status != ERROR_SUCCESS) {
    key = nullptr;
    return false;
  }
  return true;
}

bool StorageIE::Get(const std::string& name, std::string& value) {
  DCHECK_ON_APPLICATION_THREAD();
  std::u16string wide_name;
  if (!Utf8ToWide(wide_name, name) || !OpenKey())
    return false;
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExW(key, wide_name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  // One spare unit covers text without a terminator and an odd byte count. "ab" stored with its
  // terminator is 6 bytes, so the buffer gets 4 units and the second query is offered 8 bytes; it
  // reports 6 back, and the 3 units read are cut to "ab".
  std::vector<char16_t> buffer(size / sizeof(char16_t) + 1, 0);
  size = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
  // If the value has outgrown the buffer since the size query, this fails and Get returns false
  // with no partial text.
  if (RegQueryValueExW(key, wide_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                       &size) != ERROR_SUCCESS)
    return false;
  // The stored text may or may not carry its terminator; it ends at the
  // first zero either way.
  std::u16string text(buffer.data(), size / sizeof(char16_t));
  if (size_t end = text.find(u'\0'); end != std::u16string::npos)
    text.resize(end);
  return WideToUtf8(text, value);
}

bool StorageIE::Set(const std::string& name, const std::string& value) {
  DCHECK_ON_APPLICATION_THREAD();
  std::u16string wide_name, wide_value;
  if (!Utf8ToWide(wide_name, name) || !Utf8ToWide(wide_value, value) || !OpenKey())
    return false;
  // REG_SZ sizes are in bytes and include the terminator: "ab" is written as 6 bytes.
  DWORD bytes = static_cast<DWORD>((wide_value.size() + 1) * sizeof(char16_t));
  return RegSetValueExW(key, wide_name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(wide_value.c_str()), bytes) == ERROR_SUCCESS;
}

bool StorageIE::Remove(const std::string& name) {
  DCHECK_ON_APPLICATION_THREAD();
  std::u16string wide_name;
  if (!Utf8ToWide(wide_name, name) || !OpenKey())
    return false;
  // The outcome is not examined, so removing a name that does not exist also returns true.
  RegDeleteValueW(key, wide_name.c_str());
  return true;
}

void StorageIE::MigrateLegacyValues(BrowserStorage& from, Storage& to) {
  struct Legacy {
    const char* key;
    const char16_t* group;
  };
  // In key order, upper case before lower case.
  static const Legacy kLegacy[] = {
      {"EffectsMode", u"LocalConfig"},
      {"Version", u"Misc"},
      {"dlpId", u"DownloadPartner"},
      {"dlpOpenSearch", u"DownloadPartner"},
  };
  for (const Legacy& legacy : kLegacy) {
    std::string value;
    // A value the old store lacks is skipped, so no empty entry is made for it. Found values keep
    // their name and gain a group: "dlpId" lands in "DownloadPartner" as "dlpId". The old store is
    // left unchanged.
    if (!from.Get(legacy.key, value))
      continue;
    to.Set(Storage::kPrefs, legacy.group, Utf8ToWideString(legacy.key), Utf8ToWideString(value));
  }
}

}  // namespace lumetra
