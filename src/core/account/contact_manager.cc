#include "src/core/account/contact_manager.h"

#include <algorithm>

#include "src/core/account/login_manager.h"
#include "src/core/app/application_thread.h"

namespace lumetra {

std::vector<ContactPtr> ContactManager::FindCompletions(const std::u16string& text) const {
  DCHECK_ON_APPLICATION_THREAD();
  std::vector<ContactPtr> found;
  const LoginManager& login = LoginManager::Instance();
  if (!login.IsLoggedIn())
    return found;
  for (const auto& [local_id, contact] : objects()) {
    if (contact->visible && !contact->SortName(true).empty() && contact->MatchesText(text))
      found.push_back(contact);
  }
  auto self = std::find_if(found.begin(), found.end(), [&](const ContactPtr& contact) {
    return contact->local_id() == login.own_contact();
  });
  auto rest = found.begin();
  if (self != found.end()) {
    std::iter_swap(found.begin(), self);
    ++rest;
  }
  std::stable_sort(rest, found.end(), [](const ContactPtr& a, const ContactPtr& b) {
    return a->SortName(true) < b->SortName(true);
  });
  return found;
}

ContactPtr ContactManager::FindByEmail(const EmailRoute& route) const {
  // The placeholder's route has an empty address; no typed text that failed
  // to be an address may reach the user's own contact through it.
  if (route.address().empty())
    return nullptr;
  for (const auto& [local_id, contact] : objects()) {
    for (const EmailRoute& email : contact->emailRoutes) {
      if (email.address() == route.address())
        return contact;
    }
  }
  return nullptr;
}

void ContactManager::AddSelfContact(int64_t user_id) {
  // The service's own contact of the user, once held, needs no stand-in; the
  // placeholder would hide its names until the next list.
  if (FindByServerId(user_id))
    return;
  DsObjectManager::HandleDsObjects({Contact::CreateSelf(user_id)}, false, false);
}

}  // namespace lumetra
