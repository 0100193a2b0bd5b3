/*
 * Files small string cookies by domain and name, and gives page script two functions to read and
 * write them. A script call is first checked against the page's address by MayUseDomain; GetCookie
 * and SetCookie themselves do not know the page. Writes go to one lower-cased domain, while reads
 * walk from that domain up through its parents. An expiry of 0 puts the cookie in the in-memory
 * map, and any other expiry puts it in the settings store as two rows. Memory is searched first,
 * so SetCookie clears the other place whenever it writes.
 */
#include "src/core/feeds/cookie_jar.h"

#include <cerrno>
#include <cstdlib>

#include "src/core/app/application_thread.h"
#include "src/core/app/public_suffix.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/system_time.h"
#include "src/core/app/url.h"
#include "src/core/feeds/site_hosts.h"

namespace lumetra {

namespace {

constexpr char16_t kSharedDomain[] = u"shared";

// Takes off one leading "*." or ".", so "*.a.com", ".a.com" and "a.com" all name the same domain.
std::u16string StripDomainDot(const std::u16string& domain) {
  if (domain.starts_with(u"*."))
    return domain.substr(2);
  if (domain.starts_with(u"."))
    return domain.substr(1);
  return domain;
}

// The wall clock in whole milliseconds since 1970, as expiries are given.
int64_t NowMillis() {
  return static_cast<int64_t>(GetSystemTimeSeconds() * 1000.0);
}

// An optional "-" and decimal digits that fit in 64 bits.
bool ParseDecimal(const std::u16string& text, int64_t* out) {
  const std::string digits = WideToUtf8String(text);
  const size_t first = digits.starts_with('-') ? 1 : 0;
  // Checked before strtoll, which would itself skip leading spaces, take a "+" and stop quietly at
  // the first other character. A lone "-" fails here too: its size 1 is not above |first|.
  if (digits.size() <= first ||
      digits.find_first_not_of("0123456789", first) != std::string::npos)
    return false;
  // strtoll sets errno only on overflow and never clears it, so a stale ERANGE would reject a good
  // number.
  errno = 0;
  const long long parsed = std::strtoll(digits.c_str(), nullptr, 10);
  if (errno == ERANGE)
    return false;
  *out = parsed;
  return true;
}

std::u16string StringElement(const VariantPtr& arguments, int32_t index) {
  std::u16string text;
  GetVariantString(arguments->GetElement(index), text);
  return text;
}

}  // namespace

CookieJar& CookieJar::Instance() {
  // Never deleted, so the raw |this| held by the script functions stays valid however long a page
  // keeps its wrapper.
  static CookieJar* jar = new CookieJar;
  return *jar;
}

void CookieJar::MakeScriptFunctions(const std::u16string& page_url, ObjectWrapperPtr& out) {
  DCHECK_ON_APPLICATION_THREAD();
  out = ObjectWrapper::Create();
  // |page_url| is captured by value: the function runs long after the caller's string may have
  // gone.
  out->AddMethod(u"getCookie", [this, page_url](const VariantPtr& arguments) {
    return getCookie(page_url, arguments);
  });
  out->AddMethod(u"setCookie", [this, page_url](const VariantPtr& arguments) {
    return setCookie(page_url, arguments);
  });
}

VariantPtr CookieJar::getCookie(const std::u16string& page_url, const VariantPtr& arguments) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!Variant::IsArray(arguments) || arguments->GetLength() != 2)
    return nullptr;
  std::u16string domain = StringElement(arguments, 0);
  std::u16string value;
  // The domain check comes first and stops the lookup. Script gets the same null for a refused
  // domain, an absent cookie and an expired one.
  if (!MayUseDomain(page_url, domain) || !GetCookie(StringElement(arguments, 1), domain, value))
    return nullptr;
  return Variant::FromString(value);
}

VariantPtr CookieJar::setCookie(const std::u16string& page_url, const VariantPtr& arguments) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!Variant::IsArray(arguments) || arguments->GetLength() != 4)
    return nullptr;
  // Cut before MayUseDomain sees it, so the domain that is checked is the one that is filed.
  std::u16string domain = StringElement(arguments, 0).substr(0, kMaxDomainLength);
  std::u16string name = StringElement(arguments, 1).substr(0, kMaxNameLength);
  VariantPtr expiry_value = arguments->GetElement(2);
  // An expiry that is not a number becomes 0, which makes a memory cookie.
  int64_t expiry = Variant::IsNumber(expiry_value) ? expiry_value->ToInt64() : 0;
  std::u16string value = StringElement(arguments, 3).substr(0, kMaxValueLength);
  if (MayUseDomain(page_url, domain))
    SetCookie(value, domain, name, expiry);
  // Null whether the cookie was stored or refused; script learns the outcome only by reading it
  // back.
  return nullptr;
}

