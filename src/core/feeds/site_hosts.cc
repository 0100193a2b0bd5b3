#include "src/core/feeds/site_hosts.h"

#include <vector>

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"

namespace lumetra {

namespace {

// A list setting: entries between blanks or commas, lower-cased.
std::vector<std::u16string> ListSetting(const char16_t* key, const char16_t* fallback) {
  std::u16string text =
      GetSettingValue(kSiteHostsSettingsGroup, key, GetSettingsOverrideMap(), fallback);
  ToLowerWide(text);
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

}  // namespace

std::u16string GetUrlHost(const Url& url) {
  std::u16string host;
  if (!url.SplitAuthority(&host))
    return std::u16string();
  return host;
}

bool IsTrustedHost(const std::u16string& url) {
  Url parsed(url);
  bool secure = EqualsNoCase(parsed.scheme(), u"https");
  bool plain = EqualsNoCase(parsed.scheme(), u"http");
  if (!secure && !(plain && GetSettingBool(kSiteHostsSettingsGroup, kTrustHttpKey,
                                           GetSettingsOverrideMap(), false)))
    return false;
  std::u16string host = GetUrlHost(parsed);
  if (host.empty())
    return false;
  ToLowerWide(host);
  for (const std::u16string& trusted : ListSetting(kTrustedHostsKey, kDefaultTrustedHosts)) {
    if (host == trusted)
      return true;
    // A sub-host: the name ends in "." plus the trusted name.
    if (host.size() > trusted.size() + 1 && EndsWith(host, trusted) &&
        host[host.size() - trusted.size() - 1] == u'.')
      return true;
  }
  return false;
}

bool IsPhotoUnavailableImage(const std::u16string& url) {
  std::u16string label = Url(url).GetSecondLevelDomain();
  if (label.empty())
    return false;
  ToLowerWide(label);
  for (const std::u16string& configured : ListSetting(kPlaceholderHostLabelsKey, u"")) {
    if (configured == label)
      return ContainsNoCase(url, u"images/photo_unavailable");
  }
  return false;
}

}  // namespace lumetra
