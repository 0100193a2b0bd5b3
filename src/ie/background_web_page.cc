/*
 * Runs a page in a hidden document and reports the end of its load. Initialize connects a sink to
 * the document's window events and makes the page object the document's site; Load starts the
 * navigation; the load event then travels through the sink's Invoke to DocumentLoaded, which
 * builds the WebPage if needed, hands it to the completion and notifies the page handlers. The
 * page and its sink hold references to each other, so Close is needed to let either be freed.
 * sink_ also serves as the sign that the page is still open.
 */
#include "src/ie/background_web_page.h"

#include "platform/browser/browser_events.h"
#include "platform/com/bstr.h"
#include "platform/win32/url_parts.h"
#include "src/core/app/application_thread.h"
#include "src/ie/dom_document_ie.h"
#include "src/win/com_identity.h"

namespace lumetra {

// Hears the hidden document's window events; the load event finishes its
// page. Holds the page through its primary face while it is connected.
class CBackgroundWebPageSink final : public ovp::ComObject<IDispatch> {
 public:
  explicit CBackgroundWebPageSink(CBackgroundWebPage* page) : page_(page) {}

  HRESULT Connect(IUnknown* events_owner) {
    ovp::ComPtr<IConnectionPointContainer> container;
    HRESULT hr = events_owner->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
    if (FAILED(hr))
      return hr;
    if (FAILED(hr = container->FindConnectionPoint(DIID_HTMLWindowEvents2, point_.Put())))
      return hr;
    return point_->Advise(static_cast<IDispatch*>(this), &cookie_);
  }
  // Dropping page_ here breaks the reference cycle with the page. It also works after a Connect
  // that failed partway: the cookie is then still zero and Unadvise is skipped.
  void Disconnect() {
    if (point_ && cookie_)
      point_->Unadvise(cookie_);
    cookie_ = 0;
    point_.Reset();
    page_.Reset();
  }

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    if (!params)
      return E_POINTER;
    if (id != DISPID_HTMLWINDOWEVENTS2_ONLOAD)
      return DISP_E_MEMBERNOTFOUND;
    // The completion may close and release the page.
    ovp::ComPtr<CBackgroundWebPage> page = page_;
    // page_ is empty once Disconnect has run, so a late load event is accepted and ignored.
    if (page)
      page->DocumentLoaded();
    return S_OK;
  }

 private:
  ovp::ComPtr<CBackgroundWebPage> page_;
  ovp::ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

int GetUrlScheme(const std::u16string& url) {
  if (url.empty())
    return kUrlSchemeUnknown;
  char16_t scheme[32];
  DWORD size = 32;
  if (FAILED(UrlGetPartW(url.c_str(), scheme, &size, URL_PART_SCHEME, 0)))
    return kUrlSchemeUnknown;
  std::u16string lower(scheme, size);
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
  }
  if (lower == u"http")
    return kUrlSchemeHttp;
  if (lower == u"https")
    return kUrlSchemeHttps;
  return kUrlSchemeOther;
}

CBackgroundWebPage::CBackgroundWebPage() = default;

CBackgroundWebPage::~CBackgroundWebPage() {
  // The WebPage goes first, since it was built on domDocument_ and on this object as its delegate;
  // the hidden document under both goes last.
  webPage_.reset();
  domDocument_.reset();
  document_.Reset();
}

HRESULT CBackgroundWebPage::Initialize(Completion done) {
  DCHECK_ON_APPLICATION_THREAD();
  done_ = std::move(done);
  HRESULT hr = ovp::CreateHiddenDocument(document_.Put());
  if (SUCCEEDED(hr)) {
    sink_ = ovp::MakeComObject<CBackgroundWebPageSink>(this);
    hr = sink_ ? sink_->Connect(document_.Get()) : E_OUTOFMEMORY;
  }
  // The object has several COM bases, so the cast picks the one interface pointer that the
  // document receives as its site.
  if (SUCCEEDED(hr))
    hr = document_->SetClientSite(static_cast<IPropertyNotifySink*>(this));
  // The document asks for them again now.
  if (SUCCEEDED(hr))
    hr = document_->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
  if (SUCCEEDED(hr))
    hr = document_->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
  // Only the completion is dropped here. The sink may already exist and hold this page, so Close
  // is still needed after a failure.
  if (FAILED(hr))
    done_ = nullptr;
  return hr;
}

HRESULT CBackgroundWebPage::Load(const std::u16string& url) {
  DCHECK_ON_APPLICATION_THREAD();
  // Stored before the checks, so url() returns the address even when the load is refused.
  url_ = url;
  const int scheme = GetUrlScheme(url);
  if (scheme != kUrlSchemeHttp && scheme != kUrlSchemeHttps)
    return E_FAIL;
  if (!document_)
    return E_UNEXPECTED;
  // A local reference keeps the document alive for the whole call, whatever happens to document_
  // meanwhile.
  ovp::ComPtr<ovp::IOvpHiddenDocument> document = document_;
  BSTR address = ovp::AllocBstr(url);
  const HRESULT hr = document->LoadUrl(address);
  SysFreeString(address);
  return hr;
}

