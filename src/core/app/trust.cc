/*
 * Decides by scheme, then by host, whether a URL is accepted. File URLs are left to
 * LocalReadScope, https and optionally http go on to the host comparison, and other schemes are
 * refused. The host list is read from settings anew for each such comparison.
 */
#include "src/core/app/trust.h"

#include "src/core/app/local_read_scope.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"

namespace lumetra {

std::vector<std::u16string> GetHostListSetting(const char16_t* key, const char16_t* fallback) {
  std::u16string text = GetSettingValue(kSiteHostsSettingsGroup, key, fallback);
  ToLowerWide(text);
  // One separator is enough for the split; "a, b" then yields an empty middle entry, dropped
  // below.
  for (char16_t& c : text) {
    if (c == u',' || c == u'\t')
      c = u' ';
  }
  std::vector<std::u16string> parts;
  SplitAtChar(text, u' ', parts);
  std::vector<std::u16string> out;
  for (std::u16string& part : parts) {
    if (!part.empty())
      out.push_back(std::move(part));
  }
  return out;
}

std::vector<std::u16string> GetTrustedHosts() {
  return GetHostListSetting(kTrustedHostsKey, kDefaultTrustedHosts);
}

bool IsTrustedHost(const std::u16string& url) {
  Url parsed(url);
  if (EqualsNoCase(parsed.scheme(), u"file"))
    return LocalReadScope::ForInstallation().Allows(url);
  const bool secure = EqualsNoCase(parsed.scheme(), u"https");
  const bool plain = EqualsNoCase(parsed.scheme(), u"http");
  if (!secure && !(plain && GetSettingBool(kSiteHostsSettingsGroup, kTrustHttpKey, false)))
    return false;
  std::u16string host = GetUrlHost(parsed);
  if (host.empty())
    return false;
  // The listed hosts are already lower-cased, so exact comparison suffices. With "b.c" listed,
  // "a.b.c" matches through the dot at index 1, while "ab.c" has 'a' there and fails.
  ToLowerWide(host);
  for (const std::u16string& trusted : GetTrustedHosts()) {
    if (host == trusted)
      return true;
    // A sub-host: the name ends in "." plus the trusted name.
    if (host.size() > trusted.size() && EndsWith(host, trusted) &&
        host[host.size() - trusted.size() - 1] == u'.')
      return true;
  }
  return false;
}

}  // namespace lumetra
