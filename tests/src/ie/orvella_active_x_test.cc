// The wall in a browser tab: the installation's tab page embeds the control
// in a real stand-in tab, the control opens the wall view in the window the
// tab gives it, and page script drives it (feed, fragment, events) and the
// scripting context (launch, preferences, services, login).

#include "src/ie/orvella_active_x.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/class_ids.h"
#include "platform/browser/browser.h"
#include "platform/browser/html_document.h"
#include "platform/browser/object_host.h"
#include "platform/browser/tab.h"
#include "platform/com/guid.h"
#include "platform/com/ole_object.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/app/url.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/ui_controller.h"
#include "src/ie/dll_module.h"
#include "src/ie/plugin_ie.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/browser_visit.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/recording_window.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

// The wall views the test's controls open, as the window factory was asked
// for them: recorded on the application thread.
// The close mode the wall's log had pending when its window closed (-1:
// none was, or it never closed).
struct CloseWatch : has_slots {
  // The signal fires on opening as well as on closing, so the IsOpen check lets just the closing
  // write the mode. A wall closed without a log leaves the field as it was.
  void OnOpenedOrClosed(UIController* ui) {
    const StatsLog* log = ui->GetStatsLog();
    if (!ui->IsOpen() && log)
      close_mode = log->close_mode_pending ? log->pending_close_mode : -1;
  }
  int close_mode = -1;
};

// One record for each call of the window maker. Records are held by pointer, so growing the list
// moves none of them, and the addresses handed out for the window and the close watcher stay good.
struct MadeWindow {
  std::unique_ptr<ovtest::RecordingWindow> window;
  HWND host = nullptr;
  int mode = 0;
  DWORD thread = 0;
  // Borrowed from the maker's argument; the record does not own it.
  UIController* controller = nullptr;
  CloseWatch closes;
};

// The test body runs on its own thread and reaches the other two by RunOnTab and RunOnAppThread.
// The bodies use locals captured by reference right after such a call, so they count on the lambda
// having finished when the call returns. Page objects are touched in the tab, walls and settings
// on the application thread.
class TabPageTest : public ::testing::Test {
 protected:
  // The window maker has to be in place before a test opens its first tab, or the first wall would
  // not be recorded in made_.
  void SetUp() override {
    // The prefix and the names make up the item ids: the first item is g-one, which the selection
    // test waits for, and the launch test passes g-two.
    server_.Route("/feed.xml", TestHttpServer::Response::Text(
                                   ovtest::MediaRssFeed(server_, {"one", "two"}, "Picture ", "g-"),
                                   "application/rss+xml"));
    // A second address with its own item, so that a switch of feed can be told from a reload of
    // the first.
    server_.Route("/other.xml", TestHttpServer::Response::Text(
                                    ovtest::MediaRssFeed(server_, {"three"}, "Other ", "o-"),
                                    "application/rss+xml"));
    // A page from the HTTP server rather than from the installation, holding the same two objects
    // by class id. The element ids are what the untrusted page's script looks up.
    server_.Route("/page.html", TestHttpServer::Response::Text(
                                    "<html><head><title>Someone's page</title></head><body>"
                                    "<object id='wall' classid='clsid:01552AFB-9E1F-455A-AECD-"
                                    "A882D0AAA0EE'></object>"
                                    "<object id='context' classid='clsid:9A78797B-4249-48D1-91D3-"
                                    "B834D1E35EB8'></object></body></html>",
                                    "text/html"));
    tabs_.Open();
    ovtest::RunOnAppThread([this] {
      profile_.OpenSettings();
      // The caller gets a plain pointer while the record keeps ownership, so a recorded window can
      // still be examined after its wall has closed. It lives until TearDown clears the list.
      UIController::SetWindowMakerForTesting(
          [this](const LmRect& bounds, WindowController* controller, std::shared_ptr<Screen>,
                 int mode, HWND host) -> Window* {
            auto made = std::make_unique<MadeWindow>();
            made->window = std::make_unique<ovtest::RecordingWindow>(controller);
            made->window->bounds = bounds;
            made->window->placement_mode = mode;
            made->host = host;
            made->mode = mode;
            made->thread = GetCurrentThreadId();
            // The cast is unchecked: it holds as long as the controllers passed to this maker are
            // UIControllers.
            made->controller = static_cast<UIController*>(controller);
            // The watcher's address is taken before the record joins the list. That is fine
            // because moving the unique_ptr leaves the record itself where it is.
            made->controller->openedOrClosed.connect(&made->closes, &CloseWatch::OnOpenedOrClosed);
            // Taken before the move below, which leaves the local pointer null.
            Window* window = made->window.get();
            made_.push_back(std::move(made));
            return window;
          });
    });
  }
  // Tabs close first, since closing them is what ends the walls. The count is then taken on the
  // application thread, and the maker, which captures this fixture, is removed before the records
  // go.
  void TearDown() override {
    tabs_.Close();
    ovtest::RunOnAppThreadAndFlush([this] {
      EXPECT_EQ(UIController::OpenWindowCount(), 0) << "every wall view closed with its tab";
      UIController::SetWindowMakerForTesting(nullptr);
      made_.clear();
    });
    // An overridden tab page address would otherwise carry over into the next test.
    ClearSettingOverrides();
  }

