#include "src/ie/plugin_ie.h"

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/class_ids.h"
#include "platform/browser/browser.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_object.h"
#include "platform/win32/shell.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/cookie_jar.h"
#include "src/core/service/stats_log.h"
#include "src/ie/dll_module.h"
#include "src/ie/launch_button_handler.h"
#include "src/ie/launch_button_win.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/browser_visit.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

TEST(PluginLaunchUrl, EachFormEncodesItsValues) {
  const std::u16string base = u"http://www.orvella.com/tab/";
  struct Case {
    const char* name;
    std::u16string got;
    std::u16string want;
  };
  const Case cases[] = {
      {"element of an RSS feed",
       Plugin::FeedLaunchUrl(base, u"http://a.example/f?x=1&y=2#top", u"id#7&8", 11),
       base + u"#url=http%3A%2F%2Fa.example%2Ff%3Fx%3D1%26y%3D2%23top&guid=id%237%268&cs=11"},
      {"script feed leaves the content source out",
       Plugin::FeedLaunchUrl(base, u"jsfeed:x", u"k", ContentSources::kJavaScript),
       base + u"#url=jsfeed%3Ax&guid=k"},
      {"toolbar on a page with a feed: empty item id",
       Plugin::FeedLaunchUrl(base, u"http://a.example/f", u"", 11),
       base + u"#url=http%3A%2F%2Fa.example%2Ff&guid=&cs=11"},
      {"home", Plugin::HomeLaunchUrl(base), base + u"#f=Home"},
      {"script", Plugin::ScriptLaunchUrl(base, u"http://a.example/f", u"guid", u"a&b"),
       base + u"#url=http%3A%2F%2Fa.example%2Ff&k=guid&v=a%26b"},
      {"no launch page", Plugin::HomeLaunchUrl(u""), u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideToUtf8String(c.got), WideToUtf8String(c.want));
  }
  // The fragment's values come back whole.
  const std::u16string feed = u"http://a.example/f?x=1&y=2#top";
  const std::u16string url = Plugin::FeedLaunchUrl(base, feed, u"g", 11);
  const size_t start = url.find(u"#url=") + 5;
  EXPECT_EQ(UrlDecode(url.substr(start, url.find(u"&guid=") - start)), feed);
}

// A page visit through the browser stand-in, with the plug-in's helper
// object in every tab and the shared services under a temporary home.
class PluginIETest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string feed = ovtest::MediaRssFeed(server_, {"one", "two"}, "Picture ", "guid&amp;");
    server_.Route("/feed.xml", TestHttpServer::Response::Text(feed, "application/rss+xml"));
    server_.Route("/photos.html",
                  TestHttpServer::Response::Text(
                      "<html><head><title>Photos</title>"
                      "<link rel='alternate' type='application/rss+xml' href='/feed.xml'></head>"
                      "<body><img id='one' src='/thumbs/one.jpg'><p id='text'>words</p></body></html>",
                      "text/html"));
    server_.Route("/plain.html", TestHttpServer::Response::Text(
                                     "<html><body><p id='text'>nothing</p></body></html>",
                                     "text/html"));
    server_.Route("/tab/", TestHttpServer::Response::Text("<html><body>wall</body></html>",
                                                          "text/html"));
    SetSettingOverride(u"Pyrrax", u"kServiceOrvellaTab", TabUrl());
    ovp::SetFileManagerOpenerForTesting([this](const std::vector<std::string>& args) {
      std::lock_guard<std::mutex> lock(mutex_);
      shell_.push_back(args);
      return true;
    });
    // The plug-in object starts the shared services once; here, before any
    // test holds the application thread.
    tabs_.Open();
  }
  void TearDown() override {
    tabs_.Close();
    ovp::SetFileManagerOpenerForTesting(nullptr);
  }

  void Settle() { ovtest::SettleTabs(browser_.get()); }
  // Until |url|'s page is launchable (its feed has answered).
  bool WaitUntilLaunchable(const std::string& url) {
    return ovtest::WaitUntilLaunchable(browser_.get(), [&url] {
      return WebPage::FindByUrl(Utf8ToWideString(url));
    });
  }
  std::u16string TabUrl() { return Utf8ToWideString(server_.Url("/tab/")); }
  std::vector<ovp::Browser::JournalEntry> NewTabs() {
    std::vector<ovp::Browser::JournalEntry> tabs;
    for (const auto& entry : browser_->Journal()) {
      if (entry.kind == ovp::Browser::JournalEntry::kNewTab)
        tabs.push_back(entry);
    }
    return tabs;
  }
  std::vector<std::vector<std::string>> Shell() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shell_;
  }

  ovtest::TempHome home_;
  TestHttpServer server_;
  ovtest::PluginBrowser tabs_;
  std::unique_ptr<ovp::Browser>& browser_ = tabs_.browser;
  std::mutex mutex_;
  std::vector<std::vector<std::string>> shell_;
};

