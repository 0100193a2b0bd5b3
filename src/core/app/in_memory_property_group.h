#pragma once

// A property group kept in memory only, in first-insertion order. Keys are
// unique and compared exactly. Setting a key to the value it already has is
// not a change and emits nothing.

#include "src/core/app/property_group.h"

namespace lumetra {

class InMemoryPropertyGroup : public PropertyGroup {
 public:
  InMemoryPropertyGroup() = default;

  bool GetProperties(PropertyList& out) override;
  bool Get(const std::u16string& key, std::u16string& value) override;
  void Set(const std::u16string& key, const std::u16string& value, ChangeMode mode) override;
  void Remove(const std::u16string& key, ChangeMode mode) override;

 protected:
  PropertyList properties;
};

}  // namespace lumetra