bool CookieJar::MayUseDomain(const std::u16string& page_url, const std::u16string& domain) {
  // An exact, case-sensitive match, taken ahead of the host rules because "shared" is not a host
  // that a page could match.
  if (domain == kSharedDomain)
    return true;
  std::u16string bare = StripDomainDot(domain);
  // Not even a trusted page files a cookie where every site would see it.
  if (IsPublicSuffix(bare))
    return false;
  if (IsTrustedHost(page_url))
    return true;
  std::u16string host = GetUrlHost(Url(page_url));
  // An empty |bare| must stop here: every host ends with it, and the "." test below would then
  // look at the host's own last character.
  if (host.empty() || bare.empty())
    return false;
  if (EqualsNoCase(host, bare))
    return true;
  return host.size() > bare.size() + 1 && EndsWithNoCase(host, bare) &&
         host[host.size() - bare.size() - 1] == u'.';
}

namespace {

// Both suffixes are part of the stored key names; changing one orphans the rows already in the
// store.
constexpr char16_t kValueSuffix[] = u"_value";
constexpr char16_t kExpirySuffix[] = u"_expiretime";

// The domain, then each parent that still has a "." ("b.c" is the last
// after "a.b.c"), skipping public suffixes: nothing is filed there, and one
// found there was not put there by this jar.
std::vector<std::u16string> DomainWalk(const std::u16string& domain) {
  std::vector<std::u16string> walk;
  std::u16string current = StripDomainDot(domain);
  ToLowerWide(current);
  for (;;) {
    if (!IsPublicSuffix(current))
      walk.push_back(current);
    const size_t dot = current.find(u'.');
    // Stops once a single "." is left: "a.b.c" has two, so it is cut to "b.c", which has one and
    // ends the walk. A name without a dot gets one pass.
    if (dot == std::u16string::npos || current.find(u'.', dot + 1) == std::u16string::npos)
      return walk;
    current.erase(0, dot + 1);
  }
}

// The form under which cookies are filed. It must normalise exactly as DomainWalk does, or lookups
// would miss what SetCookie wrote.
std::u16string DomainKey(const std::u16string& domain) {
  std::u16string key = StripDomainDot(domain);
  ToLowerWide(key);
  return key;
}

}  // namespace

// Expects |domain| already lower-cased and without its leading dot. Names compare exactly. A miss
// is the end of the whole map, not of the domain's range, so callers test against end().
std::multimap<std::u16string, std::pair<std::u16string, std::u16string>>::iterator
CookieJar::FindMemory(const std::u16string& domain, const std::u16string& name) {
  auto [first, last] = memoryCookies.equal_range(domain);
  for (auto it = first; it != last; ++it) {
    if (it->second.first == name)
      return it;
  }
  return memoryCookies.end();
}

// Expects |domain| in the same form as FindMemory, but matches the row names without regard to
// case. It reports the expiry as stored; judging it is left to GetCookie.
bool CookieJar::FindStored(const std::u16string& domain,
                           const std::u16string& name,
                           StoredCookie& out) {
  PropertyList rows;
  if (!Storage::Instance().GetGroup(Storage::kCookies, domain, rows))
    return false;
  const std::u16string value_key = name + kValueSuffix;
  const std::u16string expiry_key = name + kExpirySuffix;
  std::u16string value;
  std::u16string expiry_text;
  bool has_expiry = false;
  for (const auto& [key, text] : rows) {
    if (EqualsNoCase(key, value_key)) {
      value = text;
    } else if (EqualsNoCase(key, expiry_key)) {
      expiry_text = text;
      has_expiry = true;
    }
  }
  // A value without its expiry, or the other way round, is no cookie here.
  if (value.empty() || !has_expiry)
    return false;
  int64_t expiry = 0;
  // An expiry that is no number cannot be honoured: it counts as expired.
  if (!ParseDecimal(expiry_text, &expiry))
    expiry = 0;
  out = StoredCookie{value, expiry};
  return true;
}

// |value| is empty whenever the answer is false. The nearest domain wins within each place, but
// memory goes first as a whole: a memory cookie on "b.c" beats a stored one on "a.b.c".
bool CookieJar::GetCookie(const std::u16string& name,
                          const std::u16string& domain,
                          std::u16string& value) {
  DCHECK_ON_APPLICATION_THREAD();
  value.clear();
  const std::vector<std::u16string> walk = DomainWalk(domain);
  // Memory cookies first, over the whole walk; they do not expire.
  for (const std::u16string& current : walk) {
    auto it = FindMemory(current, name);
    if (it != memoryCookies.end()) {
      value = it->second.second;
      return true;
    }
  }
  for (const std::u16string& current : walk) {
    StoredCookie stored;
    if (!FindStored(current, name, stored))
      continue;
    const int64_t expiry = stored.expiry;
    // Only -1 means never. Zero, which FindStored gives for unreadable text, and other negative
    // values count as expired, as does the exact moment of expiry.
    if (expiry != -1 && (expiry <= 0 || NowMillis() >= expiry)) {
      // Dropped where it was found, which may be a parent of the domain
      // asked for.
      RemoveCookie(name, current, false);
      return false;
    }
    value = stored.value;
    return true;
  }
  return false;
}

