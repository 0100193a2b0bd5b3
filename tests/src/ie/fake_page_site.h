/*
 * Gives tests a page around a scriptable object and keeps a record of what was asked of it. The
 * site passes a service query on to the one browser it made, and that browser answers with a fixed
 * address and notes each navigation. A test sets navigate_answer beforehand and reads the counters
 * and last_ fields afterwards; nothing resets them between calls.
 */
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
  HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* post_data,
                    VARIANT* headers) override {
    ++navigations;
    // Any other url leaves last_url as it was, so read it together with navigations.
    if (url && url->vt == VT_BSTR && url->bstrVal)
      last_url = ovp::BstrToU16String(url->bstrVal);
    // -1 means no flags or flags of another type, which keeps a passed 0 apart from none.
    last_flags = flags && flags->vt == VT_I4 ? flags->lVal : -1;
    last_target = Describe(target);
    last_post_data = Describe(post_data);
    last_headers = Describe(headers);
    return navigate_answer;
  }
  // "(null)", "(empty)", a string's text, or "(other)".
  static std::u16string Describe(const VARIANT* value) {
    if (!value)
      return u"(null)";
    if (value->vt == VT_EMPTY)
      return u"(empty)";
    if (value->vt == VT_BSTR)
      return ovp::BstrToU16String(value->bstrVal);
    return u"(other)";
  }
  int reads = 0;
  // What Navigate2 answers, and what it was asked.
  HRESULT navigate_answer = E_NOTIMPL;
  int navigations = 0;
  std::u16string last_url;
  LONG last_flags = -1;
  std::u16string last_target, last_post_data, last_headers;

 private:
  std::u16string url_;
};

class FakePageSite : public ovp::ComObject<IServiceProvider> {
 public:
  explicit FakePageSite(std::u16string url)
      : browser(ovp::MakeComObject<FakeBrowser>(std::move(url))) {}
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override {
    *out = nullptr;
    // *out is already null here, so a refused service leaves no stale pointer with the caller.
    if (service != SID_SWebBrowserApp)
      return E_NOINTERFACE;
    return browser->QueryInterface(iid, out);
  }
  // Typed as the fake and not as IWebBrowser2, so that tests can reach its counters.
  ovp::ComPtr<FakeBrowser> browser;
};

}  // namespace ovtest
