#include "src/ie/lumetra_bho.h"

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/class_ids.h"
#include "platform/browser/browser.h"
#include "platform/browser/browser_object.h"
#include "platform/browser/tab.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/global_interface_table.h"
#include "platform/com/marshal.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "src/core/app/string_utils.h"
#include "src/ie/dll_module.h"
#include "src/ie/dom_document_ie.h"
#include "src/ie/dom_node_ie.h"
#include "src/ie/launch_button_win.h"
#include "src/ie/plugin_ie.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/browser_visit.h"
#include "tests/support/manual_clock.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_window.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

constexpr char kFirstPage[] =
    "<html><head><title>First</title>"
    "<link rel='alternate' type='application/rss+xml' href='/feed.xml'></head><body>"
    "<p id='para'>Hello there</p><a id='link' href='/second'>on</a>"
    "<ul><li id='item'>entry</li></ul><span id='tag'>s</span><em id='em'>e</em>"
    "<img id='pic' src='/thumbs/x.jpg'>"
    "<img id='pic2' src='/thumbs/y.jpg'><div id='boxed' data-rect='10,20,30,40'>b</div>"
    "</body></html>";
constexpr char kSecondPage[] =
    "<html><head><title>Second</title></head><body><div id='box'>Second page</div></body></html>";

// Runs |work| on the application thread and waits for it.
void OnAppThread(const std::function<void()>& work) {
  ThreadQueueIE* queue = ThreadQueueIE::Instance();
  // Shared, so a task that ends after the deadline still finds its promise.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  queue->Post([work, done] {
    work();
    done->set_value();
  });
  ovtest::FlushQueue(queue);
  if (finished.wait_for(ovtest::kWaitDeadline) != std::future_status::ready)
    ADD_FAILURE() << "the application thread did not run the task";
}

// A second helper object in every tab, after the plug-in's own: it cancels
// each navigation to a URL that contains g_cancelled, as a browser stays on
// its page for a "javascript:" URL.
std::u16string g_cancelled;

class CancellingHandler : public CBrowserEventHandler {
 public:
  void BeforeNavigate2(IDispatch*, const std::u16string& url, bool* cancel) override {
    if (!g_cancelled.empty() && url.find(g_cancelled) != std::u16string::npos)
      *cancel = true;
  }
};

