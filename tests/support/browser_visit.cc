#include "tests/support/browser_visit.h"

#include <gtest/gtest.h>

#include "common/class_ids.h"
#include "platform/browser/browser.h"
#include "platform/com/com_object.h"
#include "src/core/feeds/web_page.h"
#include "src/core/service/pyrrax_welcome_updater.h"
#include "src/ie/dll_module.h"
#include "src/ie/lumetra_bho.h"
#include "src/ie/plugin_ie.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/feed_watcher.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/temp_home.h"

namespace ovtest {

// The names go unescaped into both XML and URLs, so they must suit both.
std::string MediaRssFeed(const TestHttpServer& server, const std::vector<std::string>& names,
                         const std::string& title_prefix, const std::string& guid_prefix) {
  std::string feed =
      "<?xml version='1.0'?><rss version='2.0' xmlns:media='http://search.yahoo.com/mrss/'>"
      "<channel><title>Pictures</title>";
  for (const std::string& n : names) {
    feed += "<item><title>" + title_prefix + n + "</title><guid>" + guid_prefix + n +
            "</guid><link>" + server.Url("/photo/" + n) + "</link><media:content url='" +
            server.Url("/media/" + n + ".jpg") + "' type='image/jpeg'/><media:thumbnail url='" +
            server.Url("/thumbs/" + n + ".jpg") + "'/></item>";
  }
  return feed + "</channel></rss>";
}

std::string PageLinkingFeed(const std::string& feed_path) {
  return "<html><head><title>Photos</title>"
         "<link rel='alternate' type='application/rss+xml' href='" +
         feed_path + "'></head><body></body></html>";
}

void SettleTabs(ovp::Browser* browser) {
  // Tabs and the application thread hand each other work; three rounds
  // cover a task that answers a task.
  for (int round = 0; round < 3; ++round) {
    if (browser)
      browser->RunUntilIdle();
    FlushQueue(lumetra::ThreadQueueIE::Instance());
  }
}

bool WaitUntilLaunchable(ovp::Browser* browser, const std::function<lumetra::WebPage*()>& find) {
  SettleTabs(browser);
  // Declared outside the tasks because the feeds' signals stay connected to it until the task near
  // the end disconnects them.
  FeedWatcher watcher;
  bool launchable = false;
  bool watching = false;
  // Connecting and looking in one task: no change slips in between.
  RunOnAppThread([&] {
    lumetra::WebPage* page = find();
    if (!page)
      return;
    launchable = page->launchable;
    for (const lumetra::ContentFeedPtr& feed : page->feeds) {
      feed->feedChanged.connect(&watcher, &FeedWatcher::OnChanged);
      watching = true;
    }
  });
  // Each round asks for one change more than the last. The page is looked up again every time and
  // may be gone by then, which counts as not launchable.
  for (int changes = 1; watching && !launchable && watcher.WaitFor(changes); ++changes) {
    RunOnAppThread([&] {
      lumetra::WebPage* page = find();
      launchable = page && page->launchable;
    });
  }
  // The feeds' signals belong to the application thread; let go there.
  RunOnAppThread([&] { watcher.disconnect_all(); });
  SettleTabs(browser);
  return launchable;
}

void PluginBrowser::Open(Start start) {
  // Comes before the plug-in object is made, so that it starts in a home with a recorded version;
  // the check below confirms that no welcome page was scheduled.
  if (start == Start::kInstalled)
    RecordInstalledVersion();
  lumetra::ThreadQueueIE::Instance();
  lumetra::PluginIE::Instance();
  RunOnAppThread([this, start] {
    // Taken before the browser exists, so Close can tell what the browser left behind from what
    // was alive already.
    live_before_ = ovp::LiveComObjectCount();
    // Each browser a test makes is a new browser process for the plug-in.
    lumetra::PluginIE::Instance()->ResetForTesting();
    lumetra::CLumetraBho::ResetLiveCountForTesting();
    if (start == Start::kInstalled) {
      EXPECT_FALSE(lumetra::PyrraxWelcomeUpdater::Instance().welcome_scheduled())
          << "the plug-in started as on a first run";
    }
  });
  browser = std::make_unique<ovp::Browser>(&DllGetClassObject,
                                           std::vector<CLSID>{lumetra::CLSID_LumetraBho});
}

void PluginBrowser::Close() {
  // The tabs go first; settling then lets queued work release its last references before the count
  // is compared.
  browser.reset();
  SettleTabs(nullptr);
  EXPECT_EQ(ovp::LiveComObjectCount(), live_before_);
}

}  // namespace ovtest
