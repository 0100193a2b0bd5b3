#pragma once

// The process-wide root of the application core. It brings the services up
// exactly once per process, on the application thread, the first time a
// browser-facing object needs them, and takes a few down at shutdown. It
// owns the two property groups everything reads settings from: the stored
// preference group "LocalConfig" and the in-memory group of sys.* system
// properties, and the set of live UI controllers.
//
// The start-up steps, Shutdown and SetSystemProperties reach every
// subsystem, so the browser host defines them (src/ie/shared_service_startup.cc);
// this file's own code is the once-per-process machinery and the groups.
//
// Threading: Instance and EnsureInitialized may be called from any thread.
// A thread other than the application thread that arrives first posts the
// start-up task and waits for it; a caller that arrives while it runs gets
// false at once; later callers get the final answer. Everything else runs on
// the application thread, which must not wait for a tab thread during
// start-up.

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

  // Runs the start-up task once per process on the application thread and
  // returns its outcome (see above for who waits).
  bool EnsureInitialized();
  // Stops the updaters' timers and releases the cached rendering objects;
  // the services and groups stay. Defined by the host.
  void Shutdown();

  // Makes a new "LocalConfig" group with every preference default, then a
  // new system-property group filled for |versionChanged| (replacing
  // earlier ones). False when a group is missing.
  bool CreatePropertyGroups(bool versionChanged = false);
  // Registers the preference defaults in localConfig, in their order.
  bool SetDefaultPreferences();
  // Writes the sys.* properties in their order, each in mode 1. Defined by
  // the host, which knows the browser and the plug-ins.
  bool SetSystemProperties(bool versionChanged);

  bool ok = false;
  std::unique_ptr<StoredPropertyGroup> localConfig;
  std::unique_ptr<InMemoryPropertyGroup> systemProperties;
  std::set<UIController*> uiControllers;

 private:
  // The start-up task; only EnsureInitialized calls it.
  void Init();
  // The steps of the task in their order; defined by the host.
  bool RunStartupSteps();
};

}  // namespace lumetra