  // Asked anew on each call, so a setting changed in the middle of a test shows up in the next
  // answer.
  std::string TabPageUrl() {
    std::u16string url;
    ovtest::RunOnAppThread([&] { url = Plugin::LaunchPageUrl(); });
    return WideToUtf8String(url);
  }
  // Encoding keeps the feed address from being read as part of the fragment's own syntax. The same
  // text serves both after the # of the page address and as the value put into the control's feed
  // property.
  std::string FeedFragment(const std::string& path) {
    return "url=" + WideToUtf8String(UrlEncode(Utf8ToWideString(server_.Url(path))));
  }
  // Runs |source| in the tab's page; its completion value as text.
  std::string Eval(int tab, const std::string& source) {
    std::string result;
    // Stays false when the tab has no page, so that case fails the test like a script that did not
    // run. The failure is not fatal: the caller goes on with an empty string.
    bool ran = false;
    browser_->RunOnTab(tab, [&](ovp::Tab& t) {
      if (t.page())
        ran = t.page()->RunScript(source, &result);
    });
    EXPECT_TRUE(ran) << source;
    return result;
  }
  // Until |done| holds (asked after the tabs and the application thread
  // settled); false when the deadline passed first.
  bool WaitUntil(const std::function<bool()>& done) {
    // The condition is asked once a round and not again after the deadline. It may be called many
    // times, so it has to bear repetition; some callers do work in it, such as ticking the window.
    const auto deadline = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      ovtest::SettleTabs(browser_.get());
      if (done())
        return true;
      // Feeds answer from the network thread, which nothing here can wait on.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // The page gathers what it hears in an array, and the join gives one string to compare: an embed
  // followed by a feed change reads as embed|feed:... Tests empty the array to start counting
  // afresh.
  std::string Events(int tab) { return Eval(tab, "orvella.events.join('|')"); }
  bool WaitForEvents(int tab, const std::string& want) {
    return WaitUntil([&] { return Events(tab) == want; });
  }
  // The list grows on the application thread, so its size is read there too.
  size_t MadeCount() {
    size_t count = 0;
    ovtest::RunOnAppThread([&] { count = made_.size(); });
    return count;
  }

  // Members are destroyed in reverse order, so the profile outlasts the server, the browser and
  // the recorded windows.
  ovtest::FreshProfile profile_;
  TestHttpServer server_;
  ovtest::PluginBrowser tabs_;
  // Refers to the pointer inside tabs_, not to a browser, so it follows whatever tabs_ puts there
  // later. It must stay declared after tabs_.
  std::unique_ptr<ovp::Browser>& browser_ = tabs_.browser;
  std::vector<std::unique_ptr<MadeWindow>> made_;  // application thread
};

TEST_F(TabPageTest, TheDefaultTabPageIsTheInstallationsOwnAndTrusted) {
  const std::string url = TabPageUrl();
  // With a start position of 0, rfind can match at the very beginning alone, so this is a prefix
  // test. The event checks further down use the same form.
  ASSERT_EQ(url.rfind("file:", 0), 0u) << url;
  EXPECT_NE(url.find("/data/tab.html"), std::string::npos) << url;
  EXPECT_TRUE(IsTrustedHost(Utf8ToWideString(url)));
  // The maker's page is a setting away.
  SetSettingOverride(u"Pyrrax", u"kServiceOrvellaTab", u"https://www.orvella.com/tab/");
  // The second answer differs from the first within one process, so the address is not fixed by
  // the first call.
  EXPECT_EQ(TabPageUrl(), "https://www.orvella.com/tab/");
}

TEST_F(TabPageTest, TheTabPageOpensTheWallInItsObjectsWindowOnTheApplicationThread) {
  const std::string fragment = FeedFragment("/feed.xml");
  const int tab = browser_->OpenTab(TabPageUrl() + "#" + fragment);
  // Opening the tab does not wait for the wall: the control asks for it from the tab's thread and
  // the maker runs on another, so the count is polled.
  ASSERT_TRUE(WaitUntil([&] { return MadeCount() == 1; }));
  HWND tab_window = nullptr;
  HWND object_window = nullptr;
  // The object host knows which window it gave to which element, so the control's window is found
  // through the page's own element.
  browser_->RunOnTab(tab, [&](ovp::Tab& t) {
    tab_window = t.window();
    auto element = t.page()->document()->root()->FindElementById("wall");
    object_window = t.objects()->WindowOf(element);
  });
  ASSERT_TRUE(object_window);
  EXPECT_EQ(GetParent(object_window), tab_window) << "a child of the tab's content window";
  ovtest::RunOnAppThread([&] {
    const MadeWindow& made = *made_[0];
    EXPECT_EQ(made.thread, ThreadQueueIE::Instance()->thread_id());
    EXPECT_EQ(made.mode, UIController::kEmbeddedPlacement);
    EXPECT_EQ(made.host, object_window);
    // A client rectangle starts at 0,0, so right and bottom are the width and the height the wall
    // should have been given.
    RECT area{};
    GetClientRect(tab_window, &area);
    EXPECT_EQ(made.window->bounds.width, static_cast<float>(area.right));
    EXPECT_EQ(made.window->bounds.height, static_cast<float>(area.bottom));
  });
  // Shown, the wall says so; the page hands it the fragment's feed, and the
  // wall announces it.
  ASSERT_TRUE(WaitUntil([&] { return Events(tab).rfind("embed|feed:", 0) == 0; }))
      << Events(tab);
  // The fragment is taken from the wall itself and then compared with what the page heard and with
  // what the property reads. All three must be the same text.
  std::u16string shown;
  ovtest::RunOnAppThread([&] {
    shown = made_[0]->controller->GetFeedController()->GetEmbedFragmentForFeed();
    const ContentFeedPtr& feed = made_[0]->controller->GetFeedController()->GetCurrentFeed();
    ASSERT_TRUE(feed);
    EXPECT_EQ(WideToUtf8String(feed->GetUrl()), server_.Url("/feed.xml"));
  });
  // The prefix is 11 characters long: 5 for embed, 1 for the bar and 5 for feed:. Cutting at 11
  // plus the fragment's length leaves out events that may have followed.
  EXPECT_EQ(Events(tab).substr(0, 11 + shown.size()), "embed|feed:" + WideToUtf8String(shown));
  EXPECT_EQ(Eval(tab, "orvella.wall.feed"), WideToUtf8String(shown));
  EXPECT_EQ(Eval(tab, "orvella.wall.version"), "1.11.5.29501");
  EXPECT_EQ(Eval(tab, "orvella.wall.id"), "wall") << "the element's own members stay";

  // Placed again once shown, the wall's window follows the new place.
  browser_->RunOnTab(tab, [&](ovp::Tab& t) {
    auto element = t.page()->document()->root()->FindElementById("wall");
    ovp::ComPtr<IOleObject> control;
    ASSERT_EQ(t.objects()->ObjectOf(element)->QueryInterface(IID_IOleObject, control.PutVoid()),
              S_OK);
    // Given as left, top, right, bottom: 510 - 10 is 500 wide and 420 - 20 is 400 high. The wall's
    // rectangle checked below holds position and size, hence 10, 20, 500, 400.
    const RECT place{10, 20, 510, 420};
    EXPECT_EQ(control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, object_window, &place),
              S_OK);
  });
  // The verb is carried out in the tab and the window moves on the application thread, so the
  // check waits for both to settle.
  ovtest::SettleTabs(browser_.get());
  ovtest::RunOnAppThread([&] {
    EXPECT_EQ(made_[0]->window->bounds, (LmRect{10, 20, 500, 400}));
    EXPECT_EQ(made_.size(), 1u) << "no second view";
  });
}

