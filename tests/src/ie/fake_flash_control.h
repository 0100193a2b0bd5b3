#pragma once

// A stand-in for the Flash control, registered only by tests under the
// control's class id. It behaves as the host expects a windowless movie
// to: once it plays it reports ready state 4, asks its site for the page's
// services when activated, requests a repaint, and draws a known picture
// through the device context it is handed (blended over what is there, so
// transparent parts show the background). Every call it receives is written
// to a log that outlives the control.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/html_interfaces.h"
#include "platform/browser/web_browser.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/moniker.h"
#include "platform/com/object_site.h"
#include "platform/com/ole_object.h"
#include "platform/com/timer_service.h"
#include "platform/win32/gdi.h"
#include "src/core/app/utf.h"
#include "src/ie/flash_control.h"

namespace ovtest {

class FakeFlashControl;

// What the tests set before a control is made and read afterwards.
struct FakeFlashLog {
  // The control now alive (not counted), null before and after.
  FakeFlashControl* control = nullptr;
  std::vector<std::string> calls;
  // Draws that paint only white before the picture appears.
  int blank_draws = 0;
  bool fail_draws = false;
  // A control that does not let its site go when it is told to and closed.
  bool keep_site_after_close = false;
  // Whether the control asked for its timer and what the site answered.
  bool advise_timer = true;
  std::u16string location_url;
  HRESULT browser_service = E_FAIL;
  HRESULT window_service = E_FAIL;
  HRESULT timer_service = E_FAIL;
  std::u16string moniker_name;
  // The window point of each message and its place in the movie.
  struct Message {
    UINT id;
    WPARAM wparam;
    int window_x, window_y;
    int movie_x, movie_y;
  };
  std::vector<Message> messages;
  int alive = 0;
  int draws = 0;

  void Add(std::string call) { calls.push_back(std::move(call)); }
};

// Picture of a w x h movie, 0xAARRGGBB premultiplied: four bands from top
// to bottom, red opaque, green at half, clear, and blue opaque with a grey
// square in the middle.
inline uint32_t FakeFlashPixel(int x, int y, int w, int h) {
  const int band = y * 4 / h;
  if (band == 0)
    return 0xFFE02020u;
  if (band == 1)
    return 0x80008000u;
  if (band == 2)
    return 0x00000000u;
  if (x >= w / 3 && x < w * 2 / 3)
    return 0xFF808080u;
  return 0xFF2040E0u;
}

class FakeFlashControl final
    : public ovp::ComObject<IOleObject, IOleInPlaceObjectWindowless, IViewObject2, lumetra::IShockwaveFlash,
                            IConnectionPointContainer, IConnectionPoint, ITimerSink> {
 public:
  explicit FakeFlashControl(std::shared_ptr<FakeFlashLog> log) : log_(std::move(log)) {
    ++log_->alive;
    log_->control = this;
  }

  // IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override {
    log_->Add(site ? "SetClientSite" : "SetClientSite(null)");
    if (!site) {
      if (!log_->keep_site_after_close)
        ReleaseSite();
      return S_OK;
    }
    site_ = site;
    site->QueryInterface(IID_IOleInPlaceSiteWindowless, windowless_site_.PutVoid());
    return S_OK;
  }
  HRESULT GetClientSite(IOleClientSite** site) override {
    *site = site_.Get();
    if (*site)
      (*site)->AddRef();
    return S_OK;
  }
  HRESULT Close(DWORD save) override {
    log_->Add(save == OLECLOSE_NOSAVE ? "Close(no save)" : "Close");
    StopTimer();
    if (!log_->keep_site_after_close)
      ReleaseSite();
    closed_ = true;
    return S_OK;
  }
  HRESULT DoVerb(LONG verb, MSG*, IOleClientSite* active_site, LONG, HWND parent,
                 const RECT* position) override {
    log_->Add("DoVerb " + std::to_string(verb) + (active_site == site_.Get() ? " site" : " other") +
              (parent || position ? " placed" : ""));
    if (verb != OLEIVERB_INPLACEACTIVATE || !windowless_site_)
      return E_UNEXPECTED;
    if (windowless_site_->CanWindowlessActivate() != S_OK)
      return E_FAIL;
    BOOL no_redraw = FALSE;
    windowless_site_->OnInPlaceActivateEx(&no_redraw, 1);
    AskForServices();
    windowless_site_->InvalidateRect(nullptr, FALSE);
    return S_OK;
  }
  HRESULT SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  HRESULT GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  HRESULT GetMiscStatus(DWORD, DWORD* status) override {
    *status = 0;
    return S_OK;
  }

