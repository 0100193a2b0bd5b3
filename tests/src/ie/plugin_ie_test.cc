#include "src/ie/plugin_ie.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/class_ids.h"
#include "platform/browser/browser.h"
#include "platform/browser/browser_events.h"
#include "platform/browser/tab.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_object.h"
#include "platform/win32/shell.h"
#include "platform/win32/thread_priority.h"
#include "platform/win32/user.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/cookie_jar.h"
#include "src/core/service/pyrrax_welcome_updater.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/ui_controller.h"
#include "src/ie/command_line_grant.h"
#include "src/ie/dll_module.h"
#include "src/ie/launch_button_handler.h"
#include "src/ie/launch_button_win.h"
#include "src/ie/launch_scope_grant.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/src/ie/fake_page_site.h"
#include "tests/support/app_thread.h"
#include "tests/support/browser_visit.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/image_files.h"
#include "tests/support/manual_clock.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

// The launch page gets its values in the URL's fragment, so characters that would split it have to
// be escaped inside a value. The item id "id#7&8" must come out as "id%237%268", or the "&8" would
// read as another parameter.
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
  // Both sides are turned into UTF-8 so that a mismatch prints as readable text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideToUtf8String(c.got), WideToUtf8String(c.want));
  }
  // The fragment's values come back whole.
  const std::u16string feed = u"http://a.example/f?x=1&y=2#top";
  // This feed address holds its own "&" and "#". They are encoded in the result, so the first
  // "&guid=" found below is the real end of the url value.
  const std::u16string url = Plugin::FeedLaunchUrl(base, feed, u"g", 11);
  // The 5 skips the characters of "#url=" itself, so start is the first character of the encoded
  // value and the substring ends just before "&guid=".
  const size_t start = url.find(u"#url=") + 5;
  EXPECT_EQ(UrlDecode(url.substr(start, url.find(u"&guid=") - start)), feed);
}

// A page visit through the browser stand-in, with the plug-in's helper
// object in every tab and the shared services under a temporary home.
class PluginIETest : public ::testing::Test {
 protected:
  // Routes, the launch page setting and the desktop opener are put in place before the tabs are
  // opened, so nothing the plug-in starts can run without them. The counters are read last, when
  // start-up is over.
  void SetUp() override {
    // The id prefix is written escaped for XML. "guid&amp;" with the item "one" is read from the
    // feed as "guid&one", which then has to appear as "guid%26one" in a launch URL.
    const std::string feed = ovtest::MediaRssFeed(server_, {"one", "two"}, "Picture ", "guid&amp;");
    server_.Route("/feed.xml", TestHttpServer::Response::Text(feed, "application/rss+xml"));
    server_.Route("/photos.html",
                  TestHttpServer::Response::Text(
                      "<html><head><title>Photos</title>"
                      "<link rel='alternate' type='application/rss+xml' href='/feed.xml'></head>"
                      "<body><img id='one' src='/thumbs/one.jpg' data-rect='40,30,200,100'>"
                      "<p id='text'>words</p></body></html>",
                      "text/html"));
    server_.Route("/plain.html", TestHttpServer::Response::Text(
                                     "<html><body><p id='text'>nothing</p></body></html>",
                                     "text/html"));
    server_.Route("/tab/", TestHttpServer::Response::Text("<html><body>wall</body></html>",
                                                          "text/html"));
    // Points launches at the local server's "/tab/" page, so that the expected addresses can be
    // built from the server's own URL.
    SetSettingOverride(u"Pyrrax", u"kServiceOrvellaTab", TabUrl());
    // Records the command instead of running it, and answers true so that the caller takes the
    // open as done. The lambda holds this fixture's pointer, which is why TearDown has to take it
    // out again.
    ovp::SetFileManagerOpenerForTesting([this](const std::vector<std::string>& args) {
      // Opens come from the plug-in's side while the test thread reads the list through Shell(),
      // so both take the same lock.
      std::lock_guard<std::mutex> lock(mutex_);
      shell_.push_back(args);
      return true;
    });
    // The plug-in object starts the shared services once; here, before any
    // test holds the application thread.
    tabs_.Open();
    // The shared services outlive a test; its settings are its own. The
    // usage log lives as long as the process: each test reads what it added.
    ovtest::RunOnAppThread([this] {
      profile_.OpenSettings();
      const SharedStatsLog& log = SharedStatsLog::Instance();
      // The values are assigned by position and must follow the order of the fields in
      // stats_before_: launches, launch_uses, process_ends, saves.
      stats_before_ = {static_cast<size_t>(SharedStatsLog::Instance().log().launch_events_size()), log.GetFeatureUseCount(kFeatureLaunch),
                       log.process_ends(), log.saves()};
    });
  }
  // The tabs go first, while the recording opener is still installed, so an open caused by closing
  // them is still caught. After that the opener is removed, since it points into a fixture about
  // to be destroyed.
  void TearDown() override {
    tabs_.Close();
    ovp::SetFileManagerOpenerForTesting(nullptr);
    // The tab page's address above would stay for every later test.
    ClearSettingOverrides();
  }

