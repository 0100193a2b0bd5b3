/*
 * Runs a browser against a local HTTP server and checks which events a helper object in each tab
 * hears, and in what order. The browser makes a RecordingHelper through the class factory the
 * fixture gives it and hands the helper a site. From there the helper subscribes a Recorder to its
 * tab's browser and, on each DocumentComplete, to the document and window. The Recorder writes
 * into the shared g_log under its helper's number, which the tests read back. The last tests cover
 * Tab::Run: its time-out, a task already begun and a tab that has ended.
 */
#include "platform/browser/tab.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/browser.h"
#include "platform/browser/browser_events.h"
#include "platform/browser/web_browser.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/object_site.h"
#include "platform/win32/sync.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"

namespace {

using ovtest::TestHttpServer;

constexpr char kPage[] =
    "<html><head><title>Page</title></head><body>"
    "<p id='para'>Hello</p><a id='link' href='/other'>on</a></body></html>";

// What the tests' helper objects heard, per tab, in order.
class EventLog {
 public:
  void Add(int tab, std::string entry) {
    // Entries may arrive on a tab's thread while the test's thread reads, so each method takes the
    // lock.
    std::lock_guard<std::mutex> hold(lock_);
    entries_[tab].push_back(std::move(entry));
  }
  std::vector<std::string> Of(int tab) {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_[tab];
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.clear();
  }

 private:
  std::mutex lock_;
  std::map<int, std::vector<std::string>> entries_;
};

EventLog g_log;
// Raised by one at each SetSite with a site, so the first tab's helper logs under 1 and the second
// under 2.
int g_next_helper_tab = 0;
// A navigation whose address contains one of these strings is cancelled by the Recorder.
std::vector<std::string> g_cancel_containing;

std::string Text(BSTR text) {
  std::string out;
  for (char16_t c : ovp::BstrView(text))
    out += static_cast<char>(c);
  return out;
}

// The argument |index| in declared order, through one reference.
const VARIANT* Arg(DISPPARAMS* params, UINT index) {
  if (!params || index >= params->cArgs)
    return nullptr;
  // Arguments are stored last first: with cArgs 7, index 1 is rgvarg[5]. The loop below then
  // follows references to variants until it reaches the value itself.
  const VARIANT* v = &params->rgvarg[params->cArgs - 1 - index];
  while (v->vt == (VT_BYREF | VT_VARIANT))
    v = v->pvarVal;
  return v;
}

// Takes the event object from the first argument and asks its source element for an id. If a step
// fails the answer is "?", so the failure shows up in the log comparison.
std::string SourceId(DISPPARAMS* params) {
  const VARIANT* event = Arg(params, 0);
  ovp::ComPtr<IHTMLEventObj> object;
  ovp::ComPtr<IHTMLElement> element;
  BSTR id = nullptr;
  if (!event || event->vt != VT_DISPATCH ||
      FAILED(event->pdispVal->QueryInterface(IID_IHTMLEventObj, object.PutVoid())) ||
      FAILED(object->get_srcElement(element.Put())) || !element ||
      FAILED(element->get_id(&id)))
    return "?";
  std::string out = Text(id);
  SysFreeString(id);
  return out;
}

class Recorder final : public ovp::ComObject<IDispatch> {
 public:
  Recorder(int tab, std::function<void()> on_complete)
      : tab_(tab), on_complete_(std::move(on_complete)) {}
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // One Recorder serves the browser, document and window event sets and tells them apart by DISPID
  // alone. Events it does not know are accepted and not logged.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    switch (id) {
      case DISPID_BEFORENAVIGATE2: {
        const std::string url = Text(Arg(params, 1)->bstrVal);
        g_log.Add(tab_, "BeforeNavigate2 " + url);
        // Cancel is the last declared argument and thus rgvarg[0], a pointer to the caller's
        // VARIANT_BOOL. It is left as it was when no string matches.
        for (const auto& part : g_cancel_containing) {
          if (url.find(part) != std::string::npos)
            *params->rgvarg[0].pboolVal = VARIANT_TRUE;
        }
        break;
      }
      case DISPID_DOCUMENTCOMPLETE:
        g_log.Add(tab_, "DocumentComplete " + Text(Arg(params, 1)->bstrVal));
        // Runs after the entry is written, so the document and window are listened to only once
        // DocumentComplete is in the log.
        if (on_complete_)
          on_complete_();
        break;
      case DISPID_WINDOWSTATECHANGED:
        g_log.Add(tab_, Arg(params, 0)->lVal & OLECMDIDF_WINDOWSTATE_USERVISIBLE ? "visible"
                                                                                  : "hidden");
        break;
      case DISPID_ONQUIT:
        g_log.Add(tab_, "OnQuit");
        break;
      case DISPID_HTMLWINDOWEVENTS2_ONFOCUS:
        g_log.Add(tab_, "focus");
        break;
      case DISPID_HTMLWINDOWEVENTS2_ONBLUR:
        g_log.Add(tab_, "blur");
        break;
      case DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEOVER:
        g_log.Add(tab_, "mouseover " + SourceId(params));
        break;
      case DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEOUT:
        g_log.Add(tab_, "mouseout " + SourceId(params));
        break;
      default:
        break;
    }
    return S_OK;
  }

 private:
  int tab_;
  std::function<void()> on_complete_;
};