class Canceller final : public ovp::ComObject<IObjectWithSite> {
 public:
  HRESULT SetSite(IUnknown* site) override {
    if (catcher_) {
      catcher_->DisconnectBrowserList();
      catcher_->Detach();
      catcher_.Reset();
    }
    ovp::ComPtr<IWebBrowser2> browser;
    if (site && SUCCEEDED(GetWebBrowserOfSite(site, browser.Put())) &&
        SUCCEEDED(CBrowserEventCatcher::Create(catcher_.Put(), &handler_))) {
      EXPECT_EQ(AdviseCatcher(browser.Get(), DIID_DWebBrowserEvents2, false, catcher_.Get()), S_OK);
    }
    return S_OK;
  }
  HRESULT GetSite(REFIID, void** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  CancellingHandler handler_;
  ovp::ComPtr<ICatcherControls> catcher_;
};

// {5B0E2C71-6D43-4A8E-9F21-3C7D80A1B2E4}
constexpr CLSID kCancellerClsid = {0x5b0e2c71,
                                   0x6d43,
                                   0x4a8e,
                                   {0x9f, 0x21, 0x3c, 0x7d, 0x80, 0xa1, 0xb2, 0xe4}};

class CancellerFactory final : public ovp::ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
    return ovp::MakeComObject<Canceller>()->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

HANDLE NewEvent() {
  return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// A helper object of the tests beside the plug-in's. While the test has set
// the events, letting go of its site holds the tab's thread, as a page's slow
// unload would.
HANDLE g_unsite_entered = nullptr;
HANDLE g_unsite_release = nullptr;

class HoldingHelper final : public ovp::ComObject<IObjectWithSite> {
 public:
  HRESULT SetSite(IUnknown* site) override {
    if (!site && g_unsite_entered) {
      SetEvent(g_unsite_entered);
      ovtest::WaitFor(g_unsite_release, "the test to let the tab close");
    }
    return S_OK;
  }
  HRESULT GetSite(REFIID, void**) override { return E_FAIL; }
};

// {5E0C2A71-3B94-4D1F-A6C8-91D2E4B7F013}
constexpr CLSID kHoldingHelper = {
    0x5e0c2a71, 0x3b94, 0x4d1f, {0xa6, 0xc8, 0x91, 0xd2, 0xe4, 0xb7, 0xf0, 0x13}};

class HoldingHelperFactory final : public ovp::ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
    return ovp::MakeComObject<HoldingHelper>()->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

HRESULT GetClassObjectWithCanceller(REFCLSID clsid, REFIID iid, LPVOID* out) {
  if (clsid == kCancellerClsid)
    return ovp::MakeComObject<CancellerFactory>()->QueryInterface(iid, out);
  return DllGetClassObject(clsid, iid, out);
}

HRESULT GetClassObjectWithHolder(REFCLSID clsid, REFIID iid, LPVOID* out) {
  if (clsid != kHoldingHelper)
    return DllGetClassObject(clsid, iid, out);
  *out = nullptr;
  return ovp::MakeComObject<HoldingHelperFactory>()->QueryInterface(iid, out);
}

class LumetraBhoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string feed = ovtest::MediaRssFeed(server_, {"x", "y"});
    server_.Route("/feed.xml", TestHttpServer::Response::Text(feed, "application/rss+xml"));
    server_.Route("/first", TestHttpServer::Response::Text(kFirstPage, "text/html"));
    server_.Route("/second", TestHttpServer::Response::Text(kSecondPage, "text/html"));
    // The plug-in object starts the shared services once; here, before any
    // test holds the application thread.
    tabs_.Open();
  }
  void TearDown() override {
    tabs_.Close();
    g_cancelled.clear();
  }

  // The browser from here on also makes the cancelling helper in each tab.
  void CancelNavigationsTo(const std::u16string& part) {
    g_cancelled = part;
    browser_ = std::make_unique<ovp::Browser>(
        &GetClassObjectWithCanceller, std::vector<CLSID>{CLSID_LumetraBho, kCancellerClsid});
  }

  // Every tab and the application thread have handled all they were given.
  void Settle() { ovtest::SettleTabs(browser_.get()); }

  struct PageView {
    std::u16string url;
    int tab_id = 0;
    bool proxy = false;
    std::u16string para;
    std::u16string hover;  // tag name of the hover element
  };
  std::vector<PageView> Pages() {
    std::vector<PageView> views;
    OnAppThread([&] {
      for (const auto& page : PluginIE::Instance()->pages()) {
        PageView view;
        view.url = page.page->url;
        view.tab_id = page.tab_id;
        view.proxy = ovp::IsProxy(page.document->document());
        if (auto para = page.document->GetElementById(u"para"))
          view.para = para->GetText();
        PluginIE* plugin = PluginIE::Instance();
        if (plugin->hover_page() == page.page.get() && plugin->hover_element())
          view.hover = plugin->hover_element()->GetNodeName();
        views.push_back(view);
      }
    });
    return views;
  }

  std::u16string Url(const char* path) { return Utf8ToWideString(server_.Url(path)); }

  // The URL of the plug-in's active page; empty when there is none.
  std::u16string ActiveUrl() {
    std::u16string url;
    OnAppThread([&] {
      PluginIE* plugin = PluginIE::Instance();
      if (plugin->active_page() >= 0)
        url = plugin->pages()[plugin->active_page()].page->url;
    });
    return url;
  }

