/*
 * Checks how contacts turn route text into e-mail addresses, how they name, sort and match
 * themselves, and how the contact manager offers, finds and replaces them. The plain tests build
 * Contact values through Person and use no fixture. The ContactCompletion tests do their work
 * inside RunOnAppThread: they feed ContactManager through Apply and then query it by typed text,
 * address or server id. Routes go in as prefixed text, and DeriveEmailRoutes or a merge turns them
 * into emailRoutes.
 */
#include "src/core/account/contact.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/account/contact_manager.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/string_utils.h"
#include "tests/src/core/account/account_fixture.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;

// An empty expected address means rejection. Outer blanks are trimmed and letters lowered, but an
// inner space, a non-ASCII letter, a missing local part or a domain without a dot is refused, and
// so is a last label of one letter or of five.
TEST(EmailRoute, NormalizesOrRejectsAddresses) {
  struct Case {
    const char16_t* text;
    const char16_t* address;
  };
  const Case cases[] = {
      {u"  Ann.Lee+Tag@Example.COM \t", u"ann.lee+tag@example.com"},
      {u"bob@mail.example.org", u"bob@mail.example.org"},
      {u"bob@localhost", u""},
      {u"bob@example.c", u""},
      {u"bob@example.abcde", u""},
      {u"b\u00f6b@example.com", u""},
      {u"two words@example.com", u""},
      {u"@example.com", u""},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.text));
    EXPECT_EQ(NormalizeEmailAddress(c.text), c.address);
    EXPECT_EQ(EmailRoute(std::u16string(c.text)).IsValid(), c.address[0] != 0);
  }
  // The prefix is compared with its case: "Email:" yields an address, while "email:" and "Phone:"
  // yield the empty one. The address after it is lowered.
  EXPECT_EQ(EmailRoute(GenericRoute(u"Email:Ann@Example.com")).address(), u"ann@example.com");
  EXPECT_EQ(EmailRoute(GenericRoute(u"email:ann@example.com")).address(), u"");
  EXPECT_EQ(EmailRoute(GenericRoute(u"Phone:ann@example.com")).address(), u"");
  EXPECT_EQ(GenericRoute::FromEmail(u"a@b.com").text, u"Email:a@b.com");
}

// DeriveEmailRoutes has to run after the loop, because it works from the routes pushed there.
Contact Person(const std::u16string& first, const std::u16string& last,
               std::vector<std::u16string> alternatives = {},
               std::vector<std::u16string> addresses = {}) {
  Contact contact;
  contact.firstName = first;
  contact.lastName = last;
  contact.alternativeNames = std::move(alternatives);
  for (const std::u16string& address : addresses)
    contact.routes.push_back(GenericRoute::FromEmail(address));
  contact.DeriveEmailRoutes();
  return contact;
}

TEST(Contact, NamesForDisplayAndSorting) {
  Contact both = Person(u"Ann", u"Lee", {}, {u"ann@example.com"});
  EXPECT_EQ(both.DisplayName(), u"Ann Lee");
  EXPECT_EQ(both.DisplayNameWithAddress(), u"Ann Lee <ann@example.com>");
  // Without any name the first address stands in for it, and the form with address then shows it
  // once, not a second time in angle brackets.
  Contact mail = Person(u"", u"", {}, {u"Zed@Example.com", u"z2@example.com"});
  EXPECT_EQ(mail.DisplayName(), u"zed@example.com");
  EXPECT_EQ(mail.DisplayNameWithAddress(), u"zed@example.com");
  EXPECT_EQ(Person(u"", u"", {u"Kay"}).DisplayName(), u"Kay");
  Contact nick = Person(u"Bo", u"Zane");
  // A nickname leaves the display name alone but goes before the first name when sorting by first
  // name: "ace" with it, "bo" without.
  nick.nickname = u"Ace";
  EXPECT_EQ(nick.DisplayName(), u"Bo Zane");
  EXPECT_EQ(nick.SortName(true), u"ace");
  EXPECT_EQ(Person(u"Bo", u"Zane").SortName(true), u"bo");
  EXPECT_EQ(Person(u"Bo", u"Zane").SortName(false), u"zane");
  EXPECT_EQ(Person(u"", u"", {}, {}).SortName(true), u"");
  // Routes that are no e-mail add no address.
  Contact phone = Person(u"", u"");
  phone.routes.emplace_back(u"Phone:123");
  phone.DeriveEmailRoutes();
  EXPECT_TRUE(phone.emailRoutes.empty());
}

// Typed text has to be the start of a first name, last name, alternative name or address, in any
// case, so "an" matches Ann but "annie" does not. Two words work only for first and last name
// together, in either order; "nan lee" mixes in an alternative name and fails. A space typed after
// "ann" is still on the way to "ann lee", while one after the full name, or before it, matches
// nothing.
TEST(Contact, MatchesTypedText) {
  const Contact ann = Person(u"Ann", u"Lee", {u"Nanna"}, {u"boss@example.com"});
  struct Case {
    const char16_t* text;
    bool matches;
  };
  const Case cases[] = {
      {u"an", true},        {u"LE", true},         {u"ann lee", true},    {u"lee  ann", true},
      {u"ann ", true},      {u"ann lee ", false},  {u"ann lee x", false}, {u" ann", false},
      {u"nan", true},       {u"bos", true},        {u"ann bos", false},   {u"nan lee", false},
      {u"", true},          {u"x", false},         {u"annie", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.text));
    EXPECT_EQ(ann.MatchesText(c.text), c.matches);
  }
}