HRESULT Advise(IUnknown* source, REFIID iid, IUnknown* sink) {
  ovp::ComPtr<IConnectionPointContainer> container;
  ovp::ComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
  if (SUCCEEDED(hr))
    hr = container->FindConnectionPoint(iid, point.Put());
  if (SUCCEEDED(hr))
    hr = point->Advise(sink, &cookie);
  return hr;
}

// A helper object of the tests: it listens to its tab's browser and, from
// each DocumentComplete on, to the document and its window.
class RecordingHelper final : public ovp::ComObject<IObjectWithSite> {
 public:
  // A null site means the tab is letting the helper go, and the browser reference is given up.
  // With a site, the helper takes its number before it makes the Recorder, because the Recorder
  // copies that number.
  HRESULT SetSite(IUnknown* site) override {
    if (!site) {
      g_log.Add(tab_, "site released");
      browser_.Reset();
      return S_OK;
    }
    tab_ = ++g_next_helper_tab;
    ovp::ComPtr<IServiceProvider> services;
    EXPECT_EQ(site->QueryInterface(IID_IServiceProvider, services.PutVoid()), S_OK);
    EXPECT_EQ(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, browser_.PutVoid()),
              S_OK);
    // The callback holds a plain this. A counted reference would form a cycle of helper, Recorder
    // and callback, and the object count in TearDown would not come back to its start.
    recorder_ = ovp::MakeComObject<Recorder>(tab_, [this] { ListenToPage(); });
    EXPECT_EQ(Advise(browser_.Get(), DIID_DWebBrowserEvents2, recorder_.Get()), S_OK);
    return S_OK;
  }
  HRESULT GetSite(REFIID, void**) override { return E_FAIL; }

 private:
  // Does nothing once the site is released or when the document offers no IHTMLDocument2. It runs
  // again for each DocumentComplete, since a subscription belongs to the document or window it was
  // made on.
  void ListenToPage() {
    ovp::ComPtr<IDispatch> document;
    ovp::ComPtr<IHTMLDocument2> html;
    ovp::ComPtr<IHTMLWindow2> window;
    if (!browser_ || FAILED(browser_->get_Document(document.Put())) || !document ||
        FAILED(document.As(&html)) || FAILED(html->get_parentWindow(window.Put())))
      return;
    EXPECT_EQ(Advise(html.Get(), DIID_HTMLDocumentEvents2, recorder_.Get()), S_OK);
    EXPECT_EQ(Advise(window.Get(), DIID_HTMLWindowEvents2, recorder_.Get()), S_OK);
  }

  int tab_ = 0;
  ovp::ComPtr<IWebBrowser2> browser_;
  ovp::ComPtr<Recorder> recorder_;
};

