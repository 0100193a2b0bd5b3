#pragma once

// The browser object of one tab, as the helper objects and the plug-in see
// it: IWebBrowser2 (location, document, Navigate2), its DWebBrowserEvents2,
// and the services a hosted object asks its site for (the top-level
// browser, the browser itself, the shell browser with the tab window).
//
// Threading: lives on its tab's thread; other threads reach it through
// proxies. Navigate2 only queues the navigation, as the platform's does.

#include "platform/browser/browser_events.h"
#include "platform/browser/event_source.h"
#include "platform/browser/web_browser.h"
#include "platform/com/com_object.h"
#include "platform/com/object_site.h"

namespace ovp {

class Tab;

class BrowserObject final : public ComObject<IWebBrowser2, IServiceProvider, IShellBrowser> {
 public:
  explicit BrowserObject(Tab* tab);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  EventSource& events() { return events_; }
  // The tab is going away: later calls answer E_UNEXPECTED.
  void Detach();

  // IDispatch: the browser is called early-bound only.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
  // IWebBrowser2
  HRESULT get_LocationURL(BSTR* url) override;
  HRESULT get_Document(IDispatch** document) override;
  HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* post_data,
                    VARIANT* headers) override;
  // IServiceProvider
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override;
  // IOleWindow
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

 private:
  ~BrowserObject() override;

  Tab* tab_;
  EventSource events_;
};

}  // namespace ovp
