#include "platform/browser/tab.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/browser/browser.h"
#include "platform/browser/browser_object.h"
#include "platform/browser/html_event_object.h"
#include "platform/browser/object_host.h"
#include "platform/browser/script_bridge.h"
#include "platform/win32/window_painter.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/win32/sync.h"
#include "platform/win32/text.h"
#include "platform/win32/time_source.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/user.h"

namespace ovp {
namespace {

constexpr UINT kRunMessage = WM_USER + 0x40;
constexpr UINT_PTR kPageTimer = 1;
constexpr char16_t kTabWindowClass[] = u"OvpTabWindow";
// How a tab's window shows its page: the title large, the address under it.
constexpr uint32_t kPageBackground = 0xFFFFFFFF;
constexpr uint32_t kTitleColour = 0xFF20242C;
constexpr uint32_t kAddressColour = 0xFF3A6EA5;
constexpr int kPageMargin = 16;


std::u16string Wide(const std::string& text) {
  return ScriptTextToU16(text.data(), text.size());
}

VARIANT BstrVariant(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = AllocBstr(Wide(text));
  return v;
}

VARIANT DispatchArg(IDispatch* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = object;  // borrowed for the call
  return v;
}

VARIANT ByRef(VARIANT* target) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = target;
  return v;
}

VARIANT LongArg(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

std::string WithoutFragment(const std::string& url) {
  return url.substr(0, url.find('#'));
}

// The major version of the browser being stood in for (0 when unknown).
int BrowserMajorVersion() {
  int major = 0;
  for (char16_t c : BrowserVersionText()) {
    if (c < u'0' || c > u'9')
      break;
    major = major * 10 + (c - u'0');
  }
  return major;
}

}  // namespace

struct Tab::RunRecord {
  const std::function<void()>* task = nullptr;  // the caller's, valid while it waits
  DWORD waiter = 0;
  bool done = false;  // under run_lock_
  bool ran = false;   // under run_lock_
};

// The document's display services, a face of the document while it is
// shown. Global coordinates are those of the page's root window, the tab
// window, whose place on the screen the caller adds (ClientToScreen); with
// one frame and no scrolling they are the frame's own.
class TabDisplayServices final : public IDisplayServices {
 public:
  explicit TabDisplayServices(IUnknown* document) : document_(document) {
    RegisterHostFace(document_, IID_IDisplayServices, this);
  }
  ~TabDisplayServices() { RevokeHostFace(document_, IID_IDisplayServices, this); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IDisplayServices && out) {
      *out = static_cast<IDisplayServices*>(this);
      AddRef();
      return S_OK;
    }
    return document_->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return document_->AddRef(); }
  ULONG Release() override { return document_->Release(); }

  HRESULT TransformPoint(POINT* point, COORD_SYSTEM from, COORD_SYSTEM to,
                         IHTMLElement*) override {
    if (!point)
      return E_POINTER;
    const auto known = [](COORD_SYSTEM c) {
      return c == COORD_SYSTEM_FRAME || c == COORD_SYSTEM_GLOBAL;
    };
    return known(from) && known(to) ? S_OK : E_INVALIDARG;
  }

 private:
  IUnknown* document_;
};

Tab::Tab(Browser* browser, int id) : browser_(browser), id_(id) {
  std::mutex lock;
  std::condition_variable ready;
  bool started = false;
  thread_ = std::thread([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    thread_id_ = GetCurrentThreadId();
    static std::once_flag registered;
    std::call_once(registered, [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &Tab::WindowProc;
      wc.lpszClassName = kTabWindowClass;
      RegisterClassExW(&wc);
    });
    // Inside the browser's content area when it shows one, filling it.
    HWND content = browser_->content_window();
    RECT area{0, 0, 1024, 768};
    if (content)
      GetClientRect(content, &area);
    window_ = CreateWindowExW(0, kTabWindowClass, u"", content ? WS_CHILD : WS_POPUP, 0, 0,
                              area.right, area.bottom, content, nullptr, nullptr, this);
    browser_object_ = MakeComObject<BrowserObject>(this);
    CreateObjectHost();
    CreateHelpers();
    {
      // Notified under the lock: once it is released the constructor may
      // return, and |ready| with it.
      std::lock_guard<std::mutex> hold(lock);
      started = true;
      ready.notify_one();
    }
    ThreadMain();
  });
  std::unique_lock<std::mutex> hold(lock);
  ready.wait(hold, [&] { return started; });
}

Tab::~Tab() {
  RequestStop();
  Run([this] { Close(); });
  if (thread_.joinable())
    thread_.join();
}

