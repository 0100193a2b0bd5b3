/*
 * Reads and writes contacts, derives their e-mail addresses from their routes, and answers the
 * name and prefix questions that recipient completion asks. The archive carries only the generic
 * text routes, so after loading ResolveReferences must run DeriveEmailRoutes before display names,
 * sort names or matches can fall back on an address. An EmailRoute built from text or from a
 * generic route has been through NormalizeEmailAddress, which is why addresses can be compared
 * with plain equality.
 */
#include "src/core/account/contact.h"

#include <algorithm>

#include "src/core/account/contact_manager.h"
#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

constexpr char16_t kNicknameTag[] = u"Nickname";
constexpr char16_t kFirstnameTag[] = u"Firstname";
constexpr char16_t kLastnameTag[] = u"Lastname";
constexpr char16_t kRankTag[] = u"Rank";
constexpr char16_t kPhotoUrlTag[] = u"PhotoUrl";
constexpr char16_t kOriginTag[] = u"Origin";
constexpr char16_t kIconTag[] = u"Icon";
constexpr char16_t kMetadataTag[] = u"Metadata";
constexpr char16_t kVisibleTag[] = u"Visible";
constexpr char16_t kAltTag[] = u"Alt";
constexpr char16_t kRouteTag[] = u"Route";
constexpr char16_t kSelfNickname[] = u"Me";

constexpr char16_t kEmailPattern[] = u"\\s*([a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]{2,4})\\s*";

// Case-insensitive prefix test; ASCII letters fold.
bool BeginsWith(const std::u16string& text, const std::u16string& word) {
  return StartsWithNoCase(text, word);
}

std::u16string Lowered(std::u16string text) {
  ToLowerWide(text);
  return text;
}

}  // namespace

GenericRoute GenericRoute::FromEmail(const std::u16string& address) {
  return GenericRoute(kEmailRoutePrefix + address);
}

EmailRoute::EmailRoute(const std::u16string& address)
    : ContactRoute(NormalizeEmailAddress(address)) {}

EmailRoute::EmailRoute(const GenericRoute& route) {
  // Drops the six characters of the prefix; a route of another kind leaves the text empty, which
  // makes it invalid.
  if (StartsWith(route.text, kEmailRoutePrefix))
    text = NormalizeEmailAddress(route.text.substr(std::char_traits<char16_t>::length(kEmailRoutePrefix)));
}

void EmailRoute::AddToContact(Contact& contact) const {
  contact.emailRoutes.push_back(*this);
  // Both lists are extended together, since only the generic form is written to an archive.
  contact.routes.push_back(GenericRoute::FromEmail(address()));
}

