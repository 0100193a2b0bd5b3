#pragma once

// Helpers of tests that visit pages through the browser stand-in with the
// plug-in's helper object: a Media RSS feed served by the test server, and
// settling the tabs and the application thread.

#include <string>
#include <vector>

#include "tests/support/test_http_server.h"

namespace ovp {
class Browser;
}

namespace ovtest {

// An RSS 2.0 feed with one Media RSS item per name n: title |title_prefix|
// + n, guid |guid_prefix| + n, link /photo/n, media /media/n.jpg and
// thumbnail /thumbs/n.jpg on |server|. The prefixes are XML text.
std::string MediaRssFeed(const TestHttpServer& server, const std::vector<std::string>& names,
                         const std::string& title_prefix = "Picture ",
                         const std::string& guid_prefix = "");

// Until every tab and the application thread have handled what they were
// given, including what that handling queued (|browser| may be null).
void SettleTabs(ovp::Browser* browser);

}  // namespace ovtest
