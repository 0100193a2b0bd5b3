#pragma once

// An off-screen page for the page handlers: a windowless document (never
// shown, silent, no images, videos, sounds, applets or control downloads;
// its scripts run) loading an http or https address, whose client site,
// ambient-property source and service provider this object is. Once the
// page's window reports its load, the owner's completion gets the page's
// WebPage (at most once), and then the page handlers look at it.
//
// The owner (PluginIE) calls, in this order: Initialize, Load; Close before
// its last Release. After Close no completion is made.
//
// Threading: the application thread only; the document's events arrive
// through its message loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/browser/hidden_document.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/object_site.h"
#include "src/core/feeds/web_page.h"

namespace lumetra {

class CBackgroundWebPageSink;
class DomDocumentIE;

// The download-control flags the page reports: silent, no applets, no
// control downloads; the flags that would allow images, videos and sounds
// are clear, and so is the one that would stop scripts.
inline constexpr LONG kBackgroundDownloadControl =
    DLCTL_SILENT | DLCTL_NO_JAVA | DLCTL_NO_DLACTIVEXCTLS;

// The URL cracker's scheme numbers.
inline constexpr int kUrlSchemeUnknown = -1;
inline constexpr int kUrlSchemeOther = 0;
inline constexpr int kUrlSchemeHttp = 3;
inline constexpr int kUrlSchemeHttps = 4;
// kUrlSchemeHttp, kUrlSchemeHttps or kUrlSchemeOther for a URL with a
// scheme; kUrlSchemeUnknown for an empty one or one that is no URL.
int GetUrlScheme(const std::u16string& url);

class CBackgroundWebPage final
    : public ovp::ComObject<IPropertyNotifySink, IDispatch, IServiceProvider>,
      public WebPage::Delegate {
 public:
  using Completion = std::function<void(WebPage*)>;

  CBackgroundWebPage();

  // Makes the hidden document, listens to its window's load and becomes its
  // site; on a failure |done| is dropped and the failure returned.
  HRESULT Initialize(Completion done);
  // E_FAIL unless |url| is http or https; otherwise the start of the load.
  HRESULT Load(const std::u16string& url);
  void Close();
  // The window's load event.
  void DocumentLoaded();

  // The page, once its document exists (made on first need: the page's own
  // script may ask for it while it first runs); null before.
  WebPage* GetWebPage();
  WebPage* web_page() const { return webPage_.get(); }
  // Whether |document| is this page's document (its identity).
  bool HoldsDocument(IUnknown* document);
  const std::u16string& url() const { return url_; }

  // IPropertyNotifySink
  HRESULT OnChanged(DISPID) override { return S_OK; }
  HRESULT OnRequestEdit(DISPID) override { return S_OK; }
  // IDispatch: the ambient properties.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* arg_error) override;
  // IServiceProvider: the hidden document under SID_SHostDocument.
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override;
  // WebPage::Delegate
  void LaunchableChanged(WebPage*) override {}

 private:
  ~CBackgroundWebPage() override;

  ovp::ComPtr<ovp::IOvpHiddenDocument> document_;
  ovp::ComPtr<CBackgroundWebPageSink> sink_;
  Completion done_;
  std::shared_ptr<DomDocumentIE> domDocument_;
  std::unique_ptr<WebPage> webPage_;
  std::u16string url_;
};

}  // namespace lumetra
