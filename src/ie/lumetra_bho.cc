/*
 * Connects one browser tab to the plug-in object, which is used on another thread. SetSite creates
 * the event catcher; its calls arrive at the handlers here, which marshal the document or element
 * into a stream and post a task that unmarshals it on the application thread. Traffic the other
 * way comes as messages to the worker window that InitializeTab creates, and handleMessage answers
 * them. InitializeTab also takes a reference on the object itself; OnQuit posts the release task,
 * whose message drops that reference, and WM_DESTROY drops it if the message did not come.
 */
#include "src/ie/lumetra_bho.h"

#include <memory>

#include "platform/browser/browser_events.h"
#include "platform/com/bstr.h"
#include "platform/com/marshal.h"
#include "platform/win32/text.h"
#include "platform/win32/user.h"
#include "src/core/app/url.h"
#include "src/ie/browser_version.h"
#include "src/ie/dom_document_ie.h"
#include "src/ie/dom_node_ie.h"
#include "src/ie/plugin_ie.h"
#include "src/ie/thread_queue_ie.h"
#include "src/ie/updater.h"
#include "src/win/com_identity.h"

namespace lumetra {
namespace {

std::atomic<long> g_tab_counter{0};
std::atomic<long> g_live_helpers{0};

// A marshalled interface owned by one task: unmarshalled once on the
// application thread, or released with the task if it never runs.
template <typename I>
class MarshalledInterface {
 public:
  explicit MarshalledInterface(I* object) {
    if (object)
      CoMarshalInterThreadInterfaceInStream(I::kIid, object, &stream_);
  }
  ~MarshalledInterface() {
    if (stream_)
      stream_->Release();
  }
  MarshalledInterface(const MarshalledInterface&) = delete;
  MarshalledInterface& operator=(const MarshalledInterface&) = delete;

  bool valid() const { return stream_ != nullptr; }
  // Null when the tab is gone.
  ovp::ComPtr<I> Take() {
    ovp::ComPtr<I> object;
    // The member is cleared first because the call releases the stream even when it fails; the
    // destructor would otherwise release it again. A second Take returns null.
    if (IStream* stream = std::exchange(stream_, nullptr))
      CoGetInterfaceAndReleaseStream(stream, I::kIid, object.PutVoid());
    return object;
  }

