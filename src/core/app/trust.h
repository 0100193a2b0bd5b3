#pragma once

// The program's one trust decision: whether a URL is the maker's own (its
// sites and services) or the installation's own (the pages in its resource
// folder). The scriptable controls' site lock, script access to
// configuration and services, the version header, cookies and statistics
// all ask IsTrustedHost, so the rule lives here only. Keeps no state; any
// thread that may read settings.

#include <string>
#include <vector>

namespace lumetra {

// Setting group and keys (GetSettingValue / GetSettingBool). The group also
// holds the feeds' host lists (site_hosts.h).
inline constexpr char16_t kSiteHostsSettingsGroup[] = u"SiteHosts";
// Space- or comma-separated host names of the maker; their sub-hosts count too.
inline constexpr char16_t kTrustedHostsKey[] = u"TrustedHosts";
inline constexpr char16_t kDefaultTrustedHosts[] = u"orvella.com lumetra.com";
// "true" lets a trusted host be reached over plain http (tests and the
// loopback server); otherwise trust needs https.
inline constexpr char16_t kTrustHttpKey[] = u"TrustHttp";

// A list setting of kSiteHostsSettingsGroup: the entries between blanks or
// commas, lower-cased, empty ones dropped.
std::vector<std::u16string> GetHostListSetting(const char16_t* key, const char16_t* fallback);
// The maker's hosts (kTrustedHostsKey).
std::vector<std::u16string> GetTrustedHosts();

// True when |url| is https (or http when kTrustHttpKey allows it) and its
// host is one of the maker's hosts or a sub-host of one; a host that merely
// shares a label with them under another domain is never trusted. A file
// URL is trusted when its file lies inside the installation's resource
// folder (GetResourceFolder, after resolving ".." and links); no other
// local file is.
bool IsTrustedHost(const std::u16string& url);

}  // namespace lumetra