  // Until the first page's feed has answered and made it launchable.
  bool WaitUntilLaunchable() {
    return ovtest::WaitUntilLaunchable(browser_.get(), []() -> WebPage* {
      const auto& pages = PluginIE::Instance()->pages();
      return pages.empty() ? nullptr : pages[0].page.get();
    });
  }

  ovtest::TempHome home_;
  TestHttpServer server_;
  ovtest::PluginBrowser tabs_;
  std::unique_ptr<ovp::Browser>& browser_ = tabs_.browser;
};

TEST_F(LumetraBhoTest, OpeningATabPostsItsDocumentToTheApplicationThread) {
  const int tab = browser_->OpenTab(server_.Url("/first"));
  Settle();
  auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].url, Url("/first"));
  EXPECT_TRUE(pages[0].proxy) << "the application thread reads the page through a proxy";
  EXPECT_EQ(pages[0].para, u"Hello there");
  OnAppThread([&] {
    PluginIE* plugin = PluginIE::Instance();
    EXPECT_EQ(plugin->active_page(), 0);
    EXPECT_TRUE(plugin->document_completed());
    EXPECT_EQ(plugin->active_tab_id(), pages[0].tab_id);
    EXPECT_NE(plugin->FindTabWindow(pages[0].tab_id), nullptr);
  });
  // The title read on the tab's own thread and through the proxy agree.
  std::u16string own_title;
  browser_->RunOnTab(tab, [&](ovp::Tab& t) {
    BSTR title = nullptr;
    t.page()->document_object()->get_title(&title);
    own_title = ovp::BstrToU16String(title);
    SysFreeString(title);
  });
  std::u16string proxied_title;
  OnAppThread([&] {
    BSTR title = nullptr;
    PluginIE::Instance()->pages()[0].document->document()->get_title(&title);
    proxied_title = ovp::BstrToU16String(title);
    SysFreeString(title);
  });
  EXPECT_EQ(own_title, u"First");
  EXPECT_EQ(proxied_title, own_title);
}

TEST_F(LumetraBhoTest, HoveringPostsWatchedElementsOnly) {
  const int tab = browser_->OpenTab(server_.Url("/first"));
  ASSERT_TRUE(WaitUntilLaunchable());
  auto* button = static_cast<LaunchButtonWin*>(LaunchButton::Instance());
  // The pictures of the page's feed are what can be launched.
  for (const char* id : {"pic", "pic2"}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(browser_->Hover(tab, id));
    Settle();
    EXPECT_EQ(Pages()[0].hover, u"IMG");
    ASSERT_TRUE(browser_->Hover(tab, ""));
    Settle();
    EXPECT_EQ(Pages()[0].hover, u"");
  }
  // Nothing else can, but a watched element still reaches the plug-in: with
  // a picture held and the pointer gone from the button, it makes the
  // plug-in let go. An element that is not watched never gets there.
  struct Case {
    const char* id;
    bool reaches;
  };
  const Case cases[] = {
      {"para", true}, {"link", true}, {"tag", true}, {"item", false}, {"em", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(browser_->Hover(tab, "pic"));
    Settle();
    ASSERT_EQ(Pages()[0].hover, u"IMG");
    // Off the picture onto the button keeps the hover; then off the button.
    OnAppThread([&] { button->SetMouseOver(true); });
    ASSERT_TRUE(browser_->Hover(tab, ""));
    Settle();
    ASSERT_EQ(Pages()[0].hover, u"IMG");
    OnAppThread([&] { button->SetMouseOver(false); });
    ASSERT_TRUE(browser_->Hover(tab, c.id));
    Settle();
    EXPECT_EQ(Pages()[0].hover, c.reaches ? u"" : u"IMG");
    ASSERT_TRUE(browser_->Hover(tab, ""));
    Settle();
    OnAppThread([] {
      PluginIE* plugin = PluginIE::Instance();
      plugin->SetHoverElement(plugin->hover_page(), nullptr);
    });
  }
}

TEST_F(LumetraBhoTest, ASecondElementIsIgnoredWhileOneIsHeld) {
  const int tab = browser_->OpenTab(server_.Url("/first"));
  ASSERT_TRUE(WaitUntilLaunchable());
  ASSERT_TRUE(browser_->Hover(tab, "pic"));
  Settle();
  ASSERT_EQ(Pages()[0].hover, u"IMG");
  // Moving on fires mouseout for the first picture, which clears the hold;
  // the second then is taken.
  ASSERT_TRUE(browser_->Hover(tab, "pic2"));
  Settle();
  EXPECT_EQ(Pages()[0].hover, u"IMG");
  OnAppThread([] {
    EXPECT_EQ(PluginIE::Instance()->hover_element()->GetAttribute(u"id"), u"pic2");
  });
}

TEST_F(LumetraBhoTest, NavigatingReplacesThePageOfTheTab) {
  const int tab = browser_->OpenTab(server_.Url("/first"));
  Settle();
  ASSERT_TRUE(browser_->Navigate(tab, server_.Url("/second")));
  Settle();
  auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].url, Url("/second"));
  EXPECT_EQ(pages[0].para, u"");
}

