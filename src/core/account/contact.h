#pragma once

// A person in the user's address book on the data service, with the routes
// that reach them; e-mail routes are the kind the program uses. Contacts are
// the recipients of messages and the completions of the recipient field.
// The signed-in user has a contact of their own; until the service delivers
// it a memory-only placeholder named "Me" stands in.
//
// Threading: made on the application thread or the store worker; matched
// and completed on the application thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/core/account/ds_object.h"

namespace lumetra {

class Contact;
class ContactManager;

// One way to reach a contact, as text.
class ContactRoute {
 public:
  virtual ~ContactRoute() = default;
  virtual bool IsValid() const { return !text.empty(); }

  std::u16string text;

 protected:
  ContactRoute() = default;
  explicit ContactRoute(std::u16string route_text) : text(std::move(route_text)) {}
};

inline constexpr char16_t kEmailRoutePrefix[] = u"Email:";

// A route as the service writes it ("Email:ann@example.com").
class GenericRoute : public ContactRoute {
 public:
  GenericRoute() = default;
  explicit GenericRoute(std::u16string route_text) : ContactRoute(std::move(route_text)) {}
  // "Email", a colon and the address.
  static GenericRoute FromEmail(const std::u16string& address);
};

// A validated, lower-cased e-mail address; empty (invalid) when the text is
// no address.
class EmailRoute : public ContactRoute {
 public:
  EmailRoute() = default;
  explicit EmailRoute(const std::u16string& address);
  // The address of a route that begins exactly with "Email:"; empty for
  // any other route.
  explicit EmailRoute(const GenericRoute& route);

  const std::u16string& address() const { return text; }
  // Appends this route to the contact's e-mail routes and its generic form
  // to the contact's routes.
  void AddToContact(Contact& contact) const;
};

// The lower-cased address without surrounding white space, or empty when
// the whole text is not one address.
std::u16string NormalizeEmailAddress(const std::u16string& text);

class Contact : public DsObjectT<Contact, ContactManager>,
                public std::enable_shared_from_this<Contact> {
 public:
  Contact() = default;
  // A copy hands out references to itself only once it is shared itself.
  Contact(const Contact&) = default;

  void Serialize(Archive& archive) override;
  // DeriveEmailRoutes.
  void ResolveReferences() override { DeriveEmailRoutes(); }
  std::u16string TypeName() const override { return kContactType; }
  DsObjectManager* Manager() const override;

  // The e-mail routes of the routes that are well-formed addresses.
  void DeriveEmailRoutes();
  // First and last name, or the one there is, or the first alternative
  // name, or the first e-mail address; the nickname is not used.
  std::u16string DisplayName() const;
  // The display name with " <address>" when an address differs from it.
  std::u16string DisplayNameWithAddress() const;
  // Lower-cased: the nickname, else (when preferred) the first name, else
  // the last name, the first name, the first alternative name, the first
  // address.
  std::u16string SortName(bool prefer_first_name) const;
  // Case-insensitive prefix tests of a typed word against the names; a
  // word that is not strict may also match alternative names and addresses.
  bool MatchesWord(const std::u16string& word, bool strict) const;
  // A typed text of one word, or of two words that each match a name.
  bool MatchesText(const std::u16string& text) const;

  // The signed-in user's placeholder: "Me", rank 1, Revision 1, visible,
  // memory-only, with one e-mail route of an empty address.
  static std::shared_ptr<Contact> CreateSelf(int64_t user_id);

  std::u16string nickname;
  std::u16string firstName;
  std::u16string lastName;
  int32_t rank = 0;
  std::u16string photoUrl;
  std::u16string origin;
  std::u16string icon;
  std::u16string metadata;
  bool visible = true;
  std::vector<std::u16string> alternativeNames;
  std::vector<GenericRoute> routes;
  // Derived from the routes; never written to an archive.
  std::vector<EmailRoute> emailRoutes;
};

using ContactPtr = std::shared_ptr<Contact>;

}  // namespace lumetra
