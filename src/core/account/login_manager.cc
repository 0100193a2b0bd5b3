#include "src/core/account/login_manager.h"

namespace lumetra {

LoginManager& LoginManager::Instance() {
  static LoginManager* manager = new LoginManager;
  return *manager;
}

void LoginManager::SetState(const std::u16string& name) {
  if (name == stateName)
    return;
  stateName = name;
  // A copy: a slot may change the state again while it is being told.
  const std::u16string announced = name;
  stateChanged(announced);
}

}  // namespace lumetra