// The control is made straight from the module's class factory, with no element and no client
// site, so these answers come from the control alone. The blank tab supplies the thread it lives
// on.
TEST_F(TabPageTest, TheControlAnswersItsHostsFixedQuestions) {
  const int tab = browser_->OpenTab("about:blank");
  browser_->RunOnTab(tab, [&](ovp::Tab&) {
    ovp::ComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_OrvellaActiveX, IID_IClassFactory, factory.PutVoid()), S_OK);
    ovp::ComPtr<IOleObject> control;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IOleObject, control.PutVoid()), S_OK);

    const IID answered[] = {IID_IUnknown, IID_IOleControl, IID_IOleObject, IID_IOleCommandTarget,
                            IID_IOleWindow, IID_IOleInPlaceObject, IID_IOleInPlaceActiveObject,
                            IID_IViewObject, IID_IViewObject2, IID_IViewObjectEx,
                            IID_IOleInPlaceObjectWindowless, IID_IPersist, IID_IPersistStorage,
                            IID_IDispatch, IID_IOrvellaObject, IID_IInputObject,
                            IID_IConnectionPointContainer, IID_IProvideClassInfo2,
                            IID_IObjectSafety, IID_IObjectWithSite};
    for (const IID& iid : answered) {
      SCOPED_TRACE(ovp::GuidToString(iid));
      ovp::ComPtr<IUnknown> part;
      EXPECT_EQ(control->QueryInterface(iid, part.PutVoid()), S_OK);
      // COM requires that asking any interface of an object for IUnknown gives one and the same
      // pointer. The comparison also pins that pointer to the one reached through IOleObject.
      ovp::ComPtr<IUnknown> identity;
      part->QueryInterface(IID_IUnknown, identity.PutVoid());
      EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(control.Get()));
    }
    ovp::ComPtr<IUnknown> none;
    EXPECT_EQ(control->QueryInterface(IID_IHTMLDocument2, none.PutVoid()), E_NOINTERFACE);

    // No client site is set when these verbs arrive: showing fails, while hiding succeeds. The
    // last place runs from 5 to 5 across, so it has no width, and activating there still reports
    // success.
    struct Verb {
      LONG verb;
      RECT place;
      HRESULT want;
    } verbs[] = {{OLEIVERB_SHOW, {0, 0, 10, 10}, E_FAIL},
                 {OLEIVERB_PRIMARY, {0, 0, 10, 10}, E_FAIL},
                 {OLEIVERB_HIDE, {0, 0, 10, 10}, S_OK},
                 {OLEIVERB_INPLACEACTIVATE, {5, 5, 5, 20}, S_OK}};
    for (const Verb& v : verbs) {
      SCOPED_TRACE(v.verb);
      EXPECT_EQ(control->DoVerb(v.verb, nullptr, nullptr, 0, nullptr, &v.place), v.want);
    }
    DWORD status = 0;
    EXPECT_EQ(control->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(status, 0x20181u);
    // For an aspect other than content the call succeeds with no flags. The variable still held
    // the content flags, so the zero shows that it was written.
    EXPECT_EQ(control->GetMiscStatus(4, &status), S_OK);
    EXPECT_EQ(status, 0u);
    SIZEL size{};
    EXPECT_EQ(control->GetExtent(DVASPECT_CONTENT, &size), S_OK);
    EXPECT_EQ(size.cx, 800);
    EXPECT_EQ(size.cy, 700);
    // The control keeps one size whatever the aspect: 320 set under aspect 4 replaces the 800 that
    // the content aspect gave before.
    SIZEL other{320, 240};
    control->SetExtent(4, &other);
    control->GetExtent(DVASPECT_CONTENT, &size);
    EXPECT_EQ(size.cx, 320);
    ovp::ComPtr<IOleClientSite> site;
    // With no site set the answer is a failure, not success with a null pointer.
    EXPECT_EQ(control->GetClientSite(site.Put()), E_FAIL);

    ovp::ComPtr<IOleControl> ole_control;
    control.As(&ole_control);
    // The accelerator count starts at 9, so reading 0 afterwards proves that the call filled it
    // in.
    CONTROLINFO info{sizeof(CONTROLINFO), nullptr, 9, 0};
    EXPECT_EQ(ole_control->GetControlInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, static_cast<DWORD>(CTRLINFO_EATS_RETURN | CTRLINFO_EATS_ESCAPE));
    EXPECT_EQ(info.cAccel, 0);
    EXPECT_EQ(ole_control->GetControlInfo(nullptr), E_POINTER);

    ovp::ComPtr<IOleCommandTarget> commands;
    control.As(&commands);
    const GUID group{1, 2, 3, {}};
    // The group is judged before the command: 23 is refused here and accepted just below with a
    // null group, which stands for the standard commands.
    EXPECT_EQ(commands->Exec(&group, 23, 0, nullptr, nullptr), OLECMDERR_E_UNKNOWNGROUP);
    EXPECT_EQ(commands->Exec(nullptr, 23, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(commands->Exec(nullptr, 36, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(commands->Exec(nullptr, 1, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);

    ovp::ComPtr<IViewObjectEx> view;
    control.As(&view);
    DWORD hit = 0;
    // A null bounds rectangle is passed, so the hit does not depend on the host saying where the
    // control lies.
    EXPECT_EQ(view->QueryHitPoint(DVASPECT_CONTENT, nullptr, POINT{1, 1}, 0, &hit), S_OK);
    EXPECT_EQ(hit, HITRESULT_HIT);
    EXPECT_EQ(view->QueryHitPoint(4, nullptr, POINT{1, 1}, 0, &hit), E_FAIL);
    EXPECT_EQ(view->SetAdvise(4, 0, nullptr), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(view->GetAdvise(nullptr, nullptr, nullptr), OLE_E_ADVISENOTSUPPORTED);
    DWORD opaque = 0;
    EXPECT_EQ(view->GetViewStatus(&opaque), S_OK);
    EXPECT_EQ(opaque, VIEWSTATUS_OPAQUE);

    ovp::ComPtr<IPersistStorage> persist;
    control.As(&persist);
    CLSID clsid{};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_OrvellaActiveX) << "its own class, not the type library's coclass";
    // S_FALSE tells the host that there is nothing to save.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    ovp::ComPtr<IInputObject> input;
    control.As(&input);
    EXPECT_EQ(input->HasFocusIO(), S_FALSE) << "no wall window";

    // Torn down before it was ever placed, it still lets go on this thread.
    EXPECT_EQ(control->SetClientSite(nullptr), S_OK);
  });
  // The last references drop as the lambda ends, in the tab. Settling lets work that is still
  // queued run before TearDown closes the browser.
  ovtest::SettleTabs(browser_.get());
}

TEST_F(TabPageTest, FeedPutAndTheFragmentRule) {
  const int tab = browser_->OpenTab(TabPageUrl() + "#" + FeedFragment("/feed.xml"));
  ASSERT_TRUE(WaitUntil([&] { return Events(tab).rfind("embed|feed:", 0) == 0; }));
  ASSERT_TRUE(WaitUntil([&] { return MadeCount() == 1; }));
  // Asks the wall rather than the page, so a switch that page script never hears of can be seen
  // too. Empty while the wall has no feed.
  auto shown_feed = [&] {
    std::string url;
    ovtest::RunOnAppThread([&] {
      const ContentFeedPtr& feed = made_[0]->controller->GetFeedController()->GetCurrentFeed();
      url = feed ? WideToUtf8String(feed->GetUrl()) : "";
    });
    return url;
  };

  // A feed put is read back as put while the wall has not spoken since it
  // was last read; once it has, the wall's answer is read after the put.
  const std::string other = FeedFragment("/other.xml");
  // Reading the property marks the wall's last word as read, which is the state the next step
  // needs: a put made now is read back unchanged.
  Eval(tab, "orvella.events = []; orvella.wall.feed;");
  EXPECT_EQ(Eval(tab, "orvella.wall.feed = '" + other + "'; orvella.wall.feed"), other);
  ASSERT_TRUE(WaitUntil([&] { return Events(tab).rfind("feed:", 0) == 0; })) << Events(tab);
  const std::string back = FeedFragment("/feed.xml");
  // The wall answers in its own wording of the fragment, so the file name is looked for and not
  // the exact text that was put.
  EXPECT_NE(Eval(tab, "orvella.wall.feed = '" + back + "'; orvella.wall.feed").find("feed.xml"),
            std::string::npos)
      << "stale after the event: fetched from the wall once the put was applied";
  // Leaves the wall on the other feed, so that the fragment below is a real change.
  Eval(tab, "orvella.wall.feed = '" + other + "';");
  ASSERT_TRUE(WaitUntil([&] { return shown_feed() == server_.Url("/other.xml"); }));

  // The tab page moving to another fragment switches the feed without
  // announcing that switch; the next change is announced again.
  Eval(tab, "orvella.events = [];");
  const std::string page = TabPageUrl();
  // The address differs in its fragment alone, so the page is not loaded again and its event list
  // survives the move.
  ASSERT_TRUE(browser_->Navigate(tab, page + "#" + FeedFragment("/feed.xml")));
  // No event can be waited for here, so the wall's own feed is polled.
  ASSERT_TRUE(WaitUntil([&] { return shown_feed() == server_.Url("/feed.xml"); }));
  // Gives a late announcement time to arrive before its absence is checked.
  ovtest::SettleTabs(browser_.get());
  EXPECT_EQ(Events(tab).find("feed:"), std::string::npos) << Events(tab);
  EXPECT_EQ(MadeCount(), 1u) << "the page and its control stayed";

  // The fragment the wall already shows changes nothing.
  std::string current = Eval(tab, "orvella.wall.feed");
  // The fragment was just read from the control, so it is the wall's own text that comes back to
  // it.
  ASSERT_TRUE(browser_->Navigate(tab, page + "#" + current));
  ovtest::SettleTabs(browser_.get());
  EXPECT_EQ(shown_feed(), server_.Url("/feed.xml"));

  Eval(tab, "orvella.wall.feed = '" + other + "';");
  // The list was emptied before the silent switch and held no feed event after it, so one found
  // now comes from the put above.
  ASSERT_TRUE(WaitUntil([&] { return Events(tab).find("feed:") != std::string::npos; }))
      << Events(tab);
}

TEST_F(TabPageTest, TheSelectionReachesPageScript) {
  const int tab = browser_->OpenTab(TabPageUrl() + "#" + FeedFragment("/feed.xml"));
  ASSERT_TRUE(WaitUntil([&] { return MadeCount() == 1; }));
  ContentItemPtr first;
  ASSERT_TRUE(WaitUntil([&] {
    ovtest::RunOnAppThread([&] {
      // The wall asks for the items it shows as its frames go by.
      made_[0]->window->Tick();
      // Items come in after the feed itself, so both a missing feed and an empty one mean another
      // round.
      const ContentFeedPtr& feed = made_[0]->controller->GetFeedController()->GetCurrentFeed();
      if (feed && !feed->GetItems().empty())
        first = feed->GetItems()[0];
    });
    return first != nullptr;
  }));
  Eval(tab, "orvella.events = [];");
  ovtest::RunOnAppThread([&] { made_[0]->controller->GetFeedController()->SelectItem(first); });
  ASSERT_TRUE(WaitUntil([&] { return Events(tab).find("select:g-one") != std::string::npos; }))
      << Events(tab);
  Eval(tab, "orvella.events = [];");
  ovtest::RunOnAppThread([&] { made_[0]->controller->GetFeedController()->DeselectAll(); });
  // Deselecting is announced as a selection with an empty id. The exact match also rules out a
  // second event.
  ASSERT_TRUE(WaitUntil([&] { return Events(tab) == "select:"; })) << Events(tab);
}

TEST_F(TabPageTest, PageScriptsContextRoundTrips) {
  const int tab = browser_->OpenTab(TabPageUrl());
  // Without a fragment there is no feed to hand over, so embed stands alone.
  ASSERT_TRUE(WaitUntil([&] { return Events(tab) == "embed"; })) << Events(tab);

  // Preferences: written, then read back through the application thread.
  Eval(tab, "orvella.context.setConfigProperty('com.orvella.test.color', 'blue');");
  EXPECT_EQ(Eval(tab, "orvella.context.getConfigProperty('com.orvella.test.color')"), "blue");
  // Read from the store itself, which shows that the value got there and was not just remembered
  // by the context object.
  ovtest::RunOnAppThread([&] {
    std::u16string value;
    ASSERT_TRUE(SharedServiceMgr::Instance().localConfig->Get(u"com.orvella.test.color", value));
    EXPECT_EQ(value, u"blue");
  });
  // A preference that was never set reads as an empty string, whereas a service that was never
  // registered reads as undefined.
  EXPECT_EQ(Eval(tab, "orvella.context.getConfigProperty('com.orvella.test.none')"), "");

  // Services: a script object registered on the page comes back usable.
  Eval(tab, "orvella.context.registerService('greeter', { name: 'hello' });");
  EXPECT_EQ(Eval(tab, "orvella.context.queryService('greeter').name"), "hello");
  EXPECT_EQ(Eval(tab, "typeof orvella.context.queryService('nobody')"), "undefined");
  EXPECT_EQ(Eval(tab, "typeof orvella.context.invoke(orvella.context.queryService('greeter'), "
                      "'noSuchMethod', [])"),
            "undefined");

  // A web login from the product's own page reaches the account.
  // The handed session is kept for the next relogin.
  Eval(tab, "orvella.context.login('42', 'session-1', 'secret-1');");
  ovtest::SettleTabs(browser_.get());
  ovtest::RunOnAppThread([&] {
    // Handing over a session stores it but does not log in by itself. The user id was passed as
    // text and is held as the number 42.
    EXPECT_EQ(LoginManager::Instance().GetStateName(), kLoginStateNotLoggedIn);
    EXPECT_EQ(LoginManager::Instance().login_store().userId, 42);
    EXPECT_EQ(LoginManager::Instance().login_store().sessionKey, u"session-1");
    EXPECT_EQ(LoginManager::Instance().login_store().secretKey, u"secret-1");
    // Nothing of this session may reach a later test's wall.
    LoginManager::Instance().ResetForTesting();
    // Saved under the same user id with the other fields at their defaults, so the test's keys do
    // not stay in the stored login either.
    LoginStore cleared;
    cleared.userId = 42;
    DsObjectDb::Instance().SaveLogin(cleared);
  });

  // Launch: a relative feed address is resolved against the page's, and
  // the wall opens on it in a new tab of the tab page.
  Eval(tab, "orvella.context.launch('feed.xml?x', 'guid', 'g-two');");
  std::string want;
  // The expected address is built by the same functions from the page's own address, so the test
  // checks that the arguments reach them intact, the query of the relative address included.
  ovtest::RunOnAppThread([&] {
    const std::u16string page = Plugin::LaunchPageUrl();
    want = WideToUtf8String(Plugin::ScriptLaunchUrl(page, ResolveUrl(page, u"feed.xml?x"),
                                                    u"guid", u"g-two"));
  });
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& entry : browser_->Journal())
      if (entry.kind == ovp::Browser::JournalEntry::kNewTab && entry.url == want)
        return true;
    return false;
  })) << want;
}

