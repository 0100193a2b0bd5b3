#pragma once

// BrowserStorage on the per-user registry key "Software\orvella\lumetra\Storage":
// one REG_SZ value per storage key. In the browser's protected mode the key
// lies under the browser's writable per-user root instead. The key is opened
// (or created) by the first operation and kept; a failed open is retried by
// the next one.
//
// Threading: the application thread only; no lock.

#include "platform/win32/registry.h"
#include "src/core/app/browser_storage.h"

namespace lumetra {

class Storage;

class StorageIE : public BrowserStorage {
 public:
  StorageIE() = default;
  ~StorageIE() override;
  StorageIE(const StorageIE&) = delete;
  StorageIE& operator=(const StorageIE&) = delete;

  bool Get(const std::string& key, std::string& value) override;
  bool Set(const std::string& key, const std::string& value) override;
  bool Remove(const std::string& key) override;

  // Copies the values of older releases into a newly created settings store.
  static void MigrateLegacyValues(BrowserStorage& from, Storage& to);

 private:
  bool OpenKey();

  HKEY key = nullptr;
};

}  // namespace lumetra