TEST_F(LumetraBhoTest, EachTabGetsItsOwnIdAndTheActiveOneFollowsSwitching) {
  browser_->OpenTab(server_.Url("/first"));
  const int second = browser_->OpenTab(server_.Url("/second"));
  Settle();
  auto pages = Pages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].tab_id, pages[1].tab_id);
  EXPECT_EQ(ActiveUrl(), Url("/second"));
  browser_->SwitchTo(1);
  Settle();
  EXPECT_EQ(ActiveUrl(), Url("/first"));
  browser_->CloseTab(second);
  Settle();
  pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].url, Url("/first"));
}

TEST_F(LumetraBhoTest, ATabClosingWithItsTasksQueuedLeavesNothingBehind) {
  // Hold the application thread so the tab's tasks wait in its queue.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ThreadQueueIE::Instance()->Post([released] {
    EXPECT_EQ(released.wait_for(ovtest::kWaitDeadline), std::future_status::ready);
  });
  const int tab = browser_->OpenTab(server_.Url("/first"));
  browser_->Hover(tab, "para");
  browser_->CloseTab(tab);
  release.set_value();
  Settle();
  EXPECT_TRUE(Pages().empty());
  OnAppThread([] { EXPECT_EQ(PluginIE::Instance()->FindTabWindow(1), nullptr); });
  EXPECT_EQ(ovp::ExportedObjectCount(), 0);
}

TEST_F(LumetraBhoTest, TheApplicationThreadCanCallATabThatWaitsForIt) {
  const int tab = browser_->OpenTab(server_.Url("/first"));
  Settle();
  // An object of the application thread that reads the tab's page when it is
  // called: the tab calls it and waits, and the read comes back to the tab.
  class ReadsPage final : public ovp::ComObject<IServiceProvider> {
   public:
    HRESULT QueryService(REFGUID, REFIID, void** out) override {
      *out = nullptr;
      BSTR url = nullptr;
      HRESULT hr = PluginIE::Instance()->pages()[0].document->document()->get_URL(&url);
      read = ovp::BstrToU16String(url);
      SysFreeString(url);
      return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    std::u16string read;
  };
  ovp::ComPtr<ReadsPage> reader;
  DWORD cookie = 0;
  ovp::ComPtr<IGlobalInterfaceTable> table;
  OnAppThread([&] {
    ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IGlobalInterfaceTable, table.PutVoid()),
              S_OK);
    reader = ovp::MakeComObject<ReadsPage>();
    ASSERT_EQ(table->RegisterInterfaceInGlobal(static_cast<IServiceProvider*>(reader.Get()),
                                               IID_IServiceProvider, &cookie),
              S_OK);
  });
  HRESULT answer = S_OK;
  ASSERT_TRUE(browser_->RunOnTab(tab, [&](ovp::Tab&) {
    ovp::ComPtr<IServiceProvider> remote;
    ASSERT_EQ(table->GetInterfaceFromGlobal(cookie, IID_IServiceProvider, remote.PutVoid()), S_OK);
    void* out = nullptr;
    answer = remote->QueryService(GUID_NULL, IID_IUnknown, &out);
  }));
  EXPECT_EQ(answer, E_NOINTERFACE);
  EXPECT_EQ(reader->read, Url("/first"));
  OnAppThread([&] {
    table->RevokeInterfaceFromGlobal(cookie);
    reader.Reset();
    table.Reset();
  });
}

