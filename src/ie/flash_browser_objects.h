#pragma once

// What a hosted Flash movie finds when it asks its site for the page around
// it: a web browser that knows its location and opens links (leaving the
// wall for the browser), a window whose only working script is the movie's
// request to open a link, a location with an empty hash, and a timer
// service of thread timers that call the movie back.
//
// Threading: the application thread, where the control lives; the timers
// fire there from its message loop.

#include <set>
#include <string>

#include "platform/browser/html_interfaces.h"
#include "platform/browser/web_browser.h"
#include "platform/com/com_object.h"
#include "platform/com/timer_service.h"
#include "platform/win32/win_types.h"

namespace lumetra {

class UIController;

// Script cannot call these objects by name: every dispatch entry is
// unimplemented.
template <typename I>
class NoScriptDispatch : public ovp::ComObject<I> {
 public:
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

class WebBrowserApp final : public NoScriptDispatch<IWebBrowser2> {
 public:
  // |host| is not owned and may be null (links then open nowhere).
  WebBrowserApp(UIController* host, bool new_tab) : host(host), newTab(new_tab) {}

  HRESULT get_LocationURL(BSTR* url) override;
  HRESULT get_Document(IDispatch** document) override;
  HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* post_data,
                    VARIANT* headers) override;
  // Opens |url| in the browser, in a new tab (with |target|) when so made.
  HRESULT Navigate(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* post_data,
                   VARIANT* headers);

  // Links open nowhere from now on: the movie's host has gone.
  void DetachHost() { host = nullptr; }
  void set_location_url(const std::u16string& url) { locationUrl = url; }
  const std::u16string& location_url() const { return locationUrl; }

 private:
  ~WebBrowserApp() override = default;

  UIController* host;
  std::u16string locationUrl;
  bool newTab;
};

class HTMLWindow final : public NoScriptDispatch<IHTMLWindow2> {
 public:
  explicit HTMLWindow(WebBrowserApp* browser) : browser(browser) {}

  HRESULT get_document(IHTMLDocument2** document) override;
  HRESULT get_location(IHTMLLocation** location) override;
  // S_OK when |code| is the player's request to open a link, which is then
  // opened; anything else is not run (E_NOTIMPL).
  HRESULT execScript(BSTR code, BSTR language, VARIANT* result) override;

 private:
  ~HTMLWindow() override = default;

  ovp::ComPtr<WebBrowserApp> browser;
};

class HTMLLocation final : public NoScriptDispatch<IHTMLLocation> {
 public:
  HRESULT get_hash(BSTR* hash) override;

 private:
  ~HTMLLocation() override = default;
};

class TimerService final : public ovp::ComObject<ITimerService> {
 public:
  HRESULT CreateTimer(ITimer* reference, ITimer** timer) override;
  HRESULT GetNamedTimer(REFGUID, ITimer**) override { return E_NOTIMPL; }
  HRESULT SetNamedTimerReference(REFGUID, ITimer*) override { return E_NOTIMPL; }

 private:
  ~TimerService() override = default;
};

class Timer final : public ovp::ComObject<ITimer> {
 public:
  // Periodic timers that may start now only; 40 to 79 ms run at 40 ms.
  HRESULT Advise(VARIANT earliest, VARIANT latest, VARIANT interval, DWORD flags,
                 ITimerSink* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT Freeze(BOOL) override { return E_NOTIMPL; }
  HRESULT GetTime(VARIANT* time) override;

  // The period a requested interval runs at.
  static UINT PeriodFor(UINT interval_ms);

 private:
  ~Timer() override;

  std::set<UINT_PTR> timers;
};

}  // namespace lumetra