  void Settle() { ovtest::SettleTabs(browser_.get()); }
  // Until |url|'s page is launchable (its feed has answered).
  bool WaitUntilLaunchable(const std::string& url) {
    // The page is passed as a lookup and not as a pointer, because it may not exist yet when the
    // wait begins.
    return ovtest::WaitUntilLaunchable(browser_.get(), [&url] {
      return WebPage::FindByUrl(Utf8ToWideString(url));
    });
  }
  std::u16string TabUrl() { return Utf8ToWideString(server_.Url("/tab/")); }
  // Returns the tabs the plug-in asked for, in journal order. Tabs a test opens itself with
  // OpenTab are not among them, which is why tests that open one page and launch once expect
  // exactly one entry.
  std::vector<ovp::Browser::JournalEntry> NewTabs() {
    std::vector<ovp::Browser::JournalEntry> tabs;
    for (const auto& entry : browser_->Journal()) {
      if (entry.kind == ovp::Browser::JournalEntry::kNewTab)
        tabs.push_back(entry);
    }
    return tabs;
  }
  // Application thread: the launches this test logged.
  struct Launch {
    std::u16string page_url;
    int32_t mode;
  };
  std::vector<Launch> NewLaunches() {
    const auto& all = SharedStatsLog::Instance().log().launch_events();
    std::vector<Launch> launches;
    // The log keeps growing over the process, so reading starts at the count noted in SetUp. With
    // 3 launches logged before, index 3 is the first of this test.
    for (int i = static_cast<int>(stats_before_.launches); i < all.size(); ++i)
      launches.push_back({Utf8ToWideString(all[i].page_uri()), all[i].mode()});
    return launches;
  }
  // Returns a copy made under the lock, so the caller can go on reading it while further opens are
  // recorded. Two calls may therefore give different lists.
  std::vector<std::vector<std::string>> Shell() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shell_;
  }

  // Declared first and so destroyed last, after the tabs and the server that were used under this
  // profile.
  ovtest::FreshProfile profile_;
  TestHttpServer server_;
  ovtest::PluginBrowser tabs_;
  // Refers to the pointer inside tabs_ and not to the browser itself, so it follows when Open
  // fills that pointer. It has to be declared after tabs_.
  std::unique_ptr<ovp::Browser>& browser_ = tabs_.browser;
  std::mutex mutex_;
  std::vector<std::vector<std::string>> shell_;
  // Counts taken at the end of SetUp. The log outlives a test, so tests compare against these and
  // not against zero.
  struct {
    size_t launches = 0;
    int32_t launch_uses = 0;
    int32_t process_ends = 0;
    int32_t saves = 0;
  } stats_before_;
};

// Follows a launch from start to end: the feed makes the picture launchable, the hover shows the
// button, the click opens the tab, and the launch is then counted in the log and in a cookie.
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
  // A hover reaches the application thread as queued work. Without this wait the check below could
  // pass merely because the hover had not been handled yet.
  Settle();
  ovtest::RunOnAppThread([&] { EXPECT_FALSE(button->shown); });
  ASSERT_TRUE(browser_->Hover(tab, "one"));
  Settle();
  ovtest::RunOnAppThread([&] {
    // An ASSERT inside the lambda leaves the lambda and not the test, so here it guards the use of
    // hover_element() in the lines that follow.
    ASSERT_TRUE(button->shown);
    ASSERT_TRUE(PluginIE::Instance()->hover_element());
    EXPECT_EQ(PluginIE::Instance()->hover_element()->GetAttribute(u"id"), u"one");
    // The click hides the button and lets the hover go before it returns, so both are checked in
    // the same task. The tab itself is looked for after the next Settle.
    button->Click();
    EXPECT_FALSE(button->shown);
    EXPECT_FALSE(PluginIE::Instance()->hover_element());
  });
  Settle();

  // The feed's address is encoded whole. The item's id "guid&one" becomes "guid%26one", so its "&"
  // is not taken for the start of "cs".
  const std::string want = server_.Url("/tab/") + "#url=" +
                           WideToUtf8String(UrlEncode(Utf8ToWideString(server_.Url("/feed.xml")))) +
                           "&guid=guid%26one&cs=11";
  auto tabs = NewTabs();
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].url, want);
  EXPECT_TRUE(tabs[0].foreground) << "\"com.orvella.launching.newtab\" is yes by default";
  ovtest::RunOnAppThread([&] {
    const auto launches = NewLaunches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].page_url, Utf8ToWideString(page_url));
    EXPECT_EQ(launches[0].mode, kLaunchDom);
    EXPECT_EQ(SharedStatsLog::Instance().GetFeatureUseCount(kFeatureLaunch),
              stats_before_.launch_uses + 1);
    std::u16string count;
    EXPECT_TRUE(CookieJar::Instance().GetCookie(u"thumbnailLaunchCount",
                                                Utf8ToWideString(server_.Url("").substr(7)),
                                                count));
    EXPECT_EQ(count, u"1");
    EXPECT_NE(SharedStatsLog::Instance().start_time(), 0);
    EXPECT_TRUE(SharedServiceMgr::Instance().ok) << "the first tab started the shared services";
  });
  // The launch went to a tab of the browser, so nothing may have been handed to the desktop.
  EXPECT_TRUE(Shell().empty());
}

// The expected position adds up three offsets: the window on the screen, the picture on the page,
// and the button in the picture's lower left corner.
TEST_F(PluginIETest, TheButtonStandsOverThePictureWhereTheScreenShowsIt) {
  const std::string page_url = server_.Url("/photos.html");
  const int tab = browser_->OpenTab(page_url);
  ASSERT_TRUE(WaitUntilLaunchable(page_url));
  // The tab window away from the screen's corner, the pointer over it.
  browser_->RunOnTab(tab, [](ovp::Tab& t) { MoveWindow(t.window(), 300, 200, 800, 600, FALSE); });
  // The pointer belongs to the whole session and not to this test, so its position is kept here
  // and put back once the hover has been handled.
  POINT pointer_before{};
  GetCursorPos(&pointer_before);
  // With the window at (300, 200) this is the point (60, 60) of the page, inside the picture,
  // which spans 40 to 240 across and 30 to 130 down.
  SetCursorPos(360, 260);
  ASSERT_TRUE(browser_->Hover(tab, "one"));
  Settle();
  SetCursorPos(pointer_before.x, pointer_before.y);
  auto* button = static_cast<LaunchButtonWin*>(LaunchButton::Instance());
  ovtest::RunOnAppThread([&] {
    ASSERT_TRUE(button->shown);
    // The 32 x 24 picture in the lower left corner of the 200 x 100 picture
    // at (40, 30) of the page.
    EXPECT_EQ(button->left, 300 + 40);
    // This is 306. Adding the button's height of 24 gives 330, the screen position of the
    // picture's bottom edge (200 + 130).
    EXPECT_EQ(button->top, 200 + 30 + 100 - 24);
    EXPECT_EQ(button->right - button->left, 32);
    EXPECT_EQ(button->bottom - button->top, 24);
  });
}