TEST_F(LumetraBhoTest, NewTabFlagsOfNavigate2OpenATab) {
  browser_->OpenTab(server_.Url("/first"));
  Settle();
  struct Case {
    LONG flags;
    bool new_tab;
    bool foreground;
  };
  const Case cases[] = {{navOpenInNewTab, true, true},
                        {navOpenInBackgroundTab, true, false},
                        {0, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const size_t tabs_before = browser_->TabIds().size();
    OnAppThread([&] {
      ovp::ComPtr<IWebBrowser2> web;
      ASSERT_EQ(GetWebBrowserOfObject(PluginIE::Instance()->pages()[0].document->document(),
                                      web.Put()),
                S_OK);
      VARIANT url;
      VariantInit(&url);
      url.vt = VT_BSTR;
      url.bstrVal = ovp::AllocBstr(Url("/second"));
      VARIANT flags;
      VariantInit(&flags);
      flags.vt = VT_I4;
      flags.lVal = c.flags;
      EXPECT_EQ(web->Navigate2(&url, &flags, nullptr, nullptr, nullptr), S_OK);
      VariantClear(&url);
    });
    Settle();
    EXPECT_EQ(browser_->TabIds().size(), tabs_before + (c.new_tab ? 1 : 0));
    auto journal = browser_->Journal();
    if (c.new_tab) {
      auto it = std::find_if(journal.rbegin(), journal.rend(), [](const auto& e) {
        return e.kind == ovp::Browser::JournalEntry::kNewTab;
      });
      ASSERT_NE(it, journal.rend());
      EXPECT_EQ(it->url, server_.Url("/second"));
      EXPECT_EQ(it->foreground, c.foreground);
    } else {
      EXPECT_EQ(journal.back().kind, ovp::Browser::JournalEntry::kNavigation);
      EXPECT_EQ(journal.back().url, server_.Url("/second"));
    }
  }
}

TEST_F(LumetraBhoTest, TheWorkerWindowConvertsPointsOnTheTab) {
  const int tab = browser_->OpenTab(server_.Url("/first"));
  Settle();
  // Global coordinates are the tab window's own, wherever it stands: its
  // place on the screen is the caller's to add.
  browser_->RunOnTab(tab, [](ovp::Tab& t) { MoveWindow(t.window(), 100, 50, 800, 600, FALSE); });
  struct Case {
    const char* name;
    bool with_element;
    HRESULT result;
    POINT first;
    POINT second;
  };
  const Case cases[] = {
      {"both streams", true, S_OK, {1, 2}, {3, 4}},
      {"no element stream", false, E_INVALIDARG, {1, 2}, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    POINT points[2] = {{1, 2}, {3, 4}};
    LRESULT result = E_FAIL;
    OnAppThread([&] {
      PluginIE* plugin = PluginIE::Instance();
      IHTMLDocument2* document = plugin->pages()[0].document->document();
      ovp::ComPtr<IHTMLDocument3> document3;
      ovp::ComPtr<IHTMLElement> element;
      ASSERT_EQ(ovp::ComPtr<IHTMLDocument2>(document).As(&document3), S_OK);
      BSTR id = ovp::AllocBstr(u"para");
      ASSERT_EQ(document3->getElementById(id, element.Put()), S_OK);
      SysFreeString(id);
      TabPointsRequest request;
      request.points = points;
      request.count = 2;
      ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IHTMLDocument2, document,
                                                      &request.document),
                S_OK);
      if (c.with_element) {
        ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IHTMLElement, element.Get(),
                                                        &request.element),
                  S_OK);
      }
      result = SendMessageW(plugin->FindTabWindow(plugin->pages()[0].tab_id),
                            kTabConvertPointsMessage, 0, reinterpret_cast<LPARAM>(&request));
      EXPECT_EQ(request.document, nullptr) << "the streams were consumed";
    });
    EXPECT_EQ(static_cast<HRESULT>(result), c.result);
    EXPECT_EQ(points[0].x, c.first.x);
    EXPECT_EQ(points[0].y, c.first.y);
    EXPECT_EQ(points[1].x, c.second.x);
    EXPECT_EQ(points[1].y, c.second.y);
  }
}