using ContactCompletion = AccountTest;

TEST_F(ContactCompletion, OffersVisibleContactsOwnFirstThenBySortName) {
  std::vector<ContactPtr> made;
  RunOnAppThread([&] {
    ContactManager& contacts = ContactManager::Instance();
    // Contact 3 is held but not visible, and contact 4 is visible but has nothing to show, so
    // neither may be offered below.
    for (auto [id, first, last, visible] :
         std::vector<std::tuple<int64_t, std::u16string, std::u16string, bool>>{
             {1, u"Zoe", u"Adams", true},
             {2, u"amy", u"Zed", true},
             {3, u"Al", u"Bell", false},
             {4, u"", u"", true},
             {5, u"Bea", u"Ash", true}}) {
      auto contact = std::make_shared<Contact>();
      contact->set_id(id);
      contact->set_revision(1);
      contact->firstName = first;
      contact->lastName = last;
      contact->visible = visible;
      made.push_back(contact);
    }
    contacts.Apply({made.begin(), made.end()}, false);
    EXPECT_TRUE(contacts.FindCompletions(u"").empty());  // logged out
  });
  LogInAsUser5();
  RunOnAppThread([&] {
    ContactManager& contacts = ContactManager::Instance();
    ASSERT_EQ(LoginManager::Instance().own_contact(), made[4]->local_id());
    std::vector<std::u16string> names;
    for (const ContactPtr& contact : contacts.FindCompletions(u""))
      names.push_back(contact->firstName);
    // Bea is the user's own contact and leads although "amy" sorts before "Bea". The other two
    // follow by lowered first name: a plain code unit comparison would put "Zoe" before "amy", and
    // so would sorting by Adams and Zed.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Bea", u"amy", u"Zoe"}));
    names.clear();
    // The same three match "a" by different names: Bea by Ash, amy by her first name, Zoe by
    // Adams. Al would match too but is not visible.
    for (const ContactPtr& contact : contacts.FindCompletions(u"a"))
      names.push_back(contact->firstName);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Bea", u"amy", u"Zoe"}));
    EXPECT_EQ(contacts.FindCompletions(u"zo").size(), 1u);

    // The service's own contact of the user was there first: no placeholder
    // hides its names.
    EXPECT_EQ(LoginManager::Instance().UserDisplayName(), u"Bea Ash");
  });
}

TEST_F(ContactCompletion, SelfPlaceholderIsMemoryOnlyAndReplaced) {
  RunOnAppThread([&] {
    ContactManager& contacts = ContactManager::Instance();
    // The placeholder carries an e-mail route with no address after the prefix. A text that is no
    // address also normalizes to empty, so a lookup that merely compared addresses would find the
    // placeholder.
    contacts.AddSelfContact(77);
    ContactPtr self = contacts.FindByServerId(77);
    ASSERT_TRUE(self);
    EXPECT_EQ(self->nickname, u"Me");
    EXPECT_TRUE(self->mem_only());
    EXPECT_EQ(self->routes.size(), 1u);
    EXPECT_EQ(self->routes[0].text, u"Email:");
    // An empty address finds nobody, not the placeholder.
    EXPECT_EQ(contacts.FindByEmail(EmailRoute(std::u16string(u"not an address"))), nullptr);

    auto real = std::make_shared<Contact>();
    real->set_id(77);
    real->set_revision(4);
    real->firstName = u"Me Myself";
    real->routes.push_back(GenericRoute::FromEmail(u"me@example.com"));
    contacts.Apply({real}, false);
    // The real contact takes over the placeholder's LocalId, so whatever already refers to the
    // user by that id now reaches the real one.
    EXPECT_EQ(real->local_id(), self->local_id());
    EXPECT_EQ(contacts.FindByEmail(EmailRoute(std::u16string(u"ME@example.com"))), real);
  });
}

TEST_F(ContactCompletion, TakingTheSameContactAgainKeepsOneRoutePerAddress) {
  RunOnAppThread([&] {
    ContactManager& contacts = ContactManager::Instance();
    auto ann = std::make_shared<Contact>();
    ann->set_id(12);
    ann->set_revision(1);
    ann->firstName = u"Ann";
    ann->routes = {GenericRoute::FromEmail(u"ann@example.com"), GenericRoute(u"Phone:555"),
                   GenericRoute::FromEmail(u"ann@work.example.com")};
    // Each pass merges the very same object, which already has its derived routes from the pass
    // before. Deriving by appending alone would give 2, 4 and then 6 addresses.
    for (int merge = 0; merge < 3; ++merge) {
      SCOPED_TRACE(merge);
      contacts.Apply({ann}, false);
      ASSERT_EQ(ann->emailRoutes.size(), 2u);
      EXPECT_EQ(ann->emailRoutes[0].address(), u"ann@example.com");
      EXPECT_EQ(ann->emailRoutes[1].address(), u"ann@work.example.com");
      EXPECT_EQ(ann->routes.size(), 3u) << "the routes themselves are not touched";
    }
    EXPECT_EQ(contacts.FindByEmail(EmailRoute(std::u16string(u"ANN@work.example.com"))), ann);
  });
}

}  // namespace
}  // namespace lumetra
