#pragma once

// A property group kept in table Prefs of the settings store under its group
// name. Reads go to the store at most once per key: values, defaults and
// known-missing keys are remembered for the process. Writes go through to
// the store first; a failed write changes nothing and emits nothing.
//
// Threading: the application thread only. A row that another process writes
// after this one has read the key is not seen.

#include <string>
#include <vector>

#include "src/core/app/property_group.h"

namespace lumetra {

class Storage;

class StoredPropertyGroup : public PropertyGroup {
 public:
  // |storage| null: the process-wide store.
  explicit StoredPropertyGroup(const std::u16string& groupName, Storage* storage = nullptr);

  // Registers a default; the first registration of a key wins. No store
  // access, no signal.
  void SetDefault(const std::u16string& key, const std::u16string& value);

  bool Get(const std::u16string& key, std::u16string& value) override;
  void Set(const std::u16string& key, const std::u16string& value, ChangeMode mode) override;
  void Remove(const std::u16string& key, ChangeMode mode) override;

  const std::u16string& group_name() const { return groupName; }

 private:
  Storage& store();

  std::u16string groupName;
  Storage* storage;
  PropertyList cache;
  std::vector<std::u16string> knownMissing;
  PropertyList defaults;
};

}  // namespace lumetra