TEST_F(LumetraBhoTest, ScreenBoundsOfANodeAreWhereItsTabWindowShowsIt) {
  const int tab = browser_->OpenTab(server_.Url("/first"));
  Settle();
  browser_->RunOnTab(tab, [](ovp::Tab& t) { MoveWindow(t.window(), 100, 50, 800, 600, FALSE); });
  POINT pointer_before{};
  GetCursorPos(&pointer_before);
  struct Case {
    const char* name;
    POINT pointer;
    bool own_worker;  // the node's tab worker window, or a window that converts nothing
    DomScreenRect bounds;
  };
  const Case cases[] = {
      {"pointer over the tab", {400, 300}, true, {110, 70, 30, 40}},
      {"pointer over no window", {-500, -500}, true, {10, 20, 30, 40}},
      {"no tab to convert on", {400, 300}, false, {110, 70, 30, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetCursorPos(c.pointer.x, c.pointer.y);
    OnAppThread([&] {
      DomNodePtr node = PluginIE::Instance()->pages()[0].document->GetElementById(u"boxed");
      ASSERT_TRUE(node);
      auto* live = static_cast<DomNodeIE*>(node.get());
      ASSERT_NE(live->worker_window(), nullptr);
      // A window of this thread that does not read the request stands for a
      // tab that is gone.
      ovtest::TestWindow stranger;
      DomNodeIE measured(live->element(), c.own_worker ? live->worker_window() : stranger.hwnd());
      const DomScreenRect bounds = measured.GetScreenBounds();
      EXPECT_EQ(bounds.left, c.bounds.left);
      EXPECT_EQ(bounds.top, c.bounds.top);
      EXPECT_EQ(bounds.width, c.bounds.width);
      EXPECT_EQ(bounds.height, c.bounds.height);
      POINT first{1, 2}, second{3, 4};
      const HRESULT hr = measured.TransformPoints(live->element(), &first, &second);
      EXPECT_EQ(SUCCEEDED(hr), c.own_worker) << std::hex << hr;
      EXPECT_EQ(first.x + first.y + second.x + second.y, 10) << "one frame: nothing moves";
    });
  }
  SetCursorPos(pointer_before.x, pointer_before.y);
}

TEST_F(LumetraBhoTest, AVersion7TabTheUserOpenedSkipsItsFirstWebPage) {
  ovp::SetBrowserVersionText(u"7.0.5730.13");
  const int tab = browser_->OpenTab("about:blank");
  Settle();
  auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u) << "about: pages are handled and keep the mark";
  EXPECT_EQ(pages[0].url, u"about:blank");
  ASSERT_TRUE(browser_->Navigate(tab, server_.Url("/first")));
  Settle();
  EXPECT_TRUE(Pages().empty()) << "the first web page is skipped";
  ASSERT_TRUE(browser_->Navigate(tab, server_.Url("/second")));
  Settle();
  pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].url, Url("/second"));
  ovp::SetBrowserVersionText(ovp::kBrowserVersionText);
}

