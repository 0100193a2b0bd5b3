#pragma once

// The browser host's per-user store of named 8-bit strings, kept outside the
// settings file: the installation id, the stored version and values of older
// releases. On this platform the 8-bit text is UTF-8. The core declares the
// store; the browser host provides it (StorageIE) and defines the functions
// below.

#include <string>

namespace lumetra {

class Storage;

class BrowserStorage {
 public:
  // True when the value exists.
  virtual bool Get(const std::string& key, std::string& value) = 0;
  // True when the value was written.
  virtual bool Set(const std::string& key, const std::string& value) = 0;
  // True when the store could be opened; removing an absent value is fine.
  virtual bool Remove(const std::string& key) = 0;
  virtual ~BrowserStorage() = default;
};

// The settings code's one store, created on first use and kept for the
// process. Application thread only.
BrowserStorage& GetBrowserStorage();
// Drops the kept store, so the next use opens the current user's afresh.
void ResetBrowserStorageForTesting();
// Copies the values older releases kept in the browser storage into |to|, a
// settings store that has just been created (StorageIE::MigrateLegacyValues).
void MigrateLegacyBrowserStorage(Storage& to);

}  // namespace lumetra