std::u16string NormalizeEmailAddress(const std::u16string& text) {
  if (text.empty())
    return {};
  std::string utf8;
  if (!WideToUtf8(text, utf8))
    return {};
  for (char& c : utf8) {
    // Folding comes before matching because the pattern lists only a-z. Bytes of multi-byte UTF-8
    // characters are all 0x80 or above, so this ASCII test cannot alter them.
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  static const RegexPtr pattern = CompileRegex(kEmailPattern);
  RegexMatchResult match;
  std::u16string address;
  // Group 1 leaves out the surrounding white space. The last label must have two to four letters,
  // so an ending of .com fits and one of .x does not.
  if (!RegexMatchWithGroups(pattern, match, Utf8ToWideString(utf8)) || !match.GetGroup(1, address))
    return {};
  return address;
}

DsObjectManager* Contact::Manager() const {
  return &ContactManager::Instance();
}

void Contact::Serialize(Archive& archive) {
  archive.set_type_name(kContactType);
  DsObject::Serialize(archive);
  archive.SerializeText(kNicknameTag, nickname);
  archive.SerializeText(kFirstnameTag, firstName);
  archive.SerializeText(kLastnameTag, lastName);
  archive.SerializeInt32(kRankTag, rank, false);
  archive.SerializeText(kPhotoUrlTag, photoUrl);
  archive.SerializeText(kOriginTag, origin);
  archive.SerializeText(kIconTag, icon);
  archive.SerializeText(kMetadataTag, metadata);
  if (archive.IsStoring()) {
    archive.AddText(kVisibleTag, visible ? u"true" : u"false");
    archive.WriteTextList(kAltTag, alternativeNames);
    for (const GenericRoute& route : routes)
      archive.WriteText(kRouteTag, route.text);
    return;
  }
  archive.SerializeBool(kVisibleTag, visible);
  archive.ReadTextList(kAltTag, alternativeNames);
  std::vector<std::u16string> texts;
  archive.ReadTextList(kRouteTag, texts);
  // Appended to whatever routes the contact already has; the e-mail routes are not filled here.
  for (std::u16string& text : texts)
    routes.emplace_back(std::move(text));
}

void Contact::DeriveEmailRoutes() {
  // Idempotent: a contact taken in again (the same object merged twice)
  // keeps one e-mail route per address.
  for (const GenericRoute& route : routes) {
    EmailRoute email(route);
    // Routes of other kinds and malformed addresses both come out empty.
    if (email.address().empty())
      continue;
    // Compared after normalising, so two routes that differ only in letter case give one e-mail
    // route.
    const bool held = std::any_of(emailRoutes.begin(), emailRoutes.end(), [&](const EmailRoute& r) {
      return r.address() == email.address();
    });
    if (!held)
      emailRoutes.push_back(std::move(email));
  }
}

std::u16string Contact::DisplayName() const {
  if (!firstName.empty() && !lastName.empty())
    return firstName + u" " + lastName;
  if (!firstName.empty())
    return firstName;
  if (!lastName.empty())
    return lastName;
  if (!alternativeNames.empty())
    return alternativeNames.front();
  if (!emailRoutes.empty())
    return emailRoutes.front().address();
  return {};
}

std::u16string Contact::DisplayNameWithAddress() const {
  std::u16string name = DisplayName();
  // An address already used as the name is not repeated. For the placeholder, name and address are
  // both empty, so nothing is added.
  if (!emailRoutes.empty() && name != emailRoutes.front().address())
    name += u" <" + emailRoutes.front().address() + u">";
  return name;
}

// For Ann Lee without a nickname this gives "ann" when the first name is preferred and "lee"
// otherwise; a nickname overrides both.
std::u16string Contact::SortName(bool prefer_first_name) const {
  if (!nickname.empty())
    return Lowered(nickname);
  if (prefer_first_name && !firstName.empty())
    return Lowered(firstName);
  if (!lastName.empty())
    return Lowered(lastName);
  if (!firstName.empty())
    return Lowered(firstName);
  if (!alternativeNames.empty())
    return Lowered(alternativeNames.front());
  if (!emailRoutes.empty())
    return Lowered(emailRoutes.front().address());
  return {};
}

bool Contact::MatchesWord(const std::u16string& word, bool strict) const {
  if (BeginsWith(firstName, word) || BeginsWith(lastName, word))
    return true;
  if (strict)
    return false;
  for (const std::u16string& name : alternativeNames) {
    if (BeginsWith(name, word))
      return true;
  }
  for (const EmailRoute& route : emailRoutes) {
    if (BeginsWith(route.address(), word))
      return true;
  }
  return false;
}

// "an" is one word and may match an address too. "an le" matches Ann Lee, and so does "le an", as
// each word is tried against both names. A leading space, a third word or a space after the second
// word matches nothing.
bool Contact::MatchesText(const std::u16string& text) const {
  const size_t space = text.find(u' ');
  if (space == std::u16string::npos)
    return MatchesWord(text, false);
  if (space == 0)
    return false;
  const std::u16string first = text.substr(0, space);
  const size_t second_start = text.find_first_not_of(u' ', space);
  if (second_start == std::u16string::npos)
    return MatchesWord(first, false);
  const std::u16string second = text.substr(second_start);
  if (second.find(u' ') != std::u16string::npos)
    return false;
  return MatchesWord(first, true) && MatchesWord(second, true);
}

std::shared_ptr<Contact> Contact::CreateSelf(int64_t user_id) {
  auto self = std::make_shared<Contact>();
  self->nickname = kSelfNickname;
  self->rank = 1;
  self->set_id(user_id);
  self->set_revision(1);
  self->visible = true;
  self->set_mem_only(true);
  // The empty address yields an invalid e-mail route and the bare text "Email:", which
  // DeriveEmailRoutes later skips, so the count stays at one.
  EmailRoute(std::u16string()).AddToContact(*self);
  return self;
}

}  // namespace lumetra