// A wall is set up with a recording window in place of a real one. The same hover is then made
// twice, with the wall open and after it has closed, so the missing button is shown to depend on
// the wall.
TEST_F(PluginIETest, NoButtonIsOfferedOverThePageWhileTheWallIsShown) {
  const std::string page_url = server_.Url("/photos.html");
  const int tab = browser_->OpenTab(page_url);
  ASSERT_TRUE(WaitUntilLaunchable(page_url));
  auto* button = static_cast<LaunchButtonWin*>(LaunchButton::Instance());
  std::unique_ptr<ovtest::RecordingWindow> wall_window;
  ovtest::RunOnAppThread([&] {
    // The maker keeps the window in wall_window and returns a bare pointer, so the test stays the
    // owner. The window must live until the controller has finished with it.
    UIController::SetWindowMakerForTesting(
        [&](const LmRect& bounds, WindowController* controller, std::shared_ptr<Screen>, int mode,
            HWND) -> Window* {
          wall_window = std::make_unique<ovtest::RecordingWindow>(controller);
          wall_window->bounds = bounds;
          wall_window->placement_mode = mode;
          return wall_window.get();
        });
    UIController* ui = PluginIE::Instance()->GetUIController();
    ASSERT_TRUE(ui);
    ASSERT_TRUE(ui->SetupUI(nullptr, LmRect()));
    EXPECT_TRUE(PluginIE::Instance()->IsWallShown());
  });
  ASSERT_TRUE(browser_->Hover(tab, "one"));
  Settle();
  ovtest::RunOnAppThread([&] {
    EXPECT_FALSE(button->shown);
    PluginIE::Instance()->GetUIController()->close();
    EXPECT_FALSE(PluginIE::Instance()->IsWallShown());
    // The maker refers to local variables of this test, so it has to be removed before the test
    // ends.
    UIController::SetWindowMakerForTesting(nullptr);
  });
  // Moving to the text first makes the return to the picture a new hover, and so a new decision
  // about the button.
  ASSERT_TRUE(browser_->Hover(tab, "text"));
  ASSERT_TRUE(browser_->Hover(tab, "one"));
  Settle();
  ovtest::RunOnAppThread([&] {
    EXPECT_TRUE(button->shown) << "offered again once the wall closed";
    // Clears the hover and with it the button. The plug-in and the button are shared by the whole
    // process, so a hover left here could show up in a later test.
    PluginIE::Instance()->SetHoverElement(PluginIE::Instance()->hover_page(), nullptr);
  });
  // The window is destroyed on the application thread, where it was made and used, in a later task
  // than the one that closed the wall.
  ovtest::RunOnAppThreadAndFlush([&] { wall_window.reset(); });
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
  // An empty id means that the pointer is over no element. SetMouseOver(true) had to come before
  // this, since it is what makes the plug-in keep the hover.
  ASSERT_TRUE(browser_->Hover(tab, ""));
  Settle();
  ovtest::RunOnAppThread([&] {
    EXPECT_TRUE(button->shown);
    EXPECT_TRUE(PluginIE::Instance()->hover_element());
    button->SetMouseOver(false);
    // Stands for the next hover change. Clearing the mouse-over flag alone does not release the
    // picture; it allows this call to do so.
    PluginIE::Instance()->SetHoverElement(PluginIE::Instance()->hover_page(), nullptr);
    EXPECT_FALSE(button->shown);
    EXPECT_FALSE(PluginIE::Instance()->hover_element());
    // A click on a hidden button launches nothing.
    button->Click();
    EXPECT_TRUE(NewLaunches().empty());
  });
}

// Two things are checked with one launch: a page without a feed gives the "#f=Home" form, and the
// preference "no" turns the new tab into a navigation of the current one.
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
    // Called from the test's thread, not through RunOnAppThread. The launch still ends up on the
    // application thread, so its log entry is looked for after a Settle.
    EXPECT_EQ(handler->Exec(nullptr, 0, 0, nullptr, nullptr), S_OK);
  }
  Settle();
  ovtest::RunOnAppThread([&] {
    ASSERT_EQ(NewLaunches().size(), 1u);
    EXPECT_EQ(NewLaunches()[0].mode, kLaunchToolbar);
  });
  EXPECT_TRUE(NewTabs().empty());
  bool navigated = false;
  // The journal is searched for the address and not read at a fixed position, so other navigations
  // recorded in it do not matter.
  for (const auto& entry : browser_->Journal()) {
    if (entry.kind == ovp::Browser::JournalEntry::kNavigation &&
        entry.url == server_.Url("/tab/") + "#f=Home")
      navigated = true;
  }
  EXPECT_TRUE(navigated);
}

// Addresses with other schemes, relative ones and empty ones must be refused by OpenUrl itself.
// The count of new tabs at the end shows that a refused address did not open one anyway.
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
    // Starts as the opposite of the wanted answer, so a call that left it unset would fail the
    // case and not pass by luck.
    bool result = !c.opened;
    // The two flags ask for a new tab that is not in the foreground, which is why the one recorded
    // tab is expected to have foreground false.
    ovtest::RunOnAppThread([&] { result = PluginIE::Instance()->OpenUrl(c.url, true, false); });
    EXPECT_EQ(result, c.opened);
  }
  Settle();
  auto tabs = NewTabs();
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].url, "https://127.0.0.1:1/secure");
  EXPECT_FALSE(tabs[0].foreground);
}

// A tab's document for the plug-in's page list whose browser answers
// Navigate2 as the test says (the browser stand-in never reports busy).
class FakeDocument : public ovp::ComObject<IHTMLDocument2, IServiceProvider> {
 public:
  // The address is used twice: the document reports it itself, and the site that leads to the fake
  // browser is made for the same page.
  explicit FakeDocument(std::u16string url) : url_(url), site_(ovp::MakeComObject<ovtest::FakePageSite>(url)) {}
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // The automation calls are there because the interface requires them. They all answer E_NOTIMPL.
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT get_URL(BSTR* url) override {
    *url = ovp::AllocBstr(url_);
    return S_OK;
  }
  // As with the other getters that fail here, the out pointer is cleared first, so that a caller
  // which releases the result does not touch an uninitialised value.
  HRESULT get_title(BSTR* title) override {
    *title = nullptr;
    return E_NOTIMPL;
  }
  HRESULT get_body(IHTMLElement** body) override {
    *body = nullptr;
    return E_NOTIMPL;
  }
  HRESULT get_parentWindow(IHTMLWindow2** window) override {
    *window = nullptr;
    return E_NOTIMPL;
  }
  HRESULT createElement(BSTR, IHTMLElement** element) override {
    *element = nullptr;
    return E_NOTIMPL;
  }
  // The way from a document to its browser: a service asked of the document is answered by the
  // site, so navigations end up in the fake browser that the tests configure and read.
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override {
    return site_->QueryService(service, iid, out);
  }
  // The site owns the browser, so the reference is good only while this document is alive.
  ovtest::FakeBrowser& browser() { return *site_->browser.Get(); }

