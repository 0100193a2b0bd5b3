#pragma once

// Tests of a URL's host against the sites the program knows: the maker's own
// hosts, whose pages and services are trusted (IsTrustedHost, trust.h), and
// the placeholder images of other photo services. Both keep no state and may
// run on any thread that may read settings.

#include <string>

#include "src/core/app/trust.h"
#include "src/core/app/url.h"

namespace lumetra {

// Space- or comma-separated second-level labels of the image hosts of the
// photo services whose placeholder image ends a download; none by default.
// A key of kSiteHostsSettingsGroup.
inline constexpr char16_t kPlaceholderHostLabelsKey[] = u"PlaceholderHostLabels";

// True when |url| is on one of the configured photo services' image hosts and
// names its "images/photo_unavailable" placeholder.
bool IsPhotoUnavailableImage(const std::u16string& url);

}  // namespace lumetra
