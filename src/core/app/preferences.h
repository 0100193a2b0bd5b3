#pragma once

// The process-wide preference front end over the stored group "LocalConfig"
// of SharedServiceMgr: every change of that group, in any mode and also a
// removal, is passed to the listeners as the changed key.
//
// Threading: the application thread only. Listeners are told over a copy of
// the list, so a listener may add or remove listeners while being told; a
// listener must remove itself before it is destroyed.

#include <string>
#include <vector>

#include "src/core/app/property_group.h"
#include "src/core/app/signals.h"

namespace lumetra {

class Preferences : public has_slots {
 public:
  class Listener {
   public:
    virtual void preferenceChanged(const std::u16string& key) = 0;

   protected:
    virtual ~Listener() = default;
  };

  // Created on first use; follows the current "LocalConfig" group.
  static Preferences& Instance();

  void AddListener(Listener* listener);
  // Removes the first occurrence; nothing when absent.
  void RemoveListener(Listener* listener);

  void NotifyListeners(PropertyGroup* group, const std::u16string& key,
                       const std::u16string* value, PropertyGroup::ChangeMode mode);

 private:
  Preferences() = default;
  void Follow(PropertyGroup* group);

  std::vector<Listener*> listeners;
  decltype(PropertyGroup::propertyChanged)* followed = nullptr;
};

// Typed reads of a preference. The text must be a number of the type as a
// whole (no spaces, no trailing characters, not empty); booleans are "0" or
// "1". A stored text that does not parse is removed (mode 2) and the key
// read again, so the default answers from then on.
bool GetFloatPreference(const std::u16string& key, float& value);
bool GetIntPreference(const std::u16string& key, int32_t& value);
bool GetBoolPreference(const std::u16string& key, bool& value);

// The same reads on any group.
bool GetFloatProperty(PropertyGroup& group, const std::u16string& key, float& value);
bool GetIntProperty(PropertyGroup& group, const std::u16string& key, int32_t& value);
bool GetBoolProperty(PropertyGroup& group, const std::u16string& key, bool& value);

}  // namespace lumetra
