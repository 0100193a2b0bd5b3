#include "src/core/feeds/cookie_jar.h"

#include <cerrno>
#include <cstdlib>

#include "src/core/app/application_thread.h"
#include "src/core/app/public_suffix.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/system_time.h"
#include "src/core/app/url.h"
#include "src/core/feeds/site_hosts.h"

namespace lumetra {

namespace {

constexpr char16_t kSharedDomain[] = u"shared";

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
  if (digits.size() <= first ||
      digits.find_first_not_of("0123456789", first) != std::string::npos)
    return false;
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
  static CookieJar* jar = new CookieJar;
  return *jar;
}

void CookieJar::MakeScriptFunctions(const std::u16string& page_url, ObjectWrapperPtr& out) {
  DCHECK_ON_APPLICATION_THREAD();
  out = ObjectWrapper::Create();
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
  if (!MayUseDomain(page_url, domain) || !GetCookie(StringElement(arguments, 1), domain, value))
    return nullptr;
  return Variant::FromString(value);
}

VariantPtr CookieJar::setCookie(const std::u16string& page_url, const VariantPtr& arguments) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!Variant::IsArray(arguments) || arguments->GetLength() != 4)
    return nullptr;
  std::u16string domain = StringElement(arguments, 0).substr(0, kMaxDomainLength);
  std::u16string name = StringElement(arguments, 1).substr(0, kMaxNameLength);
  VariantPtr expiry_value = arguments->GetElement(2);
  int64_t expiry = Variant::IsNumber(expiry_value) ? expiry_value->ToInt64() : 0;
  std::u16string value = StringElement(arguments, 3).substr(0, kMaxValueLength);
  if (MayUseDomain(page_url, domain))
    SetCookie(value, domain, name, expiry);
  return nullptr;
}

bool CookieJar::MayUseDomain(const std::u16string& page_url, const std::u16string& domain) {
  if (domain == kSharedDomain)
    return true;
  std::u16string bare = StripDomainDot(domain);
  // Not even a trusted page files a cookie where every site would see it.
  if (IsPublicSuffix(bare))
    return false;
  if (IsTrustedHost(page_url))
    return true;
  std::u16string host = GetUrlHost(Url(page_url));
  if (host.empty() || bare.empty())
    return false;
  if (EqualsNoCase(host, bare))
    return true;
  return host.size() > bare.size() + 1 && EndsWithNoCase(host, bare) &&
         host[host.size() - bare.size() - 1] == u'.';
}

bool CookieJar::GetCookie(const std::u16string& name,
                          const std::u16string& domain,
                          std::u16string& value) {
  DCHECK_ON_APPLICATION_THREAD();
  value.clear();
  std::u16string current = StripDomainDot(domain);
  ToLowerWide(current);
  for (;;) {
    // Nothing can be filed under a public suffix; one found there was not
    // put there by this jar and is not handed out.
    auto it = IsPublicSuffix(current) ? cookies.end() : cookies.find({current, name});
    if (it != cookies.end()) {
      const int64_t expiry = it->second.expiry;
      if (expiry != 0 && expiry != -1 && (expiry < 0 || NowMillis() >= expiry)) {
        cookies.erase(it);
        return false;
      }
      value = it->second.value;
      return true;
    }
    // A parent without any "." is not tried: "b.c" is the last after "a.b.c".
    const size_t dot = current.find(u'.');
    if (dot == std::u16string::npos || current.find(u'.', dot + 1) == std::u16string::npos)
      return false;
    current.erase(0, dot + 1);
  }
}

bool CookieJar::HasRoomFor(const std::u16string& domain,
                           const std::u16string& name,
                           size_t value_length) {
  size_t count = 0;
  size_t length = name.size() + value_length;
  for (auto it = cookies.lower_bound({domain, u""}); it != cookies.end() && it->first.first == domain;
       ++it) {
    if (it->first.second == name)
      continue;  // replaced: its old size goes
    ++count;
    length += it->first.second.size() + it->second.value.size();
  }
  return count < kMaxCookiesPerDomain && length <= kMaxDomainTextLength;
}

bool CookieJar::SetCookie(const std::u16string& value,
                          const std::u16string& domain,
                          const std::u16string& name,
                          int64_t expiry) {
  DCHECK_ON_APPLICATION_THREAD();
  std::u16string key = StripDomainDot(domain);
  ToLowerWide(key);
  if (IsPublicSuffix(key) || !HasRoomFor(key, name, value.size()))
    return false;
  cookies[{key, name}] = Cookie{value, expiry};
  return true;
}

bool CookieJar::IncrementCounter(const std::u16string& host, const std::u16string& name) {
  std::u16string text;
  int64_t count = 0;
  if (GetCookie(name, host, text) && !ParseDecimal(text, &count))
    return false;
  if (count == INT64_MAX)
    return false;
  return SetCookie(Utf8ToWideString(std::to_string(count + 1)), host, name, -1);
}

}  // namespace lumetra
