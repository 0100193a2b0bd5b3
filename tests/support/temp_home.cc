/*
 * Gives a test its own home by creating a temporary folder and pointing the environment at
 * subfolders of it. The constructor saves each old value before overwriting it, and the destructor
 * restores them before deleting the tree. The environment belongs to the whole process, so two
 * TempHome objects must be nested, not overlapped.
 */
#include "tests/support/temp_home.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "platform/win32/registry.h"
#include "src/core/app/client_version.h"
#include "src/core/app/utf.h"

namespace ovtest {
namespace {

std::filesystem::path MakeTempFolder(const char* prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec)
    base = "/tmp";
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the X's inside |pattern| itself, which afterwards holds the name of the new
  // folder.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a temporary folder under " + base.string());
  return pattern;
}

}  // namespace

const char* const TempHome::kVariables[] = {"HOME",           "XDG_CONFIG_HOME",
                                            "XDG_DATA_HOME",  "XDG_CACHE_HOME",
                                            "XDG_STATE_HOME", nullptr};

TempHome::TempHome() : root_(MakeTempFolder("ovhome.")) {
  // Paired with kVariables by index, so both lists must keep the same order and length.
  const std::filesystem::path dirs[] = {home(), config_home(), data_home(), cache_home(),
                                        state_home()};
  for (int i = 0; kVariables[i]; ++i) {
    const char* old = getenv(kVariables[i]);
    // An unset variable is kept as nullopt, apart from one set to an empty string, so the
    // destructor knows which to unset.
    saved_[kVariables[i]] = old ? std::optional<std::string>(old) : std::nullopt;
    std::filesystem::create_directories(dirs[i]);
    setenv(kVariables[i], dirs[i].c_str(), 1);
  }
}

TempHome::~TempHome() {
  for (auto& [name, value] : saved_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::error_code ec;
  // The error_code form does not throw on a failed removal, which a destructor must not do.
  std::filesystem::remove_all(root_, ec);
}

TempDir::TempDir() : path_(MakeTempFolder("ovtmp.")) {}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// The TempHome base is constructed first, so the version is written with the temporary home
// already in place.
InstalledHome::InstalledHome() {
  RecordInstalledVersion();
}

void RecordInstalledVersion() {
  // Where the browser host keeps its storage, and the version it records.
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\orvella\\lumetra\\Storage", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot record the client's version");
  const std::u16string version = lumetra::Utf8ToWideString(lumetra::kClientVersion);
  // The size is in bytes and includes the terminating zero: three characters give (3 + 1) * 2 = 8.
  RegSetValueExW(key, u"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                 static_cast<DWORD>((version.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

}  // namespace ovtest