 private:
  std::u16string url_;
  ovp::ComPtr<ovtest::FakePageSite> site_;
};

// The plug-in's retries, one queue turn at a time: each retry is a task
// posted behind the caller's, so every call here runs exactly one.
class PluginOpenRetryTest : public PluginIETest {
 protected:
  // The plug-in is told that the page is gone while document_ still keeps the object alive, and
  // only then is the reference dropped. The version text applies to the whole process, so it is
  // put back here. The base class closes the tabs last.
  void TearDown() override {
    if (document_) {
      ovtest::RunOnAppThread([&] { PluginIE::Instance()->PageUnloaded(document_.Get()); });
      document_.Reset();
    }
    ovp::SetBrowserVersionText(ovp::kBrowserVersionText);
    PluginIETest::TearDown();
  }
  // Makes a page of a document whose browser answers Navigate2 with
  // |answer| the active page.
  void ActivateFakePage(HRESULT answer) {
    // The answer is set before the document is announced, so the first navigation through this
    // page already meets it. Calling this again would replace document_ without unloading the page
    // made before.
    document_ = ovp::MakeComObject<FakeDocument>(u"http://a.example/page");
    document_->browser().navigate_answer = answer;
    ovtest::RunOnAppThread([&] { PluginIE::Instance()->TabActivated(document_.Get(), nullptr, 0); });
  }
  uint32_t RetryCount() {
    uint32_t count = 0;
    // The count changes as retries run on the application thread, so it is read there and carried
    // out in a local variable.
    ovtest::RunOnAppThread([&] { count = PluginIE::Instance()->open_retry_count(); });
    return count;
  }

  ovp::ComPtr<FakeDocument> document_;
};

// Without an active page an open is put off and tried again in later queue turns. The test sets
// its own tasks between the retries to see the count and the desktop opens after each step.
TEST_F(PluginOpenRetryTest, WithoutAnActivePageRetriesTwentyTimesThenGoesToTheDesktop) {
  // A look at the retry count and the desktop opens after each retry task:
  // each look is posted behind the retry that ran before it, and the next
  // retry behind it, so the two take turns.
  struct Look {
    uint32_t retries;
    size_t desktop_opens;
    bool operator==(const Look&) const = default;
  };
  std::vector<Look> looks;
  // Fulfilled by the last look. Waiting for it also makes it correct for the test thread to read
  // looks, which was filled on the application thread.
  std::promise<void> looked;
  // With 20 retries this is 21 looks: 19 while the count climbs from 2 to 20, one after the
  // twentieth retry, and one after the desktop open.
  constexpr size_t kLooks = PluginIE::kMaxOpenRetries + 1;
  // The function posts itself again by referring to its own variable, so look, looks and looked
  // must stay alive until the last look has run.
  std::function<void()> look = [&] {
    looks.push_back({PluginIE::Instance()->open_retry_count(), Shell().size()});
    if (looks.size() < kLooks)
      ThreadQueueIE::Instance()->Post(look);
    else
      looked.set_value();
  };
  ovtest::RunOnAppThread([&] {
    ASSERT_EQ(PluginIE::Instance()->GetActivePage(), nullptr);
    // The answer is true although there is no page yet: the open has been accepted and will be
    // retried. Its first retry is already in the queue when look is posted, so that retry runs
    // before the first look.
    EXPECT_TRUE(PluginIE::Instance()->OpenUrl(u"http://a.example/x?a=1&b=2", false, true));
    ThreadQueueIE::Instance()->Post(look);
  });
  ASSERT_EQ(looked.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // The first attempt and retries 1 to 19 each found no page and asked
  // again; the twentieth gave up and handed the address to the desktop,
  // which starts the count again.
  std::vector<Look> want;
  // The first look sees 2 and not 1: the attempt made inside OpenUrl counted 1, and the first
  // retry, which ran before that look, counted again.
  for (uint32_t retries = 2; retries <= PluginIE::kMaxOpenRetries; ++retries)
    want.push_back({retries, 0});
  // After the twentieth retry the count still stands at 20 and the desktop has not been asked.
  // Both change one queue turn later, as the last entry shows.
  want.push_back({PluginIE::kMaxOpenRetries, 0});
  want.push_back({0, 1});
  ASSERT_EQ(looks.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(looks[i].retries, want[i].retries);
    EXPECT_EQ(looks[i].desktop_opens, want[i].desktop_opens);
  }
  // The looks cover a fixed number of turns. Settling here lets anything still queued run, so that
  // a second desktop open would be noticed below.
  Settle();
  auto shell = Shell();
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0], (std::vector<std::string>{"xdg-open", "http://a.example/x?a=1&b=2"}));
}

// E_UNEXPECTED is the answer taken as busy and worth another try. The test goes through the three
// ways an open can end: retries used up, a failure of another kind, and a success during the
// retries.
TEST_F(PluginOpenRetryTest, ABusyBrowserIsAskedAgainUntilTheDesktopTakesOver) {
  ActivateFakePage(E_UNEXPECTED);
  ovtest::RunOnAppThread([] { PluginIE::Instance()->OpenUrl(u"http://a.example/busy", false, true); });
  Settle();
  // The first try and twenty more, then the desktop.
  EXPECT_EQ(document_->browser().navigations, 1 + static_cast<int>(PluginIE::kMaxOpenRetries));
  EXPECT_EQ(document_->browser().last_url, u"http://a.example/busy");
  auto shell = Shell();
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0], (std::vector<std::string>{"xdg-open", "http://a.example/busy"}));
  // Back at zero after the hand-over, so the next open has its full number of retries again.
  EXPECT_EQ(RetryCount(), 0u);

  // Any other failure goes to the desktop at once.
  document_->browser().navigate_answer = E_FAIL;
  // Both opens go to the same fake browser, whose counter keeps running. After the 21 attempts
  // above, exactly one more is expected.
  const int before = document_->browser().navigations;
  ovtest::RunOnAppThread([] { PluginIE::Instance()->OpenUrl(u"http://a.example/failed", false, true); });
  Settle();
  EXPECT_EQ(document_->browser().navigations, before + 1);
  ASSERT_EQ(Shell().size(), 2u);
  EXPECT_EQ(Shell()[1].back(), "http://a.example/failed");

  // A success ends the retries and resets the count the opens share.
  document_->browser().navigate_answer = E_UNEXPECTED;
  // Changing the answer in the same task as the call is what fixes the order: the first attempt
  // has already been answered as busy, and its retry can run only after this task ends.
  ovtest::RunOnAppThread([&] {
    PluginIE::Instance()->OpenUrl(u"http://a.example/later", false, true);
    EXPECT_EQ(PluginIE::Instance()->open_retry_count(), 1u);
    // The retry, which runs after this task, finds the browser ready.
    document_->browser().navigate_answer = S_OK;
  });
  Settle();
  EXPECT_EQ(RetryCount(), 0u);
  EXPECT_EQ(document_->browser().last_url, u"http://a.example/later");
  // The two entries come from the earlier parts of the test. The open that succeeded added none.
  EXPECT_EQ(Shell().size(), 2u);
}

