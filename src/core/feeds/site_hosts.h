#pragma once

// Tests of a URL's host against the sites the program knows: the maker's own
// hosts, whose pages and services are trusted, and the placeholder images of
// other photo services. Both keep no state and may run on any thread that may
// read settings.

#include <string>

#include "src/core/app/trusted_host.h"
#include "src/core/app/url.h"

namespace lumetra {

// Setting group and keys (GetSettingValue / GetSettingBool).
inline constexpr char16_t kSiteHostsSettingsGroup[] = u"SiteHosts";
// Space- or comma-separated host names of the maker; their sub-hosts count too.
inline constexpr char16_t kTrustedHostsKey[] = u"TrustedHosts";
inline constexpr char16_t kDefaultTrustedHosts[] = u"orvella.com lumetra.com";
// "true" lets a trusted host be reached over plain http (tests and the
// loopback server); otherwise trust needs https.
inline constexpr char16_t kTrustHttpKey[] = u"TrustHttp";
// Space- or comma-separated second-level labels of the image hosts of the
// photo services whose placeholder image ends a download; none by default.
inline constexpr char16_t kPlaceholderHostLabelsKey[] = u"PlaceholderHostLabels";

// IsTrustedHost (src/core/app/trusted_host.h) is defined with these.

// The host of |url| (no user, no port); empty without an authority.
std::u16string GetUrlHost(const Url& url);

// True when |url| is on one of the configured photo services' image hosts and
// names its "images/photo_unavailable" placeholder.
bool IsPhotoUnavailableImage(const std::u16string& url);

}  // namespace lumetra