// Takes |domain| in its filed form and looks at no parents. Expiry rows are not consulted, so an
// expired cookie is still listed until a read or a write removes it.
std::vector<std::pair<std::u16string, std::u16string>> CookieJar::CookiesOf(
    const std::u16string& domain) {
  std::vector<std::pair<std::u16string, std::u16string>> found;
  auto [first, last] = memoryCookies.equal_range(domain);
  for (auto it = first; it != last; ++it)
    found.push_back(it->second);
  PropertyList rows;
  Storage::Instance().GetGroup(Storage::kCookies, domain, rows);
  const size_t suffix = std::char_traits<char16_t>::length(kValueSuffix);
  for (const auto& [key, text] : rows) {
    if (key.size() > suffix && EndsWithNoCase(key, kValueSuffix))
      found.emplace_back(key.substr(0, key.size() - suffix), text);
  }
  return found;
}

// With 49 other cookies a new one still fits; with 50 it is refused. The text limit is 131072
// units, exactly eight values of 16384, so with their names counted only seven values of full
// length fit.
bool CookieJar::HasRoomFor(const std::u16string& domain,
                           const std::u16string& name,
                           size_t value_length) {
  size_t count = 0;
  size_t length = name.size() + value_length;
  for (const auto& [other, text] : CookiesOf(domain)) {
    if (other == name)
      continue;  // replaced: its old size goes
    ++count;
    length += other.size() + text.size();
  }
  return count < kMaxCookiesPerDomain && length <= kMaxDomainTextLength;
}

bool CookieJar::RemoveCookie(const std::u16string& name,
                             const std::u16string& domain,
                             bool in_memory) {
  DCHECK_ON_APPLICATION_THREAD();
  const std::u16string key = DomainKey(domain);
  if (in_memory) {
    auto it = FindMemory(key, name);
    if (it == memoryCookies.end())
      return false;
    memoryCookies.erase(it);
    return true;
  }
  Storage& store = Storage::Instance();
  // Both removals run before the results are combined, so a row left without its partner is
  // cleared as well, though the answer is then false.
  const bool value_gone = store.Remove(Storage::kCookies, key, name + kValueSuffix);
  const bool expiry_gone = store.Remove(Storage::kCookies, key, name + kExpirySuffix);
  return value_gone && expiry_gone;
}

bool CookieJar::SetCookie(const std::u16string& value,
                          const std::u16string& domain,
                          const std::u16string& name,
                          int64_t expiry) {
  DCHECK_ON_APPLICATION_THREAD();
  const std::u16string key = DomainKey(domain);
  // Refusal comes before anything is removed, so a refused write leaves the old cookie as it was.
  if (IsPublicSuffix(key) || !HasRoomFor(key, name, value.size()))
    return false;
  StoredCookie stored;
  if (expiry == 0) {
    if (FindStored(key, name, stored))
      RemoveCookie(name, key, false);
    RemoveCookie(name, key, true);
    memoryCookies.emplace(key, std::make_pair(name, value));
    return true;
  }
  // A memory cookie left behind would hide the new stored one, since GetCookie looks in memory
  // first.
  RemoveCookie(name, key, true);
  if (FindStored(key, name, stored))
    RemoveCookie(name, key, false);
  Storage& store = Storage::Instance();
  // A past expiry is stored as given, and the next GetCookie drops the cookie. If either write
  // fails both rows are removed; the previous cookie is already gone by then.
  if (!store.Set(Storage::kCookies, key, name + kValueSuffix, value) ||
      !store.Set(Storage::kCookies, key, name + kExpirySuffix,
                 Utf8ToWideString(std::to_string(expiry)))) {
    RemoveCookie(name, key, false);
    return false;
  }
  return true;
}

bool CookieJar::IncrementCounter(const std::u16string& host, const std::u16string& name) {
  std::u16string text;
  int64_t count = 0;
  // An absent cookie skips the parse and leaves |count| at 0, so the first call stores "1". The
  // read may find the number on a parent domain, but the write goes to |host| itself.
  if (GetCookie(name, host, text) && !ParseDecimal(text, &count))
    return false;
  // Adding one here would overflow a signed integer, which is undefined.
  if (count == INT64_MAX)
    return false;
  return SetCookie(Utf8ToWideString(std::to_string(count + 1)), host, name, -1);
}

}  // namespace lumetra