// The same three requests depend on the browser's version: where there are no background tabs, one
// goes to the desktop and the others become navigations with different flags.
TEST_F(PluginOpenRetryTest, AVersionSixBrowserOpensBackgroundTabsAsNewPrograms) {
  ovp::SetBrowserVersionText(u"6.0.2900.5512");
  ActivateFakePage(S_OK);
  struct Case {
    const char* name;
    bool new_tab;
    bool foreground;
    int navigations;  // added
    // Compared only when a navigation is expected. The -1 in the first row is therefore a filler
    // and not a value the browser should receive.
    LONG flags;
    size_t shell;     // desktop opens added
  } cases[] = {
      // No background tabs there: a new program window, not a navigation.
      {"background tab", true, false, 0, -1, 1},
      {"foreground tab: a new window", true, true, 1, navOpenInNewWindow, 0},
      {"same tab", false, true, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both counters run on over the cases, so each case is measured as a difference from here.
    const int navigations = document_->browser().navigations;
    const size_t shell = Shell().size();
    ovtest::RunOnAppThread([&] {
      EXPECT_TRUE(PluginIE::Instance()->OpenUrl(u"http://a.example/six", c.new_tab, c.foreground));
    });
    Settle();
    EXPECT_EQ(document_->browser().navigations, navigations + c.navigations);
    // Without a new navigation last_flags would still hold the value of an earlier call, so it is
    // left out then.
    if (c.navigations) {
      EXPECT_EQ(document_->browser().last_flags, c.flags);
    }
    EXPECT_EQ(Shell().size(), shell + c.shell);
  }
  // A newer browser has background tabs.
  ovp::SetBrowserVersionText(u"7.0.5730.13");
  // No new page is made after the version changes, so this also shows that the version is looked
  // up when an address is opened and not kept with the page.
  ovtest::RunOnAppThread([] { PluginIE::Instance()->OpenUrl(u"http://a.example/seven", true, false); });
  Settle();
  EXPECT_EQ(document_->browser().last_flags, navOpenInBackgroundTab);
}

// The navigation arguments a caller hands on (a link a movie opens): the
// missing ones stand empty, a given integer Flags loses the "new windows
// managed" bit and gains the tab bits, and any other Flags is not used.
TEST_F(PluginOpenRetryTest, NavigationArgumentsReachTheBrowserWithTheTabBits) {
  ActivateFakePage(S_OK);
  constexpr LONG kNoHistory = 0x2;
  // In the first row the given flags are navNewWindowsManaged and 0x2. The first is taken away,
  // 0x2 stays, and the foreground tab adds navOpenInNewTab, which gives 0x2 | navOpenInNewTab.
  struct Case {
    const char* name;
    bool new_tab;
    bool foreground;
    VARTYPE flags_type;  // VT_EMPTY: no Flags given
    LONG given_flags;
    const char16_t* target;  // null: not given
    const char16_t* headers;
    LONG sent_flags;
    const char16_t* sent_target;
    const char16_t* sent_headers;
  } cases[] = {
      {"all given, foreground tab", true, true, VT_I4, navNewWindowsManaged | kNoHistory,
       u"frame", u"X-A: 1\r\n", kNoHistory | navOpenInNewTab, u"frame", u"X-A: 1\r\n"},
      {"background tab", true, false, VT_I4, navNewWindowsManaged, u"frame", nullptr,
       navOpenInBackgroundTab, u"frame", u"(empty)"},
      {"same tab keeps the caller's bits", false, true, VT_I4, kNoHistory, nullptr, nullptr,
       kNoHistory, u"(empty)", u"(empty)"},
      {"no integer Flags: the plug-in's own, and nothing of the caller's", true, true, VT_EMPTY, 0,
       u"frame", u"X-A: 1\r\n", navOpenInNewTab, u"(empty)", u"(empty)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT flags, target, headers;
    VariantInit(&flags);
    VariantInit(&target);
    VariantInit(&headers);
    NavigationArguments arguments;
    if (c.flags_type == VT_I4) {
      flags.vt = VT_I4;
      flags.lVal = c.given_flags;
    }
    // Passed in every case, even when the variant is still VT_EMPTY. This is how the last row
    // hands over a Flags that is no integer, and why its target and headers are then not used
    // either.
    arguments.flags = &flags;
    if (c.target) {
      target.vt = VT_BSTR;
      // The string belongs to the variant from here on and is freed by VariantClear at the end of
      // the case.
      target.bstrVal = ovp::AllocBstr(c.target);
      arguments.target = &target;
    }
    if (c.headers) {
      headers.vt = VT_BSTR;
      headers.bstrVal = ovp::AllocBstr(c.headers);
      arguments.headers = &headers;
    }
    const int before = document_->browser().navigations;
    // The arguments point at variants on this stack. That works because RunOnAppThread comes back
    // only after the task has run, and the navigation takes place inside OpenUrl, so no Settle is
    // needed before the checks.
    ovtest::RunOnAppThread([&] {
      EXPECT_TRUE(PluginIE::Instance()->OpenUrl(u"http://a.example/linked", c.new_tab,
                                                c.foreground, &arguments));
      EXPECT_FALSE(PluginIE::Instance()->new_tab_gate().load());
    });
    EXPECT_EQ(document_->browser().navigations, before + 1);
    EXPECT_EQ(document_->browser().last_url, u"http://a.example/linked");
    EXPECT_EQ(document_->browser().last_flags, c.sent_flags);
    EXPECT_EQ(WideToUtf8String(document_->browser().last_target), WideToUtf8String(c.sent_target));
    // "(empty)" is what the fake browser notes for an argument without a value. No case gives post
    // data, so it is expected throughout.
    EXPECT_EQ(document_->browser().last_post_data, u"(empty)");
    EXPECT_EQ(WideToUtf8String(document_->browser().last_headers),
              WideToUtf8String(c.sent_headers));
    VariantClear(&flags);
    VariantClear(&target);
    VariantClear(&headers);
    // The open has left the gate false, as checked above. It is set again so that the next case,
    // and later tests, start from the same state.
    ovtest::RunOnAppThread([] { PluginIE::Instance()->new_tab_gate() = true; });
  }
  EXPECT_TRUE(Shell().empty());
}

// What the plug-in reports as the browser's user agent is what the browser
// sends with its own requests.
TEST_F(PluginIETest, TheUserAgentIsTheBrowsersOwn) {
  browser_->OpenTab(server_.Url("/plain.html"));
  Settle();
  // The server keeps the headers of the page request, so the expected text comes from what was
  // really sent and not from a fixed string.
  const auto requests = server_.RequestsFor("/plain.html");
  ASSERT_FALSE(requests.empty());
  std::u16string agent;
  ovtest::RunOnAppThread([&] { agent = PluginIE::Instance()->GetUserAgent(); });
  EXPECT_FALSE(agent.empty());
  EXPECT_EQ(WideToUtf8String(agent), requests.front().Header("User-Agent"));
}

// The application thread runs above normal while a wall window is open.
TEST_F(PluginIETest, TheApplicationThreadIsRaisedWhileAWallIsOpen) {
  bool can_raise = false;
  // Whether a priority may be raised depends on the rights of the user running the tests, so the
  // question is asked on the thread concerned and the test is skipped if the answer is no.
  ovtest::RunOnAppThread([&] { can_raise = ovp::CanRaiseThreadPriority(); });
  if (!can_raise)
    GTEST_SKIP() << "this user may not raise a thread's priority";
  std::unique_ptr<ovtest::RecordingWindow> wall_window;
  ovtest::RunOnAppThread([&] {
    // Setting up, closing and reading the priority all happen in one task, so nothing else on this
    // thread can change it between the checks.
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    UIController::SetWindowMakerForTesting(
        [&](const LmRect&, WindowController* controller, std::shared_ptr<Screen>, int,
            HWND) -> Window* {
          wall_window = std::make_unique<ovtest::RecordingWindow>(controller);
          return wall_window.get();
        });
    UIController* ui = PluginIE::Instance()->GetUIController();
    ASSERT_TRUE(ui);
    ASSERT_TRUE(ui->SetupUI(nullptr, LmRect()));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_TIME_CRITICAL);
    ui->close();
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    UIController::SetWindowMakerForTesting(nullptr);
  });
  ovtest::RunOnAppThreadAndFlush([&] { wall_window.reset(); });
}

// The waiting address is a single value and not a queue: the second request replaces the first,
// and only "welcome=2" is opened. Having no tab to open it in does not send it to the desktop.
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
  // Makes sure that there is a hover to forget. Otherwise the checks after closing could pass
  // without having tested anything.
  ovtest::RunOnAppThread([] { ASSERT_TRUE(PluginIE::Instance()->hover_page()); });
  ASSERT_TRUE(browser_->CloseTab(tab));
  Settle();
  ovtest::RunOnAppThread([] {
    PluginIE* plugin = PluginIE::Instance();
    EXPECT_TRUE(plugin->pages().empty());
    // The active page is kept as an index into the list of pages, with -1 for none, so it has to
    // be reset when the list becomes empty.
    EXPECT_EQ(plugin->active_page(), -1);
    EXPECT_EQ(plugin->hover_page(), nullptr);
    EXPECT_FALSE(static_cast<LaunchButtonWin*>(LaunchButton::Instance())->shown);
    EXPECT_TRUE(WebPage::GetPages().empty());
  });
}