  // IOleInPlaceObjectWindowless
  HRESULT GetWindow(HWND* window) override {
    *window = nullptr;
    return E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT InPlaceDeactivate() override { return S_OK; }
  HRESULT UIDeactivate() override { return S_OK; }
  HRESULT SetObjectRects(const RECT* position, const RECT*) override {
    position_ = *position;
    if (!rects_logged_) {
      log_->Add("SetObjectRects " + std::to_string(position->right - position->left) + "x" +
                std::to_string(position->bottom - position->top));
      rects_logged_ = true;
    }
    return S_OK;
  }
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    log_->messages.push_back({msg, wParam, x, y, x - position_.left, y - position_.top});
    return S_OK;
  }

  // IViewObject2
  HRESULT Draw(DWORD aspect, LONG, void*, void*, HDC, HDC dc, const RECTL* bounds, const RECTL*,
               BOOL (*)(ULONG_PTR), ULONG_PTR) override {
    ++log_->draws;
    if (aspect != DVASPECT_CONTENT || !bounds || log_->fail_draws)
      return E_FAIL;
    const int w = bounds->right - bounds->left, h = bounds->bottom - bounds->top;
    std::vector<uint32_t> picture(static_cast<size_t>(w) * h);
    // What is under the movie, to blend over as a real windowless control
    // does.
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    const auto* under = static_cast<const uint32_t*>(bits);
    const bool blank = log_->blank_draws > 0;
    if (blank)
      --log_->blank_draws;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        picture[i] = blank ? 0xFFFFFFFFu : Over(FakeFlashPixel(x, y, w, h), under[i]);
      }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return ovp::DrawPixelsToDC(dc, bounds->left, bounds->top, w, h, picture.data()) ? S_OK
                                                                                   : E_FAIL;
  }
  HRESULT SetAdvise(DWORD, DWORD, IAdviseSink*) override { return S_OK; }
  HRESULT GetAdvise(DWORD*, DWORD*, IAdviseSink**) override { return E_NOTIMPL; }

  // IShockwaveFlash
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT put_WMode(BSTR mode) override { return Property("WMode", mode); }
  HRESULT put_Movie(BSTR url) override { return Property("Movie", url); }
  HRESULT put_FlashVars(BSTR vars) override { return Property("FlashVars", vars); }
  HRESULT Play() override {
    log_->Add("Play");
    // The movie loaded: the player says so on its event interface.
    FireReadyState(3);
    FireReadyState(kReadyStateComplete);
    return S_OK;
  }
  HRESULT Stop() override {
    log_->Add("Stop");
    return S_OK;
  }
  HRESULT FlashVersion(long* version) override {
    *version = 10 << 16;
    return S_OK;
  }

  // IConnectionPointContainer
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
    *out = nullptr;
    if (iid != lumetra::DIID__IShockwaveFlashEvents)
      return CONNECT_E_NOCONNECTION_OR_FAIL;
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  // IConnectionPoint
  HRESULT GetConnectionInterface(IID* iid) override {
    *iid = lumetra::DIID__IShockwaveFlashEvents;
    return S_OK;
  }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override {
    *out = static_cast<IConnectionPointContainer*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    if (FAILED(sink->QueryInterface(lumetra::DIID__IShockwaveFlashEvents, events_.PutVoid())))
      return E_NOINTERFACE;
    log_->Add("Advise");
    *cookie = kCookie;
    return S_OK;
  }
  HRESULT Unadvise(DWORD cookie) override {
    log_->Add(cookie == kCookie ? "Unadvise" : "Unadvise(wrong cookie)");
    events_ = nullptr;
    return S_OK;
  }
  HRESULT EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

  // ITimerSink: each frame of the movie asks for a repaint.
  HRESULT OnTimer(VARIANT) override {
    RequestRepaint();
    return S_OK;
  }

  // A new frame of the movie.
  void RequestRepaint() {
    if (windowless_site_)
      windowless_site_->InvalidateRect(nullptr, FALSE);
  }

  // What a misbehaving control does with a site it kept: paints and asks
  // for the page.
  void PokeKeptSite() {
    if (windowless_site_)
      windowless_site_->InvalidateRect(nullptr, FALSE);
    AskForServices();
  }

 private:
  static constexpr DWORD kCookie = 0x51;
  static constexpr long kReadyStateComplete = 4;
  // Not the platform's number: the tests only need a failure.
  static constexpr HRESULT CONNECT_E_NOCONNECTION_OR_FAIL = E_FAIL;

  ~FakeFlashControl() override {
    log_->Add("destroyed");
    --log_->alive;
    if (log_->control == this)
      log_->control = nullptr;
  }

  static uint32_t Over(uint32_t top, uint32_t under) {
    const uint32_t a = top >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t t = (top >> shift) & 0xFF, u = (under >> shift) & 0xFF;
      out |= std::min<uint32_t>(255, t + u * (255 - a) / 255) << shift;
    }
    return out | 0xFF000000u;
  }

  HRESULT Property(const char* name, BSTR value) {
    log_->Add(std::string(name) + " " + lumetra::WideToUtf8String(ovp::BstrToU16String(value)));
    return S_OK;
  }

  void FireReadyState(long state) {
    if (!events_)
      return;
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_I4;
    argument.lVal = state;
    DISPPARAMS params{&argument, nullptr, 1, 0};
    const HRESULT hr = events_->Invoke(-609, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                                       nullptr, nullptr);
    log_->Add("ReadyState " + std::to_string(state) + " -> " +
              (hr == DISP_E_MEMBERNOTFOUND ? std::string("not handled")
                                           : hr == S_OK ? "ok" : "failed"));
  }

  void AskForServices() {
    ovp::ComPtr<IServiceProvider> services;
    if (!site_ || FAILED(site_->QueryInterface(IID_IServiceProvider, services.PutVoid())))
      return;
    ovp::ComPtr<IWebBrowser2> browser;
    log_->browser_service =
        services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, browser.PutVoid());
    if (browser) {
      BSTR url = nullptr;
      if (SUCCEEDED(browser->get_LocationURL(&url)))
        log_->location_url = ovp::BstrToU16String(url);
      SysFreeString(url);
    }
    ovp::ComPtr<IHTMLWindow2> window;
    log_->window_service =
        services->QueryService(IID_IHTMLWindow2, IID_IHTMLWindow2, window.PutVoid());
    ovp::ComPtr<ITimerService> timers;
    log_->timer_service =
        services->QueryService(IID_ITimerService, IID_ITimerService, timers.PutVoid());
    if (timers && log_->advise_timer && !timer_) {
      timers->CreateTimer(nullptr, timer_.Put());
      VARIANT zero, interval;
      VariantInit(&zero);
      zero.vt = VT_UI4;
      zero.ulVal = 0;
      interval = zero;
      interval.ulVal = 50;
      if (timer_)
        timer_->Advise(zero, zero, interval, 0, static_cast<ITimerSink*>(this), &timer_cookie_);
    }
    ovp::ComPtr<IMoniker> moniker;
    if (SUCCEEDED(site_->GetMoniker(0, 0, moniker.Put())) && moniker) {
      LPOLESTR name = nullptr;
      if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &name)) && name)
        log_->moniker_name = name;
      CoTaskMemFree(name);
    }
  }

  void StopTimer() {
    if (timer_)
      timer_->Unadvise(timer_cookie_);
    timer_ = nullptr;
  }

  void ReleaseSite() {
    windowless_site_ = nullptr;
    site_ = nullptr;
  }

  std::shared_ptr<FakeFlashLog> log_;
  ovp::ComPtr<IOleClientSite> site_;
  ovp::ComPtr<IOleInPlaceSiteWindowless> windowless_site_;
  ovp::ComPtr<IDispatch> events_;
  ovp::ComPtr<ITimer> timer_;
  DWORD timer_cookie_ = 0;
  RECT position_{};
  bool rects_logged_ = false;
  bool closed_ = false;
};