 private:
  IStream* stream_ = nullptr;
};

ovp::ComPtr<IHTMLDocument2> DocumentOfDispatch(IDispatch* browser_dispatch) {
  ovp::ComPtr<IWebBrowser2> browser;
  ovp::ComPtr<IHTMLDocument2> document;
  if (browser_dispatch &&
      SUCCEEDED(browser_dispatch->QueryInterface(IID_IWebBrowser2, browser.PutVoid())) &&
      browser)
    GetDocumentOfBrowser(browser.Get(), document.Put());
  return document;
}

// The tasks the helper object posts, run on the application thread against
// the plug-in object.

void HoverElementTask(HWND worker, IHTMLElement* element) {
  ovp::ComPtr<IHTMLDocument2> owner;
  if (FAILED(GetDocumentOfElement(element, owner.Put())) || !owner)
    return;
  PluginIE* plugin = PluginIE::Instance();
  if (WebPage* page = plugin->FindPageForDocument(owner.Get()))
    plugin->SetHoverElement(page, DomNodeIE::Wrap(element, worker));
}

void HoverEndTask(IHTMLDocument2* document) {
  PluginIE* plugin = PluginIE::Instance();
  if (WebPage* page = plugin->FindPageForDocument(document))
    plugin->SetHoverElement(page, nullptr);
}

void PageLoadedTask(HWND worker, int tab, IHTMLDocument2* document) {
  PluginIE::Instance()->PageLoaded(document, worker, tab);
}

void TabActivatedTask(HWND worker, int tab, IHTMLDocument2* document) {
  PluginIE::Instance()->TabActivated(document, worker, tab);
}

void PageUnloadedTask(IHTMLDocument2* document) {
  PluginIE::Instance()->PageUnloaded(document);
}

void TabClosedTask(int tab) {
  PluginIE::Instance()->TabClosed(tab);
}

void DocumentCompletedTask() {
  PluginIE::Instance()->DocumentCompleted();
}

// Browsers before version 8 shut the shared services down with their last
// helper object. The pointer travels as a number: the object stays alive
// through its self-reference until the release message (or its window's
// end) drops it.
void ReleaseTabTask(int version, int tab, CLumetraBho* self) {
  if (version < 8 && --g_live_helpers == 0)
    PluginIE::Instance()->Shutdown();
  // Posted, not sent: a busy tab must not hold the application thread,
  // and the object stays alive until the message (or its window's end).
  if (HWND worker = PluginIE::Instance()->FindTabWindow(tab))
    PostMessageW(worker, kTabReleaseMessage, 0, reinterpret_cast<LPARAM>(self));
}

}  // namespace

CLumetraBho::CLumetraBho() {
  ++g_live_helpers;
}

CLumetraBho::~CLumetraBho() {
  // The catcher would outlive this object in the browser's hands, calling
  // it through a dangling pointer.
  DetachCatcher();
  if (worker_.hwnd) {
    PluginIE::Instance()->UnregisterTab(worker_.hwnd);
    // DestroyWindow sends WM_DESTROY before it returns. The listener and the window's user data
    // are cleared first, so that message does not come back to an object whose destructor is
    // running.
    HWND window = std::exchange(worker_.hwnd, nullptr);
    worker_.listener = nullptr;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
}

long CLumetraBho::LiveCount() {
  return g_live_helpers.load();
}

void CLumetraBho::ResetLiveCountForTesting() {
  g_live_helpers.store(0);
}

HRESULT CLumetraBho::SetSite(IUnknown* site) {
  if (!site) {
    // The browser is done with this object: no event may reach it any more,
    // and nothing of the browser is kept.
    DetachCatcher();
    hover_element_.Reset();
    hover_document_.Reset();
    browser_.Reset();
    site_.Reset();
    return S_OK;
  }
  // A second site for a helper already set up changes nothing but the site:
  // the tab, its id and its connections stay.
  const bool set_up = site_ != nullptr || catcher_ != nullptr;
  site_ = site;
  if (!set_up)
    SetUpSite();
  return S_OK;
}

HRESULT CLumetraBho::GetSite(REFIID, void** out) {
  if (out)
    *out = nullptr;
  return E_FAIL;
}

void CLumetraBho::SetUpSite() {
  tab_id_ = ++g_tab_counter;
  version_ = GetIEMajorVersion();
  // Version 6 has no tabs, so its window counts as visible from the start; later its focus and
  // blur events stand for showing and hiding.
  if (version_ == 6)
    tab_visible_ = true;
  if (FAILED(GetWebBrowserOfSite(site_.Get(), browser_.Put())) || !browser_)
    return;
  if (FAILED(CBrowserEventCatcher::Create(catcher_.Put(), this)) || !catcher_)
    return;
  AdviseCatcher(browser_.Get(), DIID_DWebBrowserEvents2, true, catcher_.Get());
}

HWND CLumetraBho::GetTabWindow() {
  ovp::ComPtr<IServiceProvider> services;
  if (!browser_ || FAILED(browser_.As(&services)))
    return nullptr;
  ovp::ComPtr<IOleWindow> window;
  if (FAILED(services->QueryService(SID_SShellBrowser, IID_IOleWindow, window.PutVoid())) ||
      !window)
    return nullptr;
  HWND hwnd = nullptr;
  return SUCCEEDED(window->GetWindow(&hwnd)) ? hwnd : nullptr;
}

void CLumetraBho::InitializeTab() {
  // The event handlers call this first, since whichever event comes first has to set the tab up.
  // The test keeps the self-reference to one; a second AddRef would have no matching Release.
  if (initialized_)
    return;
  // Dropped by the release message when the tab closes.
  AddRef();
  holds_self_ = true;
  PluginIE* plugin = PluginIE::Instance();
  if (HWND tab_window = GetTabWindow()) {
    if (WorkerWindow::Create(this, tab_window, &worker_))
      plugin->RegisterTab(worker_.hwnd, tab_id_);
    else
      worker_.hwnd = nullptr;
  }
  // The exchange reads and sets the gate in one step, so two tabs starting together cannot both
  // find it unset. A version 7 tab that finds it already set gets the skip mark, which
  // DocumentComplete uses up.
  const bool gate = plugin->new_tab_gate().exchange(true);
  skip_mark_ = tab_id_ > 0 && gate && version_ == 7;
  initialized_ = true;
  RemoveLeftoverUpdatePackage();
}

// Carries a COM interface to the application thread, where the tab's raw pointer must not be
// called. The shared pointer lets the lambda be copied although the marshalled interface cannot
// be. When marshalling or unmarshalling gives nothing, the task does not run.
template <typename I, typename Task>
void CLumetraBho::PostWithInterface(I* object, Task task) {
  auto marshalled = std::make_shared<MarshalledInterface<I>>(object);
  if (!marshalled->valid())
    return;
  ThreadQueueIE::Instance()->Post([marshalled, task] {
    if (ovp::ComPtr<I> unmarshalled = marshalled->Take())
      task(unmarshalled.Get());
  });
}

void CLumetraBho::DocumentComplete(IDispatch* browser, const std::u16string& url) {
  InitializeTab();
  const HWND worker = worker_.hwnd;
  const int tab = tab_id_;
  // In a marked tab, about:blank takes the normal branch and keeps the mark. The first http page
  // after it clears the mark and is neither connected nor reported, and the page after that is
  // handled normally.
  if (skip_mark_ && !Url::IsSchemeKind(url, Url::kAbout)) {
    skip_mark_ = false;
  } else if (ovp::ComPtr<IHTMLDocument2> document = DocumentOfDispatch(browser)) {
    ovp::ComPtr<IHTMLWindow2> window;
    // The calls run left to right and stop at the first failure; the page is reported only when
    // both its document and its window have been connected.
    const bool connected =
        SUCCEEDED(AdviseCatcher(document.Get(), DIID_HTMLDocumentEvents2, false, catcher_.Get())) &&
        SUCCEEDED(document->get_parentWindow(window.Put())) && window &&
        SUCCEEDED(AdviseCatcher(window.Get(), DIID_HTMLWindowEvents2, false, catcher_.Get()));
    if (connected) {
      // A visible tab's top-level document is reported as an activation, a frame's document or one
      // in a hidden tab as a plain load. The hidden tab gets its activation from
      // WindowStateChanged once it is shown.
      if (tab_visible_ && IsSameComObject(browser, browser_.Get())) {
        PostWithInterface(document.Get(),
                          [worker, tab](IHTMLDocument2* d) { TabActivatedTask(worker, tab, d); });
        activation_posted_ = true;
      } else {
        PostWithInterface(document.Get(),
                          [worker, tab](IHTMLDocument2* d) { PageLoadedTask(worker, tab, d); });
      }
    }
    navigating_ = false;
  } else {
    navigating_ = false;
  }
  ThreadQueueIE::Instance()->Post(DocumentCompletedTask);
}

void CLumetraBho::BeforeNavigate2(IDispatch* browser, const std::u16string& url, bool* cancel) {
  InitializeTab();
  // A javascript address runs in the current page, so the page keeps its connections and is not
  // reported as unloaded.
  if (Url::IsSchemeKind(url, Url::kJavascript))
    return;
  // Only a top-level navigation drops the connections and the hover; when a frame navigates, the
  // surrounding page stays. Until DocumentComplete clears it, navigating_ holds back hover reports
  // and activations from WindowStateChanged.
  if (catcher_ && IsSameComObject(browser, browser_.Get())) {
    navigating_ = true;
    catcher_->DisconnectPage();
    catcher_->DisconnectBrowserList();
    hover_element_.Reset();
    hover_document_.Reset();
  }
  if (ovp::ComPtr<IHTMLDocument2> document = DocumentOfDispatch(browser)) {
    PostWithInterface(document.Get(), PageUnloadedTask);
  }
  if (cancel)
    *cancel = false;  // the helper object never cancels a navigation
}

void CLumetraBho::WindowStateChanged(bool visible) {
  InitializeTab();
  // During a navigation the document at hand may still be the old one, so the activation is left
  // to DocumentComplete, which looks at tab_visible_. Shown twice in a row, the tab posts one
  // activation; hiding it clears the flag, so the next showing posts again.
  if (visible && !navigating_ && !activation_posted_) {
    ovp::ComPtr<IHTMLDocument2> document;
    if (browser_ && SUCCEEDED(GetDocumentOfBrowser(browser_.Get(), document.Put())) && document) {
      const HWND worker = worker_.hwnd;
      const int tab = tab_id_;
      PostWithInterface(document.Get(),
                        [worker, tab](IHTMLDocument2* d) { TabActivatedTask(worker, tab, d); });
      activation_posted_ = true;
    }
  }
  tab_visible_ = visible;
  if (!visible)
    activation_posted_ = false;
}

void CLumetraBho::WindowFocus() {
  if (version_ == 6)
    WindowStateChanged(true);
}

void CLumetraBho::WindowBlur() {
  if (version_ == 6)
    WindowStateChanged(false);
}

// Called from the destructor, SetSite and Teardown, in whatever order: the catcher is moved out of
// the member, so a later call finds none and does nothing.
void CLumetraBho::DetachCatcher() {
  // Unadvising also breaks the cycle of the catcher and the points it is
  // advised to (each holds the other).
  if (ovp::ComPtr<ICatcherControls> catcher = std::move(catcher_)) {
    catcher->DisconnectPage();
    catcher->DisconnectBrowserList();
    catcher->Detach();
  }
}

void CLumetraBho::Teardown() {
  // Events are cut off before the release is posted, so none arrives at an object that may be
  // gone.
  DetachCatcher();
  PostReleaseTask();
}

void CLumetraBho::PostReleaseTask() {
  const int version = version_;
  const int tab = tab_id_;
  CLumetraBho* self = this;
  ThreadQueueIE::Instance()->Post([version, tab, self] { ReleaseTabTask(version, tab, self); });
}

void CLumetraBho::OnQuit() {
  // A tab can quit before another event came; it then still gets the worker window and
  // self-reference that the release message works on.
  InitializeTab();
  Teardown();
  const int tab = tab_id_;
  // Posted after the release task, which has to find the tab's window by this id.
  ThreadQueueIE::Instance()->Post([tab] { TabClosedTask(tab); });
}

bool CLumetraBho::IsWatchedTag(const std::u16string& tag) {
  for (std::u16string_view watched : {u"img", u"html", u"body", u"p", u"div", u"span"}) {
    if (ovp::EqualsIgnoringAsciiCase(tag, watched))
      return true;
  }
  return false;
}

void CLumetraBho::MouseOver(IHTMLElement* element) {
  InitializeTab();
  // One hover at a time: until MouseOut or a navigation clears the current element, further
  // elements are ignored.
  if (!element || navigating_ || hover_element_)
    return;
  BSTR tag_text = nullptr;
  if (FAILED(element->get_tagName(&tag_text)) || !tag_text)
    return;
  const std::u16string tag = ovp::BstrToU16String(tag_text);
  SysFreeString(tag_text);
  if (!ovp::EqualsIgnoringAsciiCase(tag, u"a") && !IsWatchedTag(tag))
    return;
  // COM gives one IUnknown pointer per object, so the identity kept here lets MouseOut recognise
  // the element through another interface pointer.
  ovp::ComPtr<IUnknown> identity;
  ovp::ComPtr<IHTMLDocument2> document;
  if (FAILED(element->QueryInterface(IID_IUnknown, identity.PutVoid())) ||
      FAILED(GetDocumentOfElement(element, document.Put())) || !document)
    return;
  hover_element_ = identity;
  hover_document_ = document;
  const HWND worker = worker_.hwnd;
  PostWithInterface(element, [worker](IHTMLElement* e) { HoverElementTask(worker, e); });
}

void CLumetraBho::MouseOut(IHTMLElement* element) {
  InitializeTab();
  if (!element)
    return;
  // The end is posted only for the element whose hover was reported, but the reset below happens
  // for whichever element was left, so the next MouseOver is taken.
  if (hover_element_ && hover_document_ && !navigating_ &&
      IsSameComObject(element, hover_element_.Get())) {
    PostWithInterface(hover_document_.Get(), HoverEndTask);
  }
  hover_element_.Reset();
  hover_document_.Reset();
}

HRESULT CLumetraBho::TransformPointsOnTab(TabPointsRequest* request) {
  if (!request)
    return E_INVALIDARG;
  // Both streams are consumed whatever happens.
  ovp::ComPtr<IHTMLDocument2> document;
  ovp::ComPtr<IHTMLElement> element;
  HRESULT hr = request->document ? CoGetInterfaceAndReleaseStream(std::exchange(request->document,
                                                                                nullptr),
                                                                  IID_IHTMLDocument2,
                                                                  document.PutVoid())
                                 : E_INVALIDARG;
  HRESULT element_hr = request->element
                           ? CoGetInterfaceAndReleaseStream(std::exchange(request->element, nullptr),
                                                            IID_IHTMLElement, element.PutVoid())
                           : E_INVALIDARG;
  if (FAILED(hr))
    return hr;
  if (FAILED(element_hr))
    return element_hr;
  ovp::ComPtr<IDisplayServices> display;
  hr = document.As(&display);
  if (FAILED(hr))
    return hr;
  if (!request->points || request->count <= 0)
    return E_INVALIDARG;
  // A point that fails does not stop the rest; the last result is answered.
  for (int i = 0; i < request->count; ++i)
    hr = display->TransformPoint(&request->points[i], COORD_SYSTEM_FRAME, COORD_SYSTEM_GLOBAL,
                                 element.Get());
  return hr;
}

bool CLumetraBho::handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case kTabConvertPointsMessage:
      *result = TransformPointsOnTab(reinterpret_cast<TabPointsRequest*>(lParam));
      return true;
    case kTabDownloadCompleteMessage:
    case kTabUnpackCompleteMessage: {
      ILumetraUpdater* updater = PluginIE::Instance()->updater();
      if (!updater) {
        *result = E_FAIL;
        return true;
      }
      const auto* path = reinterpret_cast<const char16_t*>(lParam);
      ovp::ScopedBstr bstr_path(path ? path : u"");
      // Only the low 32 bits of wParam carry the result, so 0x80004005 becomes the negative E_FAIL
      // on 32-bit and 64-bit alike.
      const auto hr = static_cast<HRESULT>(static_cast<uint32_t>(wParam));
      *result = message == kTabDownloadCompleteMessage
                    ? updater->DownloadComplete(hr, bstr_path.Get())
                    : updater->UnpackComplete(hr, bstr_path.Get());
      return true;
    }
    case kTabReleaseMessage:
      // Only this object's own self-reference, and only once.
      if (reinterpret_cast<CLumetraBho*>(lParam) == this && holds_self_) {
        // Cleared before Release, which may delete this object; no member is touched after it.
        holds_self_ = false;
        *result = 0;
        Release();
        return true;
      }
      *result = 0;
      return true;
    case WM_DESTROY:
      // The tab's windows are going without the release message having come
      // (the application thread was late): nothing else will drop the
      // self-reference.
      if (holds_self_) {
        holds_self_ = false;
        // The window is already being destroyed, so its handle is taken away before Release and
        // the destructor skips its own DestroyWindow. Unregistering keeps a late release task from
        // finding the window.
        HWND window = std::exchange(worker_.hwnd, nullptr);
        PluginIE::Instance()->UnregisterTab(window);
        worker_.listener = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        Release();
      }
      return false;
    default:
      (void)wParam;
      return false;
  }
}

}  // namespace lumetra