// {A1B2C3D4-0000-4000-8000-00000000CAFE}
constexpr CLSID kRecordingHelper = {0xa1b2c3d4, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xca, 0xfe}};

class HelperFactory final : public ovp::ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
    auto helper = ovp::MakeComObject<RecordingHelper>();
    return helper->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

HRESULT GetRecordingClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  *out = nullptr;
  if (clsid != kRecordingHelper)
    return CLASS_E_CLASSNOTAVAILABLE;
  return ovp::MakeComObject<HelperFactory>()->QueryInterface(iid, out);
}

class TabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.Clear();
    g_next_helper_tab = 0;
    g_cancel_containing.clear();
    server_.Route("/page", TestHttpServer::Response::Text(kPage, "text/html"));
    server_.Route("/other", TestHttpServer::Response::Text(kPage, "text/html"));
    // Counted before the browser exists, so that TearDown can tell whether the browser and its
    // tabs left objects behind.
    live_before_ = ovp::LiveComObjectCount();
    browser_ = std::make_unique<ovp::Browser>(&GetRecordingClassObject,
                                              std::vector<CLSID>{kRecordingHelper});
  }
  void TearDown() override {
    // The browser goes first, as its tabs hold the helpers and recorders being counted.
    browser_.reset();
    EXPECT_EQ(ovp::LiveComObjectCount(), live_before_);
  }

  TestHttpServer server_;
  std::unique_ptr<ovp::Browser> browser_;
  long live_before_ = 0;
};

TEST_F(TabTest, ATabInFrontIsShownThenLoadsItsPage) {
  const std::string url = server_.Url("/page");
  const int tab = browser_->OpenTab(url);
  EXPECT_EQ(browser_->active_tab(), tab);
  // No focus entry appears: the window is listened to only from DocumentComplete on, the last
  // event here.
  EXPECT_EQ(g_log.Of(1), (std::vector<std::string>{"visible", "BeforeNavigate2 " + url,
                                                    "DocumentComplete " + url}));
}

TEST_F(TabTest, HoveringFiresMouseOutBeforeMouseOver) {
  const int tab = browser_->OpenTab(server_.Url("/page"));
  g_log.Clear();
  ASSERT_TRUE(browser_->Hover(tab, "para"));
  ASSERT_TRUE(browser_->Hover(tab, "link"));
  ASSERT_TRUE(browser_->Hover(tab, ""));
  EXPECT_FALSE(browser_->Hover(tab, "missing"));
  EXPECT_EQ(g_log.Of(1), (std::vector<std::string>{"mouseover para", "mouseout para",
                                                    "mouseover link", "mouseout link"}));
}

TEST_F(TabTest, SwitchingTabsMovesVisibilityAndFocus) {
  const int first = browser_->OpenTab(server_.Url("/page"));
  const int second = browser_->OpenTab(server_.Url("/other"), true);
  EXPECT_EQ(browser_->active_tab(), second);
  std::vector<std::string> first_log = g_log.Of(1);
  ASSERT_GE(first_log.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(first_log.end() - 2, first_log.end()),
            (std::vector<std::string>{"blur", "hidden"}));
  g_log.Clear();
  ASSERT_TRUE(browser_->SwitchTo(first));
  EXPECT_EQ(g_log.Of(2), (std::vector<std::string>{"blur", "hidden"}));
  // Focus is heard this time because the first tab's page has already completed.
  EXPECT_EQ(g_log.Of(1), (std::vector<std::string>{"visible", "focus"}));
}

