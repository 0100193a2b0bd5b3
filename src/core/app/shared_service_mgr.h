#pragma once

// The process-wide root of the application core. It owns the two property
// groups everything reads settings from: the stored preference group
// "LocalConfig" and the in-memory group of sys.* system properties, and the
// set of live UI controllers.
//
// Threading: Instance may be called from any thread; the groups and the set
// belong to the application thread.

#include <memory>
#include <set>

#include "src/core/app/in_memory_property_group.h"
#include "src/core/app/stored_property_group.h"

namespace lumetra {

class UIController;

class SharedServiceMgr {
 public:
  // Created on first use; never destroyed.
  static SharedServiceMgr& Instance();

  SharedServiceMgr() = default;
  ~SharedServiceMgr() = default;
  SharedServiceMgr(const SharedServiceMgr&) = delete;
  SharedServiceMgr& operator=(const SharedServiceMgr&) = delete;

  // Makes a new "LocalConfig" group with every preference default, then a
  // new system-property group (replacing earlier ones). False when a group
  // is missing.
  bool CreatePropertyGroups();
  // Registers the preference defaults in localConfig, in their order.
  bool SetDefaultPreferences();

  bool ok = false;
  std::unique_ptr<StoredPropertyGroup> localConfig;
  std::unique_ptr<InMemoryPropertyGroup> systemProperties;
  std::set<UIController*> uiControllers;
};

}  // namespace lumetra
