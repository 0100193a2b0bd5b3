#include "platform/browser/hidden_document.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/browser/browser_events.h"
#include "platform/browser/event_source.h"
#include "platform/browser/page.h"
#include "platform/browser/page_fetcher.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/object_site.h"
#include "platform/win32/text.h"
#include "platform/win32/user.h"

namespace ovp {
namespace {

constexpr char16_t kHiddenWindowClass[] = u"OvpHiddenDocumentWindow";
constexpr UINT kFetchedMessage = WM_USER + 0x41;
// The page has work queued from outside its loop (a script the plug-in
// inserted, a timer set through a call into its script).
constexpr UINT kPageWorkMessage = WM_USER + 0x42;
constexpr UINT_PTR kPageTimer = 1;

// One load's fetch, shared by the fetching thread and the document; the
// message that says it is done carries only its number.
struct FetchJob {
  uint64_t id = 0;
  std::string url;
  std::mutex lock;
  FetchResult result;  // under lock
};

std::atomic<uint64_t> g_next_job{1};

}  // namespace

class HiddenDocument final : public ComObject<IOvpHiddenDocument> {
 public:
  HiddenDocument() : events_(static_cast<IOvpHiddenDocument*>(this), {DIID_HTMLWindowEvents2}) {
    static std::once_flag registered;
    std::call_once(registered, [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &HiddenDocument::WindowProc;
      wc.lpszClassName = kHiddenWindowClass;
      RegisterClassExW(&wc);
    });
    // Never shown: it only carries the fetch's answer and the page's timer.
    window_ = CreateWindowExW(0, kHiddenWindowClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, this);
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out && iid == IID_IConnectionPointContainer)
      return events_.QueryContainer(out);
    return ComObject::QueryInterface(iid, out);
  }

  HRESULT SetClientSite(IUnknown* site) override {
    site_ = site;
    if (page_) {
      ComPtr<IServiceProvider> services;
      if (site)
        site->QueryInterface(IID_IServiceProvider, services.PutVoid());
      page_->document_object()->SetServiceProvider(services.Get());
    }
    return S_OK;
  }

  HRESULT OnAmbientPropertyChange(DISPID id) override {
    if (id == DISPID_AMBIENT_DLCONTROL || id == DISPID_UNKNOWN)
      download_control_ = ReadDownloadControl();
    return S_OK;
  }

  HRESULT LoadUrl(BSTR url) override {
    std::string address;
    if (!url || !Utf16ToUtf8(BstrToU16String(url), address) || !PageFetcher::IsWebUrl(address))
      return E_INVALIDARG;
    if (job_ || !window_)
      return E_FAIL;
    auto job = std::make_shared<FetchJob>();
    job->id = g_next_job++;
    job->url = address;
    job_ = job;
    const HWND window = window_;
    std::thread([job, window] {
      FetchResult fetched = PageFetcher::Fetch(job->url);
      {
        std::lock_guard<std::mutex> hold(job->lock);
        job->result = std::move(fetched);
      }
      // A document gone meanwhile has no window: the answer reaches nobody.
      PostMessageW(window, kFetchedMessage, 0, static_cast<LPARAM>(job->id));
    }).detach();
    return S_OK;
  }

  HRESULT GetDocument(IHTMLDocument2** document) override {
    if (!document)
      return E_POINTER;
    *document = nullptr;
    Page* page = page_ ? page_.get() : loading_;
    if (!page)
      return E_UNEXPECTED;
    *document = static_cast<IHTMLDocument2*>(page->document_object());
    (*document)->AddRef();
    return S_OK;
  }

 private:
  ~HiddenDocument() override {
    stop_ = true;
    events_.DisconnectAll();
    DropPage();
    if (window_) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
  }

  LONG ReadDownloadControl() {
    ComPtr<IDispatch> ambients;
    if (!site_ || FAILED(site_->QueryInterface(IID_IDispatch, ambients.PutVoid())))
      return 0;
    VARIANT value;
    VariantInit(&value);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    LONG flags = 0;
    if (SUCCEEDED(ambients->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, LOCALE_USER_DEFAULT,
                                   DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr)) &&
        value.vt == VT_I4)
      flags = value.lVal;
    VariantClear(&value);
    return flags;
  }

  void Fetched(uint64_t id) {
    if (!job_ || job_->id != id)
      return;
    std::shared_ptr<FetchJob> job = std::move(job_);
    FetchResult fetched;
    {
      std::lock_guard<std::mutex> hold(job->lock);
      fetched = std::move(job->result);
    }
    // Kept alive through the page's script and the load event's sinks,
    // which may let the last outside reference go.
    ComPtr<HiddenDocument> self(this);
    DropPage();
    stop_ = (download_control_ & DLCTL_NO_SCRIPTS) != 0;
    auto parsed = [this](Page* page) {
      loading_ = page;
      ComPtr<IServiceProvider> services;
      if (site_)
        site_->QueryInterface(IID_IServiceProvider, services.PutVoid());
      page->document_object()->SetServiceProvider(services.Get());
    };
    const std::string address = fetched.final_url.empty() ? job->url : fetched.final_url;
    // A redirect may not take an off-screen page off the web.
    if (fetched.ok && !PageFetcher::IsWebUrl(address)) {
      fetched.ok = false;
      fetched.error = "redirected to " + address;
    }
    // A page that could not be fetched leaves no document; its load event
    // still comes, so that whoever waits hears that the load is over.
    std::unique_ptr<Page> page =
        fetched.ok ? Page::FromFetched(fetched, job->url, &stop_, nullptr, parsed) : nullptr;
    loading_ = nullptr;
    page_ = std::move(page);
    if (page_) {
      page_->SetWorkListener([this] {
        if (!work_posted_)
          work_posted_ = PostMessageW(window_, kPageWorkMessage, 0, 0) != FALSE;
      });
    }
    events_.Fire(DIID_HTMLWindowEvents2, DISPID_HTMLWINDOWEVENTS2_ONLOAD);
    RunPageTasks();
  }

  void DropPage() {
    KillTimer(window_, kPageTimer);
    if (page_)
      page_->document_object()->SetServiceProvider(nullptr);
    page_.reset();
  }

  void RunPageTasks() {
    if (page_)
      page_->RunTurnAndSetTimer(window_, kPageTimer);
  }

  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return 0;
    }
    auto* self = reinterpret_cast<HiddenDocument*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg == kFetchedMessage) {
      self->Fetched(static_cast<uint64_t>(lParam));
      return 0;
    }
    if (self && msg == kPageWorkMessage) {
      self->work_posted_ = false;
      ComPtr<HiddenDocument> hold(self);
      self->RunPageTasks();
      return 0;
    }
    if (self && msg == WM_TIMER && wParam == kPageTimer) {
      KillTimer(hwnd, kPageTimer);
      ComPtr<HiddenDocument> hold(self);
      self->RunPageTasks();
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }

  HWND window_ = nullptr;
  EventSource events_;
  ComPtr<IUnknown> site_;
  std::shared_ptr<FetchJob> job_;  // the load being fetched
  std::unique_ptr<Page> page_;
  Page* loading_ = nullptr;  // the page while its script first runs
  std::atomic<bool> stop_{false};
  LONG download_control_ = 0;
  bool work_posted_ = false;
};

HRESULT CreateHiddenDocument(IOvpHiddenDocument** out) {
  if (!out)
    return E_POINTER;
  ComPtr<HiddenDocument> made = MakeComObject<HiddenDocument>();
  *out = made.Detach();
  return S_OK;
}

}  // namespace ovp
