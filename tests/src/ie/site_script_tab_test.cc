// A site script the service configuration names, in a real browser tab:
// the plug-in injects it into the tab's page, the script makes its own
// scripting context there and serves the page's feed from the tab's
// thread, and the items it gives are what --list-items prints.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/browser.h"
#include "platform/browser/tab.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/trust.h"
#include "src/core/feeds/java_script_page_handler.h"
#include "src/core/feeds/web_page.h"
#include "src/core/service/pyrrax_config.h"
#include "src/ie/page_item_listing.h"
#include "src/ie/plugin_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/browser_visit.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_data.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

class SiteScriptTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Route("/site/page.html", ovtest::TestHttpServer::Response::Text(
                                         ovtest::ReadTestData("feeds/site_page.html"), "text/html"));
    server_.Route("/site/script.js",
                  ovtest::TestHttpServer::Response::Text(
                      ovtest::ReadTestData("feeds/site_script.js"), "text/javascript"));
    // The loopback server has no TLS: this test-only setting lets its plain
    // http script stand for the maker's https one.
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");
    tabs_.Open();
    ovtest::RunOnAppThread([&] {
      profile_.OpenSettings();
      ClientConfig config;
      config.set_cookie("test");
      auto* entry = config.add_scraper_config();
      entry->set_url_sld("*");
      entry->set_url_regex(".*/site/page\\.html");
      entry->set_script_url(server_.Url("/site/script.js"));
      PyrraxConfig::Instance().UseConfig(config, PyrraxConfig::Origin::kService);
    });
  }
  void TearDown() override {
    tabs_.Close();
    ovtest::RunOnAppThread([&] {
      PyrraxConfig::Instance().UseConfig(ClientConfig(), PyrraxConfig::Origin::kBuiltIn);
    });
    ovtest::FlushQueue(ApplicationQueue());
    ClearSettingOverrides();
  }

  ovtest::FreshProfile profile_;
  ovtest::TestHttpServer server_;
  ovtest::PluginBrowser tabs_;
};

TEST_F(SiteScriptTabTest, TheScriptsItemsInARealTabAreWhatTheListingPrints) {
  const std::string url = server_.Url("/site/page.html");
  const int tab = tabs_.browser->OpenTab(url);
  ovtest::SettleTabs(tabs_.browser.get());
  std::vector<std::string> lines;
  const int result = OrvellaListActivePageItems(
      [](const char* line, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(line);
      },
      &lines);
  ASSERT_EQ(result, kOrvellaListOk);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("0\tPicture 0\t", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("1\tPicture 1\t", 0), 0u) << lines[1];

  // The script ran in the tab, on the tab's own page, through the context
  // it embedded there.
  std::string log;
  tabs_.browser->RunOnTab(tab, [&](ovp::Tab& t) {
    t.page()->RunScript("siteLog.join('|')", &log);
  });
  EXPECT_EQ(log.rfind("feedForUrl ", 0), 0u) << "asked for the page's own feed: " << log;
  ovtest::RunOnAppThread([&] {
    WebPage* page = WebPage::FindByUrl(Utf8ToWideString(url));
    ASSERT_TRUE(page);
    auto handler = page->pageHandlerRef.lock();
    ASSERT_TRUE(handler);
    EXPECT_TRUE(handler->siteScriptInjected);
    EXPECT_TRUE(handler->scriptObject);
  });
}

// The script tells of a launchable change without waiting for the
// application thread: its call returns while that thread is busy, and the
// change arrives once the thread gets to it.
TEST_F(SiteScriptTabTest, ALaunchableChangeDoesNotHoldTheTabsScript) {
  const std::string url = server_.Url("/site/page.html");
  const int tab = tabs_.browser->OpenTab(url);
  ovtest::SettleTabs(tabs_.browser.get());
  ovtest::RunOnAppThread([&] {
    WebPage* page = WebPage::FindByUrl(Utf8ToWideString(url));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->launchable);
  });

  // A call that waited would wait for the held thread: the clock of its
  // time-out stands still.
  ovtest::ManualClock clock;
  std::mutex m;
  std::condition_variable cv;
  bool holding = false, release = false, held_to_the_end = true;
  ApplicationQueue()->Post([&] {
    std::unique_lock<std::mutex> lock(m);
    holding = true;
    cv.notify_all();
    held_to_the_end = !cv.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return holding; }));
  }
  std::string returned;
  tabs_.browser->RunOnTab(tab, [&](ovp::Tab& t) {
    t.page()->RunScript("handlerEvents.launchableChanged(false); 'returned'", &returned);
  });
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  EXPECT_EQ(returned, "returned");
  ovtest::SettleTabs(tabs_.browser.get());
  EXPECT_FALSE(held_to_the_end) << "the tab's script waited for the held application thread";
  ovtest::RunOnAppThread([&] {
    WebPage* page = WebPage::FindByUrl(Utf8ToWideString(url));
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->launchable);
  });
}

}  // namespace
}  // namespace lumetra