// A handler that notes what the plug-in still held when it heard of an
// unload.
class UnloadProbe : public WebPageHandler {
 public:
  // The values are copied during the call because they are gone afterwards: the hover and the
  // feeds are cleared as part of the same unload.
  void pageUnloaded(WebPage* page) override {
    ++calls;
    hover_at_call = PluginIE::Instance()->hover_page();
    feeds_at_call = page->feeds.size();
  }
  int calls = 0;
  WebPage* hover_at_call = nullptr;
  size_t feeds_at_call = 0;
};

TEST_F(PluginIETest, AnUnloadedPageIsLetGoByThePluginBeforeItsHandlers) {
  const std::string page_url = server_.Url("/photos.html");
  const int tab = browser_->OpenTab(page_url);
  ASSERT_TRUE(WaitUntilLaunchable(page_url));
  ASSERT_TRUE(browser_->Hover(tab, "one"));
  Settle();
  ovtest::RunOnAppThread([&] {
    WebPage* page = WebPage::FindByUrl(Utf8ToWideString(page_url));
    ASSERT_TRUE(page);
    ASSERT_EQ(PluginIE::Instance()->hover_page(), page);
    PageHandlerList handlers;
    handlers.push_back(std::make_unique<UnloadProbe>());
    // Only a view of the probe. The list owns it, so the pointer is good until the lambda ends,
    // which covers the checks below.
    auto* probe = static_cast<UnloadProbe*>(handlers.back().get());
    // Called directly with a list made by the test, while the tab is still open. The probe is thus
    // the only handler in the list, and its call count of 1 comes from this call alone.
    page->NotifyPageUnloaded(handlers);
    ASSERT_EQ(probe->calls, 1);
    // The launch button was already hidden and its page forgotten, while the
    // page's feeds were still there for the handlers.
    EXPECT_EQ(probe->hover_at_call, nullptr);
    EXPECT_EQ(probe->feeds_at_call, 1u);
    EXPECT_FALSE(static_cast<LaunchButtonWin*>(LaunchButton::Instance())->shown);
    // The feeds are dropped only after the handlers have been told, which completes the order: the
    // plug-in's hover, then the handlers, then the feeds.
    EXPECT_TRUE(page->feeds.empty());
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
  // One tab is still open, so closing the first must not yet count as the end of the process.
  ovtest::RunOnAppThread(
      [&] { EXPECT_EQ(SharedStatsLog::Instance().process_ends(), stats_before_.process_ends); });
  ASSERT_TRUE(browser_->CloseTab(second));
  Settle();
  // The older version has to stay in force until the second close has been handled. It is restored
  // here because this fixture's TearDown does not do so.
  ovp::SetBrowserVersionText(ovp::kBrowserVersionText);
  ovtest::RunOnAppThread([&] {
    EXPECT_EQ(SharedStatsLog::Instance().process_ends(), stats_before_.process_ends + 1);
    EXPECT_EQ(SharedStatsLog::Instance().saves(), stats_before_.saves + 1);
    EXPECT_TRUE(PluginIE::Instance()->pages().empty());
    EXPECT_EQ(Plugin::Current(), PluginIE::Instance()) << "the instance stays";
  });
}

// The newest page of |url| (pages are numbered in the order they are made).
WebPage* NewestPageOf(const std::string& url) {
  // Goes through the whole list and keeps the last match, which is the newest only because pages
  // are listed in the order they were made. The result is null when no page has the address.
  // Called on the application thread.
  WebPage* found = nullptr;
  for (WebPage* page : WebPage::GetPages()) {
    if (page->url == Utf8ToWideString(url))
      found = page;
  }
  return found;
}

TEST_F(PluginIETest, OnlyThePersonsOwnFileAndTheInstallationsPagesReadLocalFiles) {
  ovtest::TempDir dir;
  // The stream is a temporary, so the file is written and closed at the end of the statement,
  // before a tab asks for it.
  std::ofstream(dir.path() / "feed.xml") << ovtest::MediaRssFeed(server_, {"local"});
  std::ofstream(dir.path() / "page.html")
      << "<html><head><link rel='alternate' type='application/rss+xml' href='feed.xml'>"
         "</head><body></body></html>";
  const std::string page_url = "file://" + (dir.path() / "page.html").string();
  const std::string installation_page =
      WideToUtf8String(PathToFileUrl(PluginIE::Instance()->GetResourcePath(u"strings.xml")));
  const LocalReadScope persons = LocalReadScope::ForPersonsFile(Utf8ToWideString(page_url));
  // If this scope allowed nothing, the named page could not be told from the unnamed one in the
  // steps below.
  ASSERT_TRUE(persons.AllowsAny());

  // The steps depend on their order: the third opens the same address as the second without a new
  // grant, and must find that the earlier one has been used up.
  struct Step {
    const char* name;
    std::string url;
    bool grant;
    LocalReadScope want;
    size_t feeds;  // a local page's feed link makes a feed only with a scope
  } steps[] = {
      {"a local page nobody named", page_url, false, {}, 0},
      {"the page the person named", page_url, true, persons, 1},
      // The grant served that one visit.
      {"the same page again", page_url, false, {}, 0},
      {"an installation page", installation_page, false, LocalReadScope::ForInstallationPages(), 0},
      {"an installation page the person named", installation_page, true,
       LocalReadScope::ForInstallationPages(), 0},
      {"a web page, even if named", server_.Url("/photos.html"), true, {}, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.grant) {
      // The prefix test gives the expected answer: a grant is accepted for the file addresses
      // among the steps and refused for the web page, which then gets no scope although it was
      // named.
      EXPECT_EQ(GrantCommandLineUrl(Utf8ToWideString(step.url)), step.url.rfind("file:", 0) == 0);
    }
    browser_->OpenTab(step.url);
    Settle();
    ovtest::RunOnAppThread([&] {
      // One address is opened three times and the earlier tabs stay open, so a search by address
      // alone could find the page of an earlier step.
      WebPage* page = NewestPageOf(step.url);
      ASSERT_TRUE(page);
      EXPECT_EQ(page->localScope, step.want);
      EXPECT_EQ(page->feeds.size(), step.feeds);
    });
    // What the scope lets the person's page read, it reads.
    if (step.want.AllowsAny() && step.feeds) {
      EXPECT_TRUE(
          ovtest::WaitUntilLaunchable(browser_.get(), [&] { return NewestPageOf(step.url); }));
    }
  }
  // A file that does not exist is refused too, so the file scheme alone is not enough for a grant.
  EXPECT_FALSE(GrantCommandLineUrl(u"file:///no/such/file.xml"));
  EXPECT_FALSE(GrantCommandLineUrl(Utf8ToWideString(server_.Url("/photos.html"))));
}

// A folder "Pictures" with one picture in |dir|; its file URL, or empty.
std::string PicturesFolderIn(const ovtest::TempDir& dir) {
  const std::filesystem::path folder = dir.path() / "Pictures";
  std::filesystem::create_directories(folder);
  // An empty result tells the caller that the picture could not be written. Both tests that use
  // this function stop at it.
  if (!ovtest::WriteBytes((folder / "a.png").string(), ovtest::SolidPng(4, 4, ovtest::Rgba{})))
    return {};
  return "file://" + folder.string();
}

TEST_F(PluginIETest, AFolderShowsItsPicturesOnlyWhenThePersonNamedIt) {
  ovtest::TempDir dir;
  const std::string url = PicturesFolderIn(dir);
  ASSERT_FALSE(url.empty());
  // The unnamed visit has to come first, so that no grant has been made for the folder when it is
  // opened.
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "not named");
    if (named) {
      ASSERT_TRUE(GrantCommandLineUrl(Utf8ToWideString(url)));
    }
    browser_->OpenTab(url);
    Settle();
    ovtest::RunOnAppThread([&] {
      WebPage* page = NewestPageOf(url);
      ASSERT_TRUE(page);
      if (!named) {
        EXPECT_TRUE(page->feeds.empty());
        // Leaves only the lambda. The loop goes on to the named visit.
        return;
      }
      ASSERT_EQ(page->feeds.size(), 1u);
      const ContentFeedPtr& feed = page->feeds[0];
      EXPECT_EQ(feed->type, ContentSources::kLocalFile);
      EXPECT_EQ(feed->GetUrl(), page->url);
      // The feed's scope is that of the folder itself, built from the page's own address.
      EXPECT_EQ(feed->GetLocalReadScope(), LocalReadScope::ForFolder(page->url));
    });
  }
}

