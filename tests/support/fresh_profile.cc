#include "tests/support/fresh_profile.h"

#include "platform/win32/registry.h"
#include "platform/win32/sync.h"
#include "src/core/app/app_data.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/browser_storage.h"
#include "src/core/app/instance_id.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/storage.h"
#include "tests/support/app_thread.h"

namespace ovtest {

namespace {

void ForgetProcessState() {
  lumetra::SharedServiceMgr& services = lumetra::SharedServiceMgr::Instance();
  services.localConfig.reset();
  services.systemProperties.reset();
  lumetra::Storage::ResetForTesting();
  lumetra::ResetBrowserStorageForTesting();
  lumetra::AppData::ResetForTesting();
  lumetra::ForgetInstanceIdForTesting();
  ovp::SetProtectedModeProcess(false);
}

}  // namespace

FreshProfile::FreshProfile() {
  Restart();
}

FreshProfile::~FreshProfile() {
  Restart();
}

void FreshProfile::Restart() {
  // The application thread's timers (the welcome page's, the updaters')
  // read the settings and the property groups there; they are forgotten
  // there too, between its tasks, never under one.
  const DWORD app_thread = lumetra::ApplicationThreadId();
  if (app_thread != 0 && app_thread != GetCurrentThreadId())
    RunOnAppThread(&ForgetProcessState);
  else
    ForgetProcessState();
}

void FreshProfile::OpenSettings() {
  lumetra::Storage::Instance().Open();
  lumetra::SharedServiceMgr::Instance().CreatePropertyGroups();
}

}  // namespace ovtest
