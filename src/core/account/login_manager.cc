#include "src/core/account/login_manager.h"

#include "src/core/app/application_thread.h"

namespace lumetra {

LoginManager& LoginManager::Instance() {
  static LoginManager* manager = new LoginManager;
  return *manager;
}

void LoginManager::SetState(const std::u16string& name) {
  DCHECK_ON_APPLICATION_THREAD();
  if (name == stateName)
    return;
  stateName = name;
  // A copy: a slot may change the state again while it is being told.
  const std::u16string announced = name;
  stateChanged(announced);
}

void LoginManager::RestoreSession() {
  DCHECK_ON_APPLICATION_THREAD();
  ++restoreCount;
  if (stateName == kLoginStateLoggedIn)
    SetState(kLoginStateNotLoggedIn);
}

}  // namespace lumetra