TEST_F(PluginIETest, ALaunchFromThePersonsFolderLetsItsTabPageReadThatFolder) {
  ovtest::TempDir dir;
  const std::string url = PicturesFolderIn(dir);
  ASSERT_FALSE(url.empty());
  // The first two rows are the counterparts of the third: a launch from an unnamed folder and one
  // from a web page open a tab as well, but leave no scope to take.
  struct Case {
    const char* name;
    std::string page;
    bool named;
    bool granted;
  } cases[] = {
      {"a folder nobody named", url, false, false},
      {"a web page", server_.Url("/photos.html"), false, false},
      {"the folder the person named", url, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.named) {
      ASSERT_TRUE(GrantCommandLineUrl(Utf8ToWideString(c.page)));
    }
    browser_->OpenTab(c.page);
    Settle();
    // Only the web page has a feed to fetch over HTTP, so it is the one that needs waiting for
    // before the launch.
    if (c.page.rfind("http", 0) == 0) {
      ASSERT_TRUE(WaitUntilLaunchable(c.page));
    }
    // Tabs from earlier cases are still in the journal, so one more than before is expected and
    // the last entry is this launch.
    const size_t before = NewTabs().size();
    ovtest::RunOnAppThread([&] {
      WebPage* page = NewestPageOf(c.page);
      ASSERT_TRUE(page);
      PluginIE::Instance()->LaunchFromToolbar(page);
    });
    Settle();
    const auto tabs = NewTabs();
    ASSERT_EQ(tabs.size(), before + 1);
    const std::u16string launch = Utf8ToWideString(tabs.back().url);
    const std::u16string fragment = Url(launch).fragment();
    // The test plays the part of the launched tab page: it takes the scope stored for exactly this
    // address and fragment. Taking removes it, so a second attempt with the same values gets
    // nothing.
    const LocalReadScope taken = TakeLaunchScope(launch, fragment);
    if (!c.granted) {
      EXPECT_FALSE(taken.AllowsAny());
      continue;
    }
    EXPECT_NE(fragment.find(u"cs=21"), std::u16string::npos) << WideToUtf8String(fragment);
    EXPECT_TRUE(taken.AllowsFolder(Utf8ToWideString(url)));
    EXPECT_FALSE(TakeLaunchScope(launch, fragment).AllowsAny()) << "taken once";
  }
}