void Tab::CreateObjectHost() {
  ObjectHost::Hooks hooks;
  hooks.browser = static_cast<IWebBrowser2*>(browser_object_.Get());
  hooks.get_class_object = browser_->get_class_object();
  hooks.content_window = [this] { return window_; };
  hooks.post = [this](std::function<void()> task) { PostToSelf(std::move(task)); };
  hooks.note_location = [this](const std::string& url) { url_ = url; };
  objects_ = std::make_unique<ObjectHost>(std::move(hooks));
}

void Tab::CreateHelpers() {
  auto get_class_object = browser_->get_class_object();
  if (!get_class_object)
    return;
  for (const CLSID& clsid : browser_->helpers()) {
    ComPtr<IClassFactory> factory;
    if (FAILED(get_class_object(clsid, IID_IClassFactory, factory.PutVoid())) || !factory)
      continue;
    ComPtr<IObjectWithSite> helper;
    if (FAILED(factory->CreateInstance(nullptr, IID_IObjectWithSite, helper.PutVoid())) ||
        !helper)
      continue;
    helper->SetSite(static_cast<IWebBrowser2*>(browser_object_.Get()));
    helpers_.push_back(helper);
  }
}

void Tab::ThreadMain() {
  MSG msg;
  while (!closed_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!msg.hwnd && msg.message == kRunMessage) {
      if (std::shared_ptr<RunRecord> record = Take(static_cast<uint64_t>(msg.lParam))) {
        (*record->task)();
        Finish(record, true);
      }
    } else {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    RunPageTasks();
  }
  {
    // Callers still waiting get their answer; nothing queued runs any more.
    std::lock_guard<std::mutex> hold(run_lock_);
    ended_ = true;
    for (auto& [id, record] : waiting_) {
      record->done = true;
      WakeThread(record->waiter);
    }
    waiting_.clear();
  }
  CoUninitialize();
}

std::shared_ptr<Tab::RunRecord> Tab::Take(uint64_t id) {
  std::lock_guard<std::mutex> hold(run_lock_);
  auto it = waiting_.find(id);
  if (it == waiting_.end())
    return nullptr;  // its caller gave up: the answer would reach nobody
  std::shared_ptr<RunRecord> record = std::move(it->second);
  waiting_.erase(it);
  return record;
}

void Tab::Finish(const std::shared_ptr<RunRecord>& record, bool ran) {
  std::lock_guard<std::mutex> hold(run_lock_);
  record->ran = ran;
  record->done = true;
  WakeThread(record->waiter);
}

bool Tab::Run(const std::function<void()>& task, DWORD timeout_ms) {
  if (GetCurrentThreadId() == thread_id_) {
    task();
    return true;
  }
  auto record = std::make_shared<RunRecord>();
  record->task = &task;
  record->waiter = GetCurrentThreadId();
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> hold(run_lock_);
    if (ended_)
      return false;
    id = next_run_++;
    waiting_[id] = record;
  }
  if (!PostThreadMessageW(thread_id_, kRunMessage, 0, static_cast<LPARAM>(id))) {
    Take(id);
    return false;
  }
  auto answered = [&] {
    std::lock_guard<std::mutex> hold(run_lock_);
    return record->done;
  };
  // Serves this thread's messages, so the tab may call back meanwhile.
  if (!RunModalLoop(answered, timeout_ms)) {
    // Withdrawn while still waiting: the tab's thread never runs it. Taken
    // already: it runs on |task| and |record|, so it is waited for.
    if (Take(id))
      return false;
    RunModalLoop(answered);
  }
  std::lock_guard<std::mutex> hold(run_lock_);
  return record->ran;
}

void Tab::PostToSelf(std::function<void()> task) {
  // Tasks that nobody waits for; the window procedure frees them.
  auto* owned = new std::function<void()>(std::move(task));
  if (!PostMessageW(window_, kRunMessage, 0, reinterpret_cast<LPARAM>(owned)))
    delete owned;
}

