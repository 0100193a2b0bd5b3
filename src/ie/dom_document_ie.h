#pragma once

// The live-page form of DomDocument: a thin adapter over the browser's page
// document (IHTMLDocument2) for the page handlers, holding one counted
// reference and the tab's worker window (null for background pages), which
// it hands to every node it makes. Used only on the page's thread.
//
// Beside it, the lookups that find a web browser or a live document from a
// COM site, a browser or an element. Each returns a COM result and an
// interface the caller releases.

#include "platform/browser/html_interfaces.h"
#include "platform/browser/web_browser.h"
#include "platform/com/com_ptr.h"
#include "platform/win32/win_types.h"
#include "src/core/app/dom_document.h"

namespace lumetra {

class DomDocumentIE : public DomDocument {
 public:
  DomDocumentIE(IHTMLDocument2* document, HWND worker_window);
  ~DomDocumentIE() override;

  // The page's root element.
  DomNodePtr GetDocumentElement() override;
  DomNodePtr GetElementById(const std::u16string& id) override;
  void GetElementsByTagName(const std::u16string& name, DomNodeList& list) override;
  std::u16string GetXml() override;
  // Appends <script type="text/javascript" src=URL> to the head and returns
  // it; empty when the page has no head or anything fails.
  DomNodePtr AddScript(const std::u16string& source_url) override;

  IHTMLDocument2* document() const { return document_.Get(); }

 private:
  ovp::ComPtr<IHTMLDocument3> Document3() const;

  ovp::ComPtr<IHTMLDocument2> document_;
  HWND worker_window_;
};

HRESULT GetWebBrowserOfSite(IUnknown* site, IWebBrowser2** browser);
HRESULT GetDocumentOfBrowser(IWebBrowser2* browser, IHTMLDocument2** document);
HRESULT GetDocumentOfSite(IUnknown* site, IHTMLDocument2** document);
HRESULT GetWebBrowserOfObject(IUnknown* object, IWebBrowser2** browser);
HRESULT GetDocumentOfElement(IHTMLElement* element, IHTMLDocument2** document);

}  // namespace lumetra