TEST_F(LumetraBhoTest, AHelperTheBrowserLetsGoHearsNoMoreEvents) {
  const int tab = browser_->OpenTab(server_.Url("/second"));
  Settle();
  struct Case {
    const char* name;
    bool unsite_first;  // the browser calls SetSite(null) before its last Release
  };
  const Case cases[] = {{"site taken back, then released", true}, {"released only", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t sinks_before = 0;
    size_t sinks_while_sited = 0;
    size_t sinks_after = 0;
    ASSERT_TRUE(browser_->RunOnTab(tab, [&](ovp::Tab& t) {
      ovp::ComPtr<IWebBrowser2> web;
      ASSERT_EQ(GetWebBrowserOfObject(t.document(), web.Put()), S_OK);
      // On the tab's own thread this is the browser object itself.
      ovp::EventSource& events = static_cast<ovp::BrowserObject*>(web.Get())->events();
      sinks_before = events.SinkCount(DIID_DWebBrowserEvents2);
      auto* helper = new CLumetraBho;
      helper->AddRef();
      helper->SetSite(web.Get());
      sinks_while_sited = events.SinkCount(DIID_DWebBrowserEvents2);
      if (c.unsite_first)
        helper->SetSite(nullptr);
      helper->Release();  // never had an event, so nothing else holds it
      sinks_after = events.SinkCount(DIID_DWebBrowserEvents2);
    }));
    EXPECT_EQ(sinks_while_sited, sinks_before + 1);
    EXPECT_EQ(sinks_after, sinks_before) << "the catcher was left advised";
    // The browser's next events reach only the tab's own helper.
    ASSERT_TRUE(browser_->Navigate(tab, server_.Url("/second")));
    Settle();
    auto pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].url, Url("/second"));
  }
}

TEST_F(LumetraBhoTest, AJavascriptNavigationLeavesThePageAndTheHoverAlone) {
  CancelNavigationsTo(u"javascript:");
  const int tab = browser_->OpenTab(server_.Url("/first"));
  ASSERT_TRUE(WaitUntilLaunchable());
  // The plug-in's helper sees the navigation before the browser stays.
  ASSERT_TRUE(browser_->Navigate(tab, "javascript:void(0)"));
  Settle();
  auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u) << "no page-unloaded task";
  EXPECT_EQ(pages[0].url, Url("/first"));
  // Not navigating, and still connected to the page's events.
  ASSERT_TRUE(browser_->Hover(tab, "pic"));
  Settle();
  EXPECT_EQ(Pages()[0].hover, u"IMG");
}

TEST_F(LumetraBhoTest, AnEventBeforeAnyDocumentCompleteSetsTheTabUpOnce) {
  CancelNavigationsTo(u"/held");
  // A tab behind the others whose first navigation never completes: its one
  // event is BeforeNavigate2.
  const int tab = browser_->OpenTab(server_.Url("/held"), false);
  Settle();
  EXPECT_TRUE(Pages().empty());
  HWND worker = nullptr;
  browser_->RunOnTab(tab, [&](ovp::Tab& t) { worker = GetDlgItem(t.window(), 0); });
  ASSERT_NE(worker, nullptr) << "the first event made the tab's worker window";
  char16_t name[64] = {};
  GetClassNameW(worker, name, 64);
  EXPECT_EQ(std::u16string(name), u"Orvella Worker Window");
  ASSERT_TRUE(browser_->Navigate(tab, server_.Url("/first")));
  Settle();
  auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  OnAppThread([&] { EXPECT_EQ(PluginIE::Instance()->FindTabWindow(pages[0].tab_id), worker); });
  // Set up once: one self-reference, dropped when the tab closes (Close
  // checks that no COM object is left).
}

TEST_F(LumetraBhoTest, AVersion6WindowBecomesActiveThroughFocusAndBlur) {
  // Such a browser has no window-state event: its page window's focus and
  // blur say when a window is in front.
  ovp::SetBrowserVersionText(u"6.0.2900.2180");
  const int first = browser_->OpenTab(server_.Url("/first"));
  browser_->OpenTab(server_.Url("/second"));
  Settle();
  EXPECT_EQ(ActiveUrl(), Url("/second"));
  browser_->SwitchTo(first);
  Settle();
  EXPECT_EQ(ActiveUrl(), Url("/first"));
  ovp::SetBrowserVersionText(ovp::kBrowserVersionText);
}

