/*
 * Builds full page addresses by taking a site from the settings, with a built-in default, and
 * appending the caller's path to it.
 */
#include "src/core/views/sidebar/panel_sites.h"

#include "src/core/app/settings_override.h"

namespace lumetra {

namespace {

constexpr char16_t kGroup[] = u"Sites";
constexpr char16_t kDefaultAccountSite[] = u"https://account.orvella.com";
constexpr char16_t kDefaultClientPages[] = u"http://client.orvella.com";

std::u16string Join(std::u16string site, const std::u16string& path) {
  // Paths bring their own leading slash: "site//" and "/clientSignup/" give "site/clientSignup/".
  while (!site.empty() && site.back() == u'/')
    site.pop_back();
  return site + path;
}

}  // namespace

std::u16string AccountSiteUrl(const std::u16string& path) {
  return Join(GetSettingValue(kGroup, u"Account", kDefaultAccountSite), path);
}

std::u16string ClientPageUrl(const std::u16string& path) {
  return Join(GetSettingValue(kGroup, u"ClientPages", kDefaultClientPages), path);
}

}  // namespace lumetra
