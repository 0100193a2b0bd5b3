#pragma once

// The user's contacts: completion of typed recipient text, lookup by e-mail
// address, and the signed-in user's own placeholder contact.
//
// Threading: the application thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/account/contact.h"
#include "src/core/account/ds_object_manager.h"

namespace lumetra {

class ContactManager : public DsObjectSingletonManagerT<Contact, ContactManager> {
 public:
  // The visible contacts with a sort name that match |text|, the user's own
  // contact first, the rest by sort name; empty while not logged in.
  std::vector<ContactPtr> FindCompletions(const std::u16string& text) const;
  // The first contact, in ascending LocalId, with exactly that address.
  ContactPtr FindByEmail(const EmailRoute& route) const;
  // Merges the user's placeholder contact (not enabled, not saved).
  void AddSelfContact(int64_t user_id);

 private:
  friend class DsObjectSingletonManagerT<Contact, ContactManager>;
  ContactManager() = default;
};

}  // namespace lumetra