TEST_F(LumetraBhoTest, ABusyTabCostsTheApplicationThreadOneCallTimeOut) {
  const int tab = browser_->OpenTab(server_.Url("/first"));
  Settle();
  ovtest::ManualClock clock;
  // The tab's thread is held inside a task, away from its messages.
  HANDLE entered = NewEvent();
  HANDLE release = NewEvent();
  std::thread holder([&] {
    browser_->RunOnTab(tab, [&](ovp::Tab&) {
      SetEvent(entered);
      ovtest::WaitFor(release, "the test to release the tab");
    });
  });
  ASSERT_TRUE(ovtest::WaitFor(entered, "the tab to take the holding task"));
  // The page's document completes again: matching it to its page asks the
  // tab for its browser.
  HANDLE done = NewEvent();
  ThreadQueueIE::Instance()->Post([done] {
    PluginIE* plugin = PluginIE::Instance();
    ovp::ComPtr<IHTMLDocument2> document(plugin->pages()[0].document->document());
    plugin->PageLoaded(document.Get(), nullptr, plugin->pages()[0].tab_id);
    SetEvent(done);
  });
  // Move the clock until the application thread is free; each step wakes it.
  ovtest::WaitDeadline deadline("the application thread to give up on the tab");
  while (WaitForSingleObject(done, 0) != WAIT_OBJECT_0 && !deadline.expired()) {
    clock.AdvanceMillis(100);
    std::this_thread::yield();
  }
  EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_OBJECT_0) << "free while the tab is still held";
  SetEvent(release);
  holder.join();
  Settle();
  // The tab answers again, and the document it could not match made no page.
  auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].para, u"Hello there");
  for (HANDLE h : {entered, release, done})
    CloseHandle(h);
}

TEST_F(LumetraBhoTest, TheReleaseMessageDoesNotHoldTheApplicationThread) {
  browser_ = std::make_unique<ovp::Browser>(
      &GetClassObjectWithHolder, std::vector<CLSID>{CLSID_LumetraBho, kHoldingHelper});
  const int tab = browser_->OpenTab(server_.Url("/first"));
  Settle();
  g_unsite_entered = NewEvent();
  g_unsite_release = NewEvent();
  // Closing fires OnQuit, which posts the release task; then the tab's thread
  // is held while the application thread runs it.
  std::thread closer([&] { browser_->CloseTab(tab); });
  ASSERT_TRUE(ovtest::WaitFor(g_unsite_entered, "the tab to let its helpers go"));
  HANDLE probe = NewEvent();
  ThreadQueueIE::Instance()->Post([probe] { SetEvent(probe); });
  EXPECT_TRUE(ovtest::WaitFor(probe, "the application thread to pass the release task"));
  SetEvent(g_unsite_release);
  closer.join();
  Settle();
  EXPECT_TRUE(Pages().empty());
  EXPECT_EQ(ovp::ExportedObjectCount(), 0);
  for (HANDLE h : {g_unsite_entered, g_unsite_release, probe})
    CloseHandle(h);
  g_unsite_entered = g_unsite_release = nullptr;
}

TEST(LumetraBhoTags, WatchedTagsCompareWithoutCase) {
  struct Case {
    const char16_t* tag;
    bool watched;
  };
  const Case cases[] = {{u"img", true}, {u"IMG", true}, {u"span", true}, {u"Div", true},
                        {u"p", true},   {u"body", true}, {u"html", true}, {u"li", false},
                        {u"a", false},  {u"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.tag));
    EXPECT_EQ(CLumetraBho::IsWatchedTag(c.tag), c.watched);
  }
}

}  // namespace
}  // namespace lumetra
