#pragma once

// A page site as the browser hands it to a scriptable object: it offers the
// browser (SID_SWebBrowserApp) whose LocationURL is the page's address.

#include <string>

#include "platform/browser/web_browser.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/object_site.h"

namespace ovtest {

class FakeBrowser : public ovp::ComObject<IWebBrowser2> {
 public:
  explicit FakeBrowser(std::u16string url) : url_(std::move(url)) {}
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT get_LocationURL(BSTR* url) override {
    ++reads;
    *url = ovp::AllocBstr(url_);
    return S_OK;
  }
  HRESULT get_Document(IDispatch** document) override {
    *document = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Navigate2(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
    return E_NOTIMPL;
  }
  int reads = 0;

 private:
  std::u16string url_;
};

class FakePageSite : public ovp::ComObject<IServiceProvider> {
 public:
  explicit FakePageSite(std::u16string url)
      : browser(ovp::MakeComObject<FakeBrowser>(std::move(url))) {}
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override {
    *out = nullptr;
    if (service != SID_SWebBrowserApp)
      return E_NOINTERFACE;
    return browser->QueryInterface(iid, out);
  }
  ovp::ComPtr<FakeBrowser> browser;
};

}  // namespace ovtest
