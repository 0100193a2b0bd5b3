#pragma once

// The browser host's per-user store of named 8-bit strings, kept outside the
// settings file: the installation id, the stored version and values of older
// releases. On this platform the 8-bit text is UTF-8.

#include <string>

namespace lumetra {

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

}  // namespace lumetra
