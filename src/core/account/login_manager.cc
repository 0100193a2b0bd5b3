#include "src/core/account/login_manager.h"

#include "src/core/app/application_thread.h"

namespace lumetra {

LoginManager& LoginManager::Instance() {
  static LoginManager* manager = new LoginManager;
  return *manager;
}

void LoginManager::LoginFromScript(const std::u16string& user_id,
                                   const std::u16string& session_key,
                                   const std::u16string& secret_key) {
  DCHECK_ON_APPLICATION_THREAD();
  // Without all three there is no session to authorise.
  if (user_id.empty() || session_key.empty() || secret_key.empty())
    return;
  scriptLoginUser = user_id;
  scriptSessionKey = session_key;
  scriptSecretKey = secret_key;
  SetState(kLoginStateAuthorizing);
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

void LoginManager::Login(const std::u16string& user_name, const std::u16string& /*password*/) {
  DCHECK_ON_APPLICATION_THREAD();
  loginUser = user_name;
  SetState(kLoginStateAuthorizing);
}

void LoginManager::RestoreSession() {
  DCHECK_ON_APPLICATION_THREAD();
  ++restoreCount;
  if (stateName == kLoginStateLoggedIn)
    SetState(kLoginStateNotLoggedIn);
}

void LoginManager::Logout() {
  DCHECK_ON_APPLICATION_THREAD();
  scriptLoginUser.clear();
  scriptSessionKey.clear();
  scriptSecretKey.clear();
  SetState(kLoginStateNotLoggedIn);
}

}  // namespace lumetra
