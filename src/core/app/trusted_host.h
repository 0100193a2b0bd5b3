#pragma once

// The test of the maker's own sites, declared here because requests of this
// folder need it (the client-version header). It is defined beside the site
// settings it reads, in src/core/feeds/site_hosts.cc.

#include <string>

namespace lumetra {

// True when |url| is https (or http when allowed by the setting) and its host
// is one of the maker's hosts or a sub-host of one. A host that merely shares
// a label with them under another domain is never trusted.
bool IsTrustedHost(const std::u16string& url);

}  // namespace lumetra