class FakeFlashFactory final : public ovp::ComObject<IClassFactory> {
 public:
  explicit FakeFlashFactory(std::shared_ptr<FakeFlashLog> log) : log_(std::move(log)) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer)
      return CLASS_E_NOAGGREGATION;
    return ovp::MakeComObject<FakeFlashControl>(log_)->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  std::shared_ptr<FakeFlashLog> log_;
};

// Serves the fake control under the control's class id while it lives.
class FakeFlashRegistration {
 public:
  explicit FakeFlashRegistration(std::shared_ptr<FakeFlashLog> log) {
    auto factory = ovp::MakeComObject<FakeFlashFactory>(std::move(log));
    CoRegisterClassObject(lumetra::CLSID_ShockwaveFlash, factory.Get(), CLSCTX_INPROC_SERVER,
                          REGCLS_MULTIPLEUSE, &cookie_);
  }
  ~FakeFlashRegistration() {
    if (cookie_)
      CoRevokeClassObject(cookie_);
  }
  FakeFlashRegistration(const FakeFlashRegistration&) = delete;
  FakeFlashRegistration& operator=(const FakeFlashRegistration&) = delete;
  bool registered() const { return cookie_ != 0; }

 private:
  DWORD cookie_ = 0;
};

}  // namespace ovtest