TEST_F(TabTest, ABackgroundTabStaysHidden) {
  browser_->OpenTab(server_.Url("/page"));
  const std::string url = server_.Url("/other");
  browser_->OpenTab(url, false);
  EXPECT_EQ(browser_->active_tab(), 1);
  EXPECT_EQ(g_log.Of(2), (std::vector<std::string>{"BeforeNavigate2 " + url,
                                                    "DocumentComplete " + url}));
}

TEST_F(TabTest, ClosingFiresOnQuitThenLetsTheHelperGo) {
  const int tab = browser_->OpenTab(server_.Url("/page"));
  g_log.Clear();
  ASSERT_TRUE(browser_->CloseTab(tab));
  EXPECT_EQ(g_log.Of(1), (std::vector<std::string>{"OnQuit", "site released"}));
  EXPECT_FALSE(browser_->CloseTab(tab));
  EXPECT_TRUE(browser_->TabIds().empty());
  auto journal = browser_->Journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().kind, ovp::Browser::JournalEntry::kTabClosed);
}

TEST_F(TabTest, ACancelledNavigationKeepsThePage) {
  const std::string url = server_.Url("/page");
  const int tab = browser_->OpenTab(url);
  // Set only after the tab has opened, so that just the move to /other is cancelled.
  g_cancel_containing = {"/other"};
  ASSERT_TRUE(browser_->Navigate(tab, server_.Url("/other")));
  std::string shown;
  browser_->RunOnTab(tab, [&](ovp::Tab& t) { shown = t.url(); });
  EXPECT_EQ(shown, url);
  const auto journal = browser_->Journal();
  EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                          [](const auto& e) {
                            return e.kind == ovp::Browser::JournalEntry::kNavigation;
                          }),
            1);
}

TEST_F(TabTest, BackShowsThePagesBeforeInTurnAndThenNothing) {
  const std::string page = server_.Url("/page"), other = server_.Url("/other");
  const int tab = browser_->OpenTab(page);
  EXPECT_FALSE(browser_->GoBack()) << "a new tab has nothing to go back to";
  ASSERT_TRUE(browser_->Navigate(tab, other));
  // A move to a fragment stays on the page: no step of its own.
  ASSERT_TRUE(browser_->Navigate(tab, other + "#there"));
  ASSERT_TRUE(browser_->Navigate(tab, server_.Url("/missing")));
  auto shown = [&] {
    browser_->RunUntilIdle();
    std::string url;
    browser_->RunOnTab(tab, [&](ovp::Tab& t) { url = t.url(); });
    return url;
  };
  // The steps were page, other, then /missing, with the fragment move folded into other. Going
  // back from /missing thus gives other#there and then page.
  const std::string expected[] = {other + "#there", page};
  for (const std::string& url : expected) {
    SCOPED_TRACE(url);
    ASSERT_TRUE(browser_->GoBack());
    EXPECT_EQ(shown(), url);
  }
  EXPECT_FALSE(browser_->GoBack());
  EXPECT_EQ(shown(), page);
  // A page loaded anew after going back is a step again.
  ASSERT_TRUE(browser_->Navigate(tab, other));
  ASSERT_TRUE(browser_->GoBack());
  EXPECT_EQ(shown(), page);
}

TEST_F(TabTest, AnUnreachablePageStillCompletes) {
  const std::string url = "http://127.0.0.1:1/nothing";
  const int tab = browser_->OpenTab(url);
  // The failed load still ends in DocumentComplete with the address asked for, and the page shown
  // in its place has the title checked below.
  EXPECT_EQ(g_log.Of(1).back(), "DocumentComplete " + url);
  std::string title;
  browser_->RunOnTab(tab, [&](ovp::Tab& t) {
    BSTR text = nullptr;
    t.page()->document_object()->get_title(&text);
    title = Text(text);
    SysFreeString(text);
  });
  EXPECT_EQ(title, "Cannot open the page");
}