TEST_F(PluginIETest, ResourcesAreFoundInTheInstallationsDataFolder) {
  const std::u16string path = PluginIE::Instance()->GetResourcePath(u"strings.xml");
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::filesystem::exists(WideToUtf8String(path)));
  // The resource address must be turned into something else even though a web page is given as the
  // base.
  EXPECT_EQ(ResolveUrl(u"http://a.example/", u"resource:/launch.png").find(u"resource:"),
            std::u16string::npos);
}

// A first run through the plug-in's own start-up: the welcome updater's
// timer opens the welcome page, with its install type, in a new tab once a
// page has completed. Start-up runs once per process, so the visit runs in
// a process of its own; its expectations decide its exit code.
void FirstRunOpensTheWelcomePage() {
  // Set up before the plug-in starts, so that the welcome timer is scheduled on this clock and
  // runs only when the test moves it on.
  ovtest::ManualClock clock;
  ovtest::FreshProfile profile;
  TestHttpServer server;
  server.Route("/plain.html",
               TestHttpServer::Response::Text("<html><body>a page</body></html>", "text/html"));
  server.Route("/welcome", TestHttpServer::Response::Text("<html>hello</html>", "text/html"));
  // Has to be in place before Open, which runs the start-up that schedules the welcome page. The
  // placeholder in braces is filled in by the plug-in; for this first run it becomes "i", as the
  // address expected below shows.
  SetSettingOverride(u"Pyrrax", u"kServiceWelcomePage",
                     Utf8ToWideString(server.Url("/welcome?type={ovInstallType}")));
  ovtest::PluginBrowser tabs;
  tabs.Open(ovtest::PluginBrowser::Start::kFirstRun);
  ovtest::RunOnAppThread(
      [] { EXPECT_TRUE(PyrraxWelcomeUpdater::Instance().welcome_scheduled()); });
  // A second later no page has completed: the page waits.
  clock.AdvanceSeconds(PyrraxWelcomeUpdater::kWelcomeDelaySeconds);
  // Moving the clock makes the timer due, but it still has to run on the application thread, so
  // the test waits for the schedule to be cleared.
  ovtest::WaitOnAppThread([] { return !PyrraxWelcomeUpdater::Instance().welcome_scheduled(); });
  const std::string welcome = server.Url("/welcome?type=i");
  ovtest::RunOnAppThread([&] {
    EXPECT_EQ(WideToUtf8String(PluginIE::Instance()->pending_welcome_url()), welcome);
  });
  // The address is only being kept at this point; nothing has been asked of the server.
  EXPECT_TRUE(server.RequestsFor("/welcome").empty());

  tabs.browser->OpenTab(server.Url("/plain.html"));
  ovtest::SettleTabs(tabs.browser.get());
  std::vector<std::string> opened;
  for (const auto& entry : tabs.browser->Journal()) {
    if (entry.kind == ovp::Browser::JournalEntry::kNewTab)
      opened.push_back(entry.url);
  }
  EXPECT_EQ(opened, std::vector<std::string>{welcome});
  ovtest::RunOnAppThread([] { EXPECT_TRUE(PluginIE::Instance()->pending_welcome_url().empty()); });
  tabs.Close();
  // _exit does not flush the stdio buffers, so failure messages still waiting there would be lost
  // without this.
  fflush(stdout);
  // Ends the process without running destructors or exit handlers, and turns any failed
  // expectation into exit code 1, which the parent process checks for.
  _exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(PluginStartup, AFirstRunOpensTheWelcomePageInANewTabAfterTheFirstPage) {
  // In this style the child starts the test program afresh and does not go on from a fork of a
  // process with running threads, so start-up has not yet happened there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FirstRunOpensTheWelcomePage(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumetra
