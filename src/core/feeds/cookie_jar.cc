#include "src/core/feeds/cookie_jar.h"

#include <cstdlib>

#include "src/core/app/application_thread.h"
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
  if (IsTrustedHost(page_url) || domain == kSharedDomain)
    return true;
  std::u16string host = GetUrlHost(Url(page_url));
  std::u16string bare = StripDomainDot(domain);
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
  while (true) {
    auto it = cookies.find({current, name});
    if (it != cookies.end()) {
      int64_t expiry = it->second.expiry;
      bool memory = expiry == 0;
      if (!memory && expiry != -1 &&
          (expiry < 0 || GetSystemTimeSeconds() >= static_cast<double>(expiry))) {
        cookies.erase(it);
        return false;
      }
      value = it->second.value;
      return true;
    }
    size_t dot = current.find(u'.');
    if (dot == std::u16string::npos)
      return false;
    current.erase(0, dot + 1);
  }
}

bool CookieJar::SetCookie(const std::u16string& value,
                          const std::u16string& domain,
                          const std::u16string& name,
                          int64_t expiry) {
  DCHECK_ON_APPLICATION_THREAD();
  std::u16string key = StripDomainDot(domain);
  ToLowerWide(key);
  cookies[{key, name}] = Cookie{value, expiry};
  return true;
}

void CookieJar::IncrementCounter(const std::u16string& host, const std::u16string& name) {
  std::u16string text;
  int64_t count = 0;
  if (GetCookie(name, host, text)) {
    const std::string digits = WideToUtf8String(text);
    char* end = nullptr;
    const long long parsed = std::strtoll(digits.c_str(), &end, 10);
    if (!digits.empty() && end && *end == '\0' && parsed >= 0)
      count = parsed;
  }
  SetCookie(Utf8ToWideString(std::to_string(count + 1)), host, name, -1);
}

}  // namespace lumetra