// Holds a tab's thread inside a task, from another thread, until released.
class TabHold {
 public:
  // Both events are manual-reset and stay set, so WaitEntered may come late and Release may be
  // called twice. Run keeps its caller waiting until the task ends, so it needs a thread of its
  // own.
  explicit TabHold(ovp::Tab* tab)
      : entered_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    holder_ = std::thread([this, tab] {
      tab->Run([this] {
        SetEvent(entered_);
        ovtest::WaitFor(release_, "the test to release the tab");
      });
    });
  }
  ~TabHold() {
    // Release comes first, or join would wait for the held task. The handles are closed after the
    // join because the thread still uses them.
    Release();
    holder_.join();
    CloseHandle(entered_);
    CloseHandle(release_);
  }
  bool WaitEntered() { return ovtest::WaitFor(entered_, "the tab to take the holding task"); }
  void Release() { SetEvent(release_); }

 private:
  HANDLE entered_;
  HANDLE release_;
  std::thread holder_;
};

// Carries the tab's address out of a task run on it; the result stays null if the task did not
// run. The pointer holds only as long as the browser keeps the tab.
ovp::Tab* TabOf(ovp::Browser& browser, int id) {
  ovp::Tab* tab = nullptr;
  browser.RunOnTab(id, [&](ovp::Tab& t) { tab = &t; });
  return tab;
}

TEST_F(TabTest, ATaskTheTabDidNotTakeInTimeNeverRuns) {
  ovp::Tab* tab = TabOf(*browser_, browser_->OpenTab(server_.Url("/page")));
  ASSERT_TRUE(tab);
  bool ran = false;
  {
    // Leaving this block releases the tab, so that RunUntilIdle below can get through its queue.
    TabHold hold(tab);
    ASSERT_TRUE(hold.WaitEntered());
    // The late task would write into this frame's |ran|.
    EXPECT_FALSE(tab->Run([&] { ran = true; }, 1));
  }
  browser_->RunUntilIdle();  // the withdrawn task's message has reached the tab
  EXPECT_FALSE(ran);
  bool later = false;
  EXPECT_TRUE(tab->Run([&] { later = true; }));
  EXPECT_TRUE(later);
}

TEST_F(TabTest, ATaskTheTabHasBegunIsWaitedForPastTheTimeOut) {
  // Lives only in this test body and is gone before TearDown; hence the browser is reset at the
  // end of the test.
  ovtest::ManualClock clock;
  ovp::Tab* tab = TabOf(*browser_, browser_->OpenTab(server_.Url("/page")));
  ASSERT_TRUE(tab);
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  int written = 0;
  bool answered = false;
  // Atomic because it is read while the caller thread may still write it; written and answered are
  // read only after the join.
  std::atomic<bool> returned{false};
  std::thread caller([&] {
    answered = tab->Run(
        [&] {
          SetEvent(entered);
          ovtest::WaitFor(release, "the test to release the tab");
          written = 7;
        },
        1000);
    returned = true;
  });
  // The clock may move only once the task has begun. Before that, passing the limit of 1000 could
  // withdraw the task, as in the test above.
  ASSERT_TRUE(ovtest::WaitFor(entered, "the tab to take the task"));
  // 2000 is past the limit of 1000, yet Run must go on waiting, since the task writes into this
  // frame.
  clock.AdvanceMillis(2000);
  EXPECT_FALSE(returned.load());
  SetEvent(release);
  caller.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(written, 7);
  CloseHandle(entered);
  CloseHandle(release);
  browser_.reset();  // the tabs read the clock until they end
}

TEST_F(TabTest, RunAnswersFalseOnceTheTabHasEnded) {
  ovp::Tab* tab = TabOf(*browser_, browser_->OpenTab(server_.Url("/page")));
  ASSERT_TRUE(tab);
  // Close is called from a task on the tab, and this Run still answers true; only the later task
  // is refused.
  ASSERT_TRUE(tab->Run([&] { tab->Close(); }));
  bool ran = false;
  EXPECT_FALSE(tab->Run([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

}  // namespace
