#pragma once

// Helpers of tests that visit pages through the browser stand-in with the
// plug-in's helper object: a Media RSS feed served by the test server, and
// settling the tabs and the application thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_http_server.h"

namespace lumetra {
class WebPage;
}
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

// A page titled "Photos" that links the RSS feed at |feed_path| as its
// alternate, and shows nothing else.
std::string PageLinkingFeed(const std::string& feed_path);

// Until every tab and the application thread have handled what they were
// given, including what that handling queued (|browser| may be null).
void SettleTabs(ovp::Browser* browser);

// Settles, then waits until the page that |find| gives (asked on the
// application thread; null while there is none) is launchable, looking again
// at each change of its feeds. False when it has no feed to wait for or a
// change did not come within the deadline.
bool WaitUntilLaunchable(ovp::Browser* browser, const std::function<lumetra::WebPage*()>& find);

// The browser stand-in with the plug-in's helper object in every tab. Made
// after the plug-in object (which starts the shared services, so a test may
// hold the application thread later), as a new browser process: the
// plug-in's per-process state of earlier browsers is reset. Close closes
// every tab and expects no COM object left behind.
class PluginBrowser {
 public:
  // A plug-in that has run in this home before does none of a new
  // installation's work: no welcome page opens a tab of its own a second
  // later. A first run does it.
  enum class Start { kInstalled, kFirstRun };
  void Open(Start start = Start::kInstalled);
  void Close();

  std::unique_ptr<ovp::Browser> browser;

 private:
  long live_before_ = 0;
};

}  // namespace ovtest
