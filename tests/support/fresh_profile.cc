#include "tests/support/fresh_profile.h"

#include "platform/win32/registry.h"
#include "src/core/app/app_data.h"
#include "src/core/app/browser_storage.h"
#include "src/core/app/instance_id.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/storage.h"

namespace ovtest {

FreshProfile::FreshProfile() {
  Restart();
}

FreshProfile::~FreshProfile() {
  Restart();
}

void FreshProfile::Restart() {
  lumetra::SharedServiceMgr& services = lumetra::SharedServiceMgr::Instance();
  services.localConfig.reset();
  services.systemProperties.reset();
  lumetra::Storage::ResetForTesting();
  lumetra::ResetBrowserStorageForTesting();
  lumetra::AppData::ResetForTesting();
  lumetra::ForgetInstanceIdForTesting();
  ovp::SetProtectedModeProcess(false);
}

void FreshProfile::OpenSettings() {
  lumetra::Storage::Instance().Open();
  lumetra::SharedServiceMgr::Instance().CreatePropertyGroups();
}

}  // namespace ovtest