void CBackgroundWebPage::Close() {
  DCHECK_ON_APPLICATION_THREAD();
  // sink_ is emptied before the disconnection, so DocumentLoaded finds the page closed if this
  // runs inside its completion. document_ and webPage_ stay until the destructor.
  if (sink_) {
    ovp::ComPtr<CBackgroundWebPageSink> sink = std::move(sink_);
    sink->Disconnect();
  }
  if (document_)
    document_->SetClientSite(nullptr);
  done_ = nullptr;
}

WebPage* CBackgroundWebPage::GetWebPage() {
  if (webPage_ || !document_)
    return webPage_.get();
  ovp::ComPtr<IHTMLDocument2> document;
  // Nothing is cached on a failure, so a later call tries again.
  if (FAILED(document_->GetDocument(document.Put())) || !document)
    return nullptr;
  // No worker window: a page nobody sees has no tab to convert points on.
  domDocument_ = std::make_shared<DomDocumentIE>(document.Get(), nullptr);
  // The page gets the address that was asked for, not the one the document reports after a
  // redirect.
  webPage_ = std::make_unique<WebPage>(url_, this, domDocument_);
  return webPage_.get();
}

bool CBackgroundWebPage::HoldsDocument(IUnknown* document) {
  if (!document || !document_)
    return false;
  ovp::ComPtr<IHTMLDocument2> own;
  // One COM object can give out different pointers for its different interfaces, so the identities
  // are compared and not the raw pointers.
  return SUCCEEDED(document_->GetDocument(own.Put())) && own &&
         IsSameComObject(own.Get(), document);
}

void CBackgroundWebPage::DocumentLoaded() {
  DCHECK_ON_APPLICATION_THREAD();
  // Taken first: a completion that closes the page must not be called again.
  Completion done = std::move(done_);
  // A moved-from std::function may still hold a target, so it is cleared explicitly. Calling
  // through the local also means that a Close inside the completion does not destroy the function
  // while it runs.
  done_ = nullptr;
  ovp::ComPtr<IHTMLDocument2> document;
  BSTR address = nullptr;
  if (document_ && SUCCEEDED(document_->GetDocument(document.Put())) && document &&
      FAILED(document->get_URL(&address)))
    address = nullptr;
  // A missing document, a failed get_URL and an empty address all count as a load without a page.
  // SysFreeString accepts the null that the first two leave.
  const bool empty = !address || SysStringLen(address) == 0;
  SysFreeString(address);
  WebPage* page = empty ? nullptr : GetWebPage();
  if (!page) {
    // A load that ended without a page (it could not be fetched) would
    // otherwise leave its owner waiting until the page is closed.
    if (done)
      done(nullptr);
    return;
  }
  // page stays valid even if the completion calls Close, which leaves webPage_ alone, while the
  // reference taken in the sink's Invoke keeps this object alive. On a second load event done is
  // empty, but the handlers are notified again.
  if (done)
    done(page);
  // The completion may have closed the page; the handlers look at it anyway
  // only while it is still held open.
  if (sink_)
    page->NotifyPageLoaded(), page->NotifyPageReady();
}

HRESULT CBackgroundWebPage::GetTypeInfoCount(UINT*) {
  return E_NOTIMPL;
}

HRESULT CBackgroundWebPage::GetTypeInfo(UINT, LCID, ITypeInfo**) {
  return E_NOTIMPL;
}

HRESULT CBackgroundWebPage::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT CBackgroundWebPage::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) {
  if (!result)
    return E_POINTER;
  // Only the download-control property is answered here; any other id, user mode included, is
  // reported as not found.
  if (id != DISPID_AMBIENT_DLCONTROL)
    return DISP_E_MEMBERNOTFOUND;
  VariantInit(result);
  result->vt = VT_I4;
  result->lVal = kBackgroundDownloadControl;
  return S_OK;
}

HRESULT CBackgroundWebPage::QueryService(REFGUID service, REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  // The document is the only service on offer, and only while it can be fetched. The caller owns
  // the reference that QueryInterface puts in out.
  if (service != SID_SHostDocument || !document_)
    return E_NOINTERFACE;
  ovp::ComPtr<IHTMLDocument2> document;
  if (FAILED(document_->GetDocument(document.Put())) || !document)
    return E_NOINTERFACE;
  return document->QueryInterface(iid, out);
}

}  // namespace lumetra
