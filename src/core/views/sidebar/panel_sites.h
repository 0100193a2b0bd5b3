#pragma once

// The maker's two web sites the panels open pages of: the account site
// (https: login, sign-up, forgotten passwords) and the client pages (the
// supported sites and the about panel's pages). Each is a setting, so a
// test or another installation can point elsewhere.

#include <string>

namespace lumetra {

// Settings group "Sites", keys "Account" and "ClientPages".
std::u16string AccountSiteUrl(const std::u16string& path);
std::u16string ClientPageUrl(const std::u16string& path);

}  // namespace lumetra