TEST_F(PluginIETest, HoveringAPictureAndPressingTheButtonOpensTheLaunchPage) {
  const std::string page_url = server_.Url("/photos.html");
  const int tab = browser_->OpenTab(page_url);
  ASSERT_TRUE(WaitUntilLaunchable(page_url));
  auto* button = static_cast<LaunchButtonWin*>(LaunchButton::Instance());
  ovtest::RunOnAppThread([&] {
    float width = 0, height = 0;
    button->GetSize(&width, &height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 24);
    EXPECT_FALSE(button->shown);
  });

  // Words are not launchable; the picture is.
  ASSERT_TRUE(browser_->Hover(tab, "text"));
  Settle();
  ovtest::RunOnAppThread([&] { EXPECT_FALSE(button->shown); });
  ASSERT_TRUE(browser_->Hover(tab, "one"));
  Settle();
  ovtest::RunOnAppThread([&] {
    ASSERT_TRUE(button->shown);
    ASSERT_TRUE(PluginIE::Instance()->hover_element());
    EXPECT_EQ(PluginIE::Instance()->hover_element()->GetAttribute(u"id"), u"one");
    button->Click();
    EXPECT_FALSE(button->shown);
    EXPECT_FALSE(PluginIE::Instance()->hover_element());
  });
  Settle();

  const std::string want = server_.Url("/tab/") + "#url=" +
                           WideToUtf8String(UrlEncode(Utf8ToWideString(server_.Url("/feed.xml")))) +
                           "&guid=guid%26one&cs=11";
  auto tabs = NewTabs();
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].url, want);
  EXPECT_TRUE(tabs[0].foreground) << "\"com.orvella.launching.newtab\" is yes by default";
  ovtest::RunOnAppThread([&] {
    const auto& launches = SharedStatsLog::Instance().launches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].page_url, Utf8ToWideString(page_url));
    EXPECT_EQ(launches[0].mode, kLaunchDom);
    EXPECT_EQ(SharedStatsLog::Instance().GetFeatureUseCount(kFeatureLaunch), 1);
    std::u16string count;
    EXPECT_TRUE(CookieJar::Instance().GetCookie(u"thumbnailLaunchCount",
                                                Utf8ToWideString(server_.Url("").substr(7)),
                                                count));
    EXPECT_EQ(count, u"1");
    EXPECT_NE(SharedStatsLog::Instance().start_time(), 0);
    EXPECT_TRUE(SharedServiceMgr::Instance().ok) << "the first tab started the shared services";
  });
  EXPECT_TRUE(Shell().empty());
}

TEST_F(PluginIETest, TheHoverStaysWhileThePointerIsOnTheButton) {
  const std::string page_url = server_.Url("/photos.html");
  const int tab = browser_->OpenTab(page_url);
  ASSERT_TRUE(WaitUntilLaunchable(page_url));
  auto* button = static_cast<LaunchButtonWin*>(LaunchButton::Instance());
  ASSERT_TRUE(browser_->Hover(tab, "one"));
  Settle();
  // Leaving the picture for the button keeps it; leaving the button as well
  // lets it go at the next hover change.
  ovtest::RunOnAppThread([&] { button->SetMouseOver(true); });
  ASSERT_TRUE(browser_->Hover(tab, ""));
  Settle();
  ovtest::RunOnAppThread([&] {
    EXPECT_TRUE(button->shown);
    EXPECT_TRUE(PluginIE::Instance()->hover_element());
    button->SetMouseOver(false);
    PluginIE::Instance()->SetHoverElement(PluginIE::Instance()->hover_page(), nullptr);
    EXPECT_FALSE(button->shown);
    EXPECT_FALSE(PluginIE::Instance()->hover_element());
    // A click on a hidden button launches nothing.
    button->Click();
    EXPECT_TRUE(SharedStatsLog::Instance().launches().empty());
  });
}

TEST_F(PluginIETest, ToolbarLaunchesOpenTheHomeFormWithoutAFeedAndInTheSameTabWhenAsked) {
  browser_->OpenTab(server_.Url("/plain.html"));
  Settle();
  ovtest::RunOnAppThread([] {
    SharedServiceMgr::Instance().localConfig->Set(kPrefLaunchingNewTab, u"no",
                                                  PropertyGroup::kChangeUser);
  });
  {
    // The browser's toolbar button reaches the handler on the tab's thread.
    ovp::ComPtr<CLaunchButtonHandler> handler(new CLaunchButtonHandler);
    EXPECT_EQ(handler->Exec(nullptr, 0, 0, nullptr, nullptr), S_OK);
  }
  Settle();
  ovtest::RunOnAppThread([] {
    ASSERT_EQ(SharedStatsLog::Instance().launches().size(), 1u);
    EXPECT_EQ(SharedStatsLog::Instance().launches()[0].mode, kLaunchToolbar);
  });
  EXPECT_TRUE(NewTabs().empty());
  bool navigated = false;
  for (const auto& entry : browser_->Journal()) {
    if (entry.kind == ovp::Browser::JournalEntry::kNavigation &&
        entry.url == server_.Url("/tab/") + "#f=Home")
      navigated = true;
  }
  EXPECT_TRUE(navigated);
}