TEST_F(TabPageTest, AnUntrustedPageCannotUseTheTrustedCallsNorScriptTheControl) {
  const int tab = browser_->OpenTab(server_.Url("/page.html"));
  ovtest::SettleTabs(browser_.get());
  ovtest::RunOnAppThread([&] {
    // Put straight into the store, so an overwrite by the page would show as a changed value.
    SharedServiceMgr::Instance().localConfig->Set(u"com.orvella.test.kept", u"mine",
                                                  PropertyGroup::kChangeUser);
  });
  // Declared as a page global, so the later scripts in this test can use it.
  Eval(tab, "var context = document.getElementById('context');"
            "context.setConfigProperty('com.orvella.test.kept', 'theirs');"
            "context.login('eve', 'session', 'secret');");
  // An unset preference reads the same way, so the page cannot tell from the answer that a value
  // exists.
  EXPECT_EQ(Eval(tab, "context.getConfigProperty('com.orvella.test.kept')"), "")
      << "the stored value stays out of reach";
  // A write or login that had got through would have landed by the time this returns, so the
  // checks below do not pass merely by being early.
  ovtest::SettleTabs(browser_.get());
  ovtest::RunOnAppThread([&] {
    std::u16string value;
    SharedServiceMgr::Instance().localConfig->Get(u"com.orvella.test.kept", value);
    EXPECT_EQ(value, u"mine");
    EXPECT_EQ(LoginManager::Instance().GetStateName(), kLoginStateNotLoggedIn);
  });
  // The calls any page may make still work.
  EXPECT_EQ(Eval(tab, "context.version"), "1.11.5.29501");
  // The control's site lock keeps it out of this page's script.
  EXPECT_EQ(Eval(tab, "typeof document.getElementById('wall').feed"), "undefined");
}