LRESULT Tab::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return 0;
  }
  auto* tab = reinterpret_cast<Tab*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (tab && msg == kRunMessage) {
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
    if (!tab->closed_)
      (*task)();
    return 0;
  }
  if (tab && msg == WM_PAINT) {
    tab->PaintPage();
    return 0;
  }
  if (tab && msg == WM_LBUTTONDOWN) {
    SetFocus(hwnd);
    return 0;
  }
  // A browser's keys for Back, while the page (not a control in it) has
  // the keyboard.
  if (tab && ((msg == WM_KEYDOWN && wParam == VK_BACK) ||
              (msg == WM_SYSKEYDOWN && wParam == VK_LEFT))) {
    tab->GoBack();
    return 0;
  }
  if (tab && msg == WM_TIMER && wParam == kPageTimer) {
    KillTimer(hwnd, kPageTimer);
    tab->RunPageTasks();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

IDispatch* Tab::document() const {
  return page_ ? static_cast<IHTMLDocument2*>(page_->document_object()) : nullptr;
}

void Tab::QueueNavigate(const std::string& url) {
  PostToSelf([this, url] { Navigate(url); });
}

bool Tab::GoBack() {
  if (closed_ || back_.empty())
    return false;
  const std::string url = back_.back();
  back_.pop_back();
  can_go_back_ = !back_.empty();
  going_back_ = true;
  Navigate(url);
  going_back_ = false;
  return true;
}

void Tab::QueueGoBack() {
  PostToSelf([this] { GoBack(); });
}

void Tab::QueueFitToContent() {
  PostToSelf([this] {
    HWND content = browser_->content_window();
    if (!content || !window_)
      return;
    RECT area{};
    GetClientRect(content, &area);
    MoveWindow(window_, 0, 0, area.right, area.bottom, TRUE);
    if (objects_)
      objects_->Refit();
  });
}

void Tab::QueueOpenInNewTab(const std::string& url, bool foreground) {
  PostToSelf([this, url, foreground] {
    browser_->Record({Browser::JournalEntry::kNewTab, id_, url, foreground});
    browser_->OpenTab(url, foreground);
  });
}

bool Tab::FireBeforeNavigate(const std::string& url) {
  IDispatch* self = static_cast<IWebBrowser2*>(browser_object_.Get());
  VARIANT address = BstrVariant(url);
  VARIANT empty;
  VariantInit(&empty);
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT cancel_arg;
  VariantInit(&cancel_arg);
  cancel_arg.vt = VT_BYREF | VT_BOOL;
  cancel_arg.pboolVal = &cancel;
  browser_object_->events().Fire(DIID_DWebBrowserEvents2, DISPID_BEFORENAVIGATE2,
                                 {DispatchArg(self), ByRef(&address), ByRef(&empty),
                                  ByRef(&empty), ByRef(&empty), ByRef(&empty), cancel_arg});
  VariantClear(&address);
  return cancel == VARIANT_FALSE && !closed_;
}

void Tab::Navigate(const std::string& url) {
  if (closed_)
    return;
  if (!FireBeforeNavigate(url))
    return;
  // Another fragment of the page shown moves within it, as browsers do:
  // the page, its script and its objects stay.
  if (page_ && WithoutFragment(url) == WithoutFragment(url_) && url.find('#') != std::string::npos) {
    browser_->Record({Browser::JournalEntry::kNavigation, id_, url, true, {}});
    url_ = url;
    return;
  }
  browser_->Record({Browser::JournalEntry::kNavigation, id_, url});
  if (!going_back_ && page_ && !url_.empty()) {
    back_.push_back(url_);
    can_go_back_ = true;
  }
  DropPage();
  std::string error;
  // "about:" pages are the browser's own, and empty here.
  std::unique_ptr<Page> page =
      url.rfind("about:", 0) == 0
          ? Page::FromMarkup("<html><head></head><body></body></html>", url, &stopping_)
          : Page::Load(url, &error, &stopping_, objects_.get());
  if (!page) {
    browser_->Record({Browser::JournalEntry::kLoadFailed, id_, url, true, error});
    // The platform shows an error page and completes it like any other.
    page = Page::FromMarkup(Page::ErrorPageMarkup(error), url, &stopping_);
  }
  ShowPage(std::move(page));
}

void Tab::ShowPage(std::unique_ptr<Page> page) {
  page_ = std::move(page);
  url_ = page_->url();
  HtmlDocumentCom* document = page_->document_object();
  document->SetService(SID_SWebBrowserApp, static_cast<IWebBrowser2*>(browser_object_.Get()));
  document_events_ = std::make_unique<EventSource>(static_cast<IHTMLDocument2*>(document),
                                                   std::vector<IID>{DIID_HTMLDocumentEvents2});
  display_ = std::make_unique<TabDisplayServices>(static_cast<IHTMLDocument2*>(document));
  ComPtr<IUnknown> window_identity;
  if (SUCCEEDED(document->get_parentWindow(page_window_.Put())) && page_window_ &&
      SUCCEEDED(page_window_.As(&window_identity))) {
    window_events_ = std::make_unique<EventSource>(window_identity.Get(),
                                                   std::vector<IID>{DIID_HTMLWindowEvents2});
  }
  // A page that comes in the shown tab takes the keyboard, unless something
  // outside the tab has it (a control of the page takes it in turn).
  if (visible_) {
    const HWND focus = GetFocus();
    if (!focus || IsChild(window_, focus))
      SetFocus(window_);
  }
  RunPageTasks();
  InvalidateRect(window_, nullptr, FALSE);
  if (window_events_)
    window_events_->Fire(DIID_HTMLWindowEvents2, DISPID_HTMLWINDOWEVENTS2_ONLOAD);
  IDispatch* self = static_cast<IWebBrowser2*>(browser_object_.Get());
  VARIANT address = BstrVariant(url_);
  browser_object_->events().Fire(DIID_DWebBrowserEvents2, DISPID_DOCUMENTCOMPLETE,
                                 {DispatchArg(self), ByRef(&address)});
  VariantClear(&address);
}

void Tab::DropPage() {
  hover_.Reset();
  window_events_.reset();
  page_window_.Reset();
  document_events_.reset();
  display_.reset();
  // The page's controls go before its script and document.
  if (objects_)
    objects_->TearDown();
  // The document keeps answering its browser: tasks about it may still be
  // on their way to other threads.
  page_.reset();
  KillTimer(window_, kPageTimer);
}

void Tab::RunPageTasks() {
  if (page_)
    page_->RunTurnAndSetTimer(window_, kPageTimer);
}

void Tab::PaintPage() {
  std::string title;
  if (page_) {
    BSTR text = nullptr;
    if (SUCCEEDED(page_->document_object()->get_title(&text)) && text)
      Utf16ToUtf8(BstrToU16String(text), title);
    SysFreeString(text);
  }
  PaintWindow(window_, kPageBackground, [&](Frame& frame) {
    const int width = frame.width() - 2 * kPageMargin;
    frame.DrawText(title.empty() ? url_ : title, kPageMargin, kPageMargin + 22, 22, kTitleColour,
                   width);
    frame.DrawText(url_, kPageMargin, kPageMargin + 52, 14, kAddressColour, width);
  });
}

bool Tab::Hover(const std::string& element_id) {
  if (!page_ || !document_events_)
    return false;
  ComPtr<IHTMLElement> target;
  if (!element_id.empty()) {
    ComPtr<IHTMLDocument3> document;
    page_->document_object()->QueryInterface(IID_IHTMLDocument3, document.PutVoid());
    BSTR id = AllocBstr(Wide(element_id));
    HRESULT hr = document ? document->getElementById(id, target.Put()) : E_FAIL;
    SysFreeString(id);
    if (FAILED(hr) || !target)
      return false;
  }
  if (target.Get() == hover_.Get())
    return true;
  // The element left gets its mouseout before the one entered its mouseover.
  if (hover_) {
    auto out = MakeComObject<HtmlEventObject>(u"mouseout", hover_.Get());
    hover_.Reset();
    document_events_->Fire(DIID_HTMLDocumentEvents2, DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEOUT,
                           {DispatchArg(out.Get())});
  }
  if (target && document_events_) {
    hover_ = target;
    auto over = MakeComObject<HtmlEventObject>(u"mouseover", target.Get());
    document_events_->Fire(DIID_HTMLDocumentEvents2, DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEOVER,
                           {DispatchArg(over.Get())});
  }
  return true;
}

void Tab::SetVisible(bool visible) {
  if (closed_ || visible == visible_)
    return;
  visible_ = visible;
  ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
  const LONG valid = OLECMDIDF_WINDOWSTATE_USERVISIBLE | OLECMDIDF_WINDOWSTATE_ENABLED;
  auto state = [&] {
    browser_object_->events().Fire(DIID_DWebBrowserEvents2, DISPID_WINDOWSTATECHANGED,
                                   {LongArg(visible ? valid : 0), LongArg(valid)});
  };
  // A tab being hidden loses the focus first; one being shown gets it last.
  // Browsers before version 7 have windows, not tabs, and no state event.
  if (!visible && window_events_)
    window_events_->Fire(DIID_HTMLWindowEvents2, DISPID_HTMLWINDOWEVENTS2_ONBLUR);
  if (BrowserMajorVersion() >= 7)
    state();
  if (visible && window_events_)
    window_events_->Fire(DIID_HTMLWindowEvents2, DISPID_HTMLWINDOWEVENTS2_ONFOCUS);
}

void Tab::Close() {
  if (closed_)
    return;
  browser_object_->events().Fire(DIID_DWebBrowserEvents2, DISPID_ONQUIT);
  closed_ = true;
  for (auto& helper : helpers_)
    helper->SetSite(nullptr);
  helpers_.clear();
  DropPage();
  objects_.reset();
  browser_object_->Detach();
  browser_object_.Reset();
  // Messages already sent or posted to the tab's windows are still served;
  // then the windows go, and with them what the helpers left on them.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!msg.hwnd && msg.message == kRunMessage) {
      if (std::shared_ptr<RunRecord> record = Take(static_cast<uint64_t>(msg.lParam)))
        Finish(record, false);
      continue;
    }
    DispatchMessageW(&msg);
  }
  DestroyWindow(window_);
  window_ = nullptr;
  browser_->Record({Browser::JournalEntry::kTabClosed, id_, url_});
}

}  // namespace ovp