TEST_F(PluginIETest, OnlyWebUrlsAreOpened) {
  browser_->OpenTab(server_.Url("/plain.html"));
  Settle();
  struct Case {
    const char16_t* url;
    bool opened;
  };
  const Case cases[] = {
      {u"file:///etc/passwd", false}, {u"javascript:alert(1)", false}, {u"mailto:a@b.c", false},
      {u"ftp://host/x", false},       {u"relative/page", false},       {u"", false},
      {u"https://127.0.0.1:1/secure", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.url));
    bool result = !c.opened;
    ovtest::RunOnAppThread([&] { result = PluginIE::Instance()->OpenUrl(c.url, true, false); });
    EXPECT_EQ(result, c.opened);
  }
  Settle();
  auto tabs = NewTabs();
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].url, "https://127.0.0.1:1/secure");
  EXPECT_FALSE(tabs[0].foreground);
}

TEST_F(PluginIETest, WithoutAnActivePageOpensRetryThenGoToTheDesktop) {
  ovtest::RunOnAppThread([] { EXPECT_TRUE(PluginIE::Instance()->OpenUrl(u"http://a.example/x?a=1&b=2", false, true)); });
  Settle();
  auto shell = Shell();
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0], (std::vector<std::string>{"xdg-open", "http://a.example/x?a=1&b=2"}));
  ovtest::RunOnAppThread([] { EXPECT_EQ(PluginIE::Instance()->open_retry_count(), 0u); });
}

TEST_F(PluginIETest, TheWelcomePageWaitsForTheFirstCompletedDocument) {
  const std::string first = server_.Url("/tab/?welcome=1");
  const std::string second = server_.Url("/tab/?welcome=2");
  ovtest::RunOnAppThread([&] {
    PluginIE::Instance()->OpenWelcomePage(Utf8ToWideString(first));
    PluginIE::Instance()->OpenWelcomePage(Utf8ToWideString(second));
  });
  Settle();
  EXPECT_TRUE(Shell().empty());
  browser_->OpenTab(server_.Url("/plain.html"));
  Settle();
  auto tabs = NewTabs();
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].url, second);
  ovtest::RunOnAppThread([] { EXPECT_TRUE(PluginIE::Instance()->pending_welcome_url().empty()); });
}

TEST_F(PluginIETest, ClosingTheLastTabUnloadsItsPagesAndForgetsTheHover) {
  const std::string page_url = server_.Url("/photos.html");
  const int tab = browser_->OpenTab(page_url);
  ASSERT_TRUE(WaitUntilLaunchable(page_url));
  ASSERT_TRUE(browser_->Hover(tab, "one"));
  Settle();
  ovtest::RunOnAppThread([] { ASSERT_TRUE(PluginIE::Instance()->hover_page()); });
  ASSERT_TRUE(browser_->CloseTab(tab));
  Settle();
  ovtest::RunOnAppThread([] {
    PluginIE* plugin = PluginIE::Instance();
    EXPECT_TRUE(plugin->pages().empty());
    EXPECT_EQ(plugin->active_page(), -1);
    EXPECT_EQ(plugin->hover_page(), nullptr);
    EXPECT_FALSE(static_cast<LaunchButtonWin*>(LaunchButton::Instance())->shown);
    EXPECT_TRUE(WebPage::GetPages().empty());
  });
}

TEST_F(PluginIETest, TheLastTabOfAnOlderBrowserShutsThePluginDown) {
  // Older browsers end the process after their last helper object; version
  // 8 keeps it.
  ovp::SetBrowserVersionText(u"7.0.5730.13");
  const int first = browser_->OpenTab(server_.Url("/plain.html"));
  const int second = browser_->OpenTab(server_.Url("/plain.html"));
  Settle();
  ASSERT_TRUE(browser_->CloseTab(first));
  Settle();
  ovtest::RunOnAppThread([] { EXPECT_EQ(SharedStatsLog::Instance().process_ends(), 0); });
  ASSERT_TRUE(browser_->CloseTab(second));
  Settle();
  ovp::SetBrowserVersionText(ovp::kBrowserVersionText);
  ovtest::RunOnAppThread([] {
    EXPECT_EQ(SharedStatsLog::Instance().process_ends(), 1);
    EXPECT_EQ(SharedStatsLog::Instance().saves(), 1);
    EXPECT_TRUE(PluginIE::Instance()->pages().empty());
    EXPECT_EQ(Plugin::Current(), PluginIE::Instance()) << "the instance stays";
  });
}

TEST_F(PluginIETest, ResourcesAreFoundInTheInstallationsDataFolder) {
  const std::u16string path = PluginIE::Instance()->GetResourcePath(u"strings.xml");
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::filesystem::exists(WideToUtf8String(path)));
  EXPECT_EQ(ResolveUrl(u"http://a.example/", u"resource:/launch.png").find(u"resource:"),
            std::u16string::npos);
}

}  // namespace
}  // namespace lumetra