TEST_F(TabPageTest, ClosingTheTabTearsTheControlAndTheWallDown) {
  const int tab = browser_->OpenTab(TabPageUrl() + "#" + FeedFragment("/feed.xml"));
  ASSERT_TRUE(WaitUntil([&] { return Events(tab).rfind("embed|feed:", 0) == 0; }));
  // Fetched while the tab is alive, since there is no tab to ask once it has closed.
  HWND object_window = nullptr;
  browser_->RunOnTab(tab, [&](ovp::Tab& t) {
    object_window = t.objects()->WindowOf(t.page()->document()->root()->FindElementById("wall"));
  });
  ASSERT_TRUE(IsWindow(object_window));
  ASSERT_TRUE(browser_->CloseTab(tab));
  ovtest::SettleTabs(browser_.get());
  EXPECT_FALSE(IsWindow(object_window));
  ovtest::RunOnAppThreadAndFlush([&] {
    EXPECT_EQ(UIController::OpenWindowCount(), 0);
    ASSERT_EQ(made_.size(), 1u);
    // The record still owns the window, so its state can be read after the wall is gone.
    EXPECT_FALSE(made_[0]->window->shown);
    // A tab closed by the browser is logged as a close by the X button. The watcher's -1 would
    // mean that the log had no mode pending.
    EXPECT_EQ(made_[0]->closes.close_mode,
              UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseXButton);
  });
  // TearDown checks that no COM object is left.
}

}  // namespace
}  // namespace lumetra
