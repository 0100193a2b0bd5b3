#pragma once

// A named set of string-keyed string values that others can read, change and
// watch. Every effective change is announced on propertyChanged after it has
// been made; the value pointer is null when the key was removed.
//
// Threading: groups are used on the application thread only and take no
// lock; change notices run synchronously inside Set and Remove.

#include <string>
#include <utility>
#include <vector>

#include "src/core/app/signals.h"

namespace lumetra {

class MethodInvocation;

using PropertyList = std::vector<std::pair<std::u16string, std::u16string>>;

class PropertyGroup {
 public:
  // Handed unchanged to every listener; the groups themselves store nothing
  // of it.
  enum ChangeMode {
    kChangeUser = 0,     // script configuration calls and layout actions
    kChangeCopied = 1,   // start-up system values, copies between items
    kChangeProgram = 2,  // the program's own updates and resets
  };

  PropertyGroup() = default;
  virtual ~PropertyGroup() = default;

  // False and |out| untouched when the group cannot be enumerated.
  virtual bool GetProperties(PropertyList& out);
  virtual bool Get(const std::u16string& key, std::u16string& value);
  virtual void Set(const std::u16string& key, const std::u16string& value, ChangeMode mode);
  virtual void Remove(const std::u16string& key, ChangeMode mode);
  // Takes ownership; the base finishes it with no result.
  virtual void InvokeMethod(MethodInvocation* invocation);

  signal4<PropertyGroup*, const std::u16string&, const std::u16string*, ChangeMode>
      propertyChanged;
};

}  // namespace lumetra
