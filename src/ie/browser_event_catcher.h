#pragma once

// The event sink of the browser host: one IDispatch advised to the
// browser's, the documents' and the windows' connection points, which turns
// the events it knows into calls on a CBrowserEventHandler. Its owner steers
// it through the private ICatcherControls face.
//
// Threading: created, advised, invoked and detached on one tab thread.

#include <memory>
#include <vector>

#include "platform/browser/browser_events.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"

namespace lumetra {

class CBrowserEventHandler {
 public:
  virtual ~CBrowserEventHandler() = default;
  virtual void DocumentComplete(IDispatch* browser, const std::u16string& url) {
    (void)browser, (void)url;
  }
  virtual void BeforeNavigate2(IDispatch* browser, const std::u16string& url, bool* cancel) {
    (void)browser, (void)url, (void)cancel;
  }
  virtual void WindowStateChanged(bool visible) { (void)visible; }
  virtual void OnQuit() {}
  virtual void MouseOver(IHTMLElement* element) { (void)element; }
  virtual void MouseOut(IHTMLElement* element) { (void)element; }
  virtual void WindowFocus() {}
  virtual void WindowBlur() {}
};

// {C5E8A0D3-71B2-4F49-8D6A-0E93B4F2A617}: never leaves the process.
inline constexpr IID IID_ICatcherControls = {
    0xc5e8a0d3, 0x71b2, 0x4f49, {0x8d, 0x6a, 0x0e, 0x93, 0xb4, 0xf2, 0xa6, 0x17}};

struct ICatcherControls : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_ICatcherControls;
  // Only the first handler set counts.
  virtual HRESULT SetHandler(CBrowserEventHandler* handler) = 0;
  virtual HRESULT AddBrowserConnection(IConnectionPoint* point) = 0;
  virtual HRESULT SetBrowserConnection(IConnectionPoint* point) = 0;
  virtual HRESULT AddPageConnection(IConnectionPoint* point) = 0;
  virtual HRESULT DisconnectPage() = 0;
  virtual HRESULT DisconnectBrowserList() = 0;
  // Drops the one browser connection and forgets the handler.
  virtual HRESULT Detach() = 0;

 protected:
  ~ICatcherControls() = default;
};

class CBrowserEventCatcher final : public ovp::ComObject<IDispatch, ICatcherControls> {
 public:
  // A new catcher calling |handler|, handed out through its control face.
  static HRESULT Create(ICatcherControls** controls, CBrowserEventHandler* handler);

  // A connection: one reference to the point and the advise cookie.
  struct Connection {
    Connection(IConnectionPoint* point, DWORD cookie) : point(point), cookie(cookie) {}
    ovp::ComPtr<IConnectionPoint> point;
    DWORD cookie;
  };

  // IDispatch
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* arg_error) override;
  // ICatcherControls
  HRESULT SetHandler(CBrowserEventHandler* handler) override;
  HRESULT AddBrowserConnection(IConnectionPoint* point) override;
  HRESULT SetBrowserConnection(IConnectionPoint* point) override;
  HRESULT AddPageConnection(IConnectionPoint* point) override;
  HRESULT DisconnectPage() override;
  HRESULT DisconnectBrowserList() override;
  HRESULT Detach() override;

 private:
  ~CBrowserEventCatcher() override;
  HRESULT Connect(IConnectionPoint* point, std::unique_ptr<Connection>* out);
  static void DisconnectList(std::vector<std::shared_ptr<Connection>>& list);

  CBrowserEventHandler* handler_ = nullptr;
  std::vector<std::shared_ptr<Connection>> page_connections_;
  std::vector<std::shared_ptr<Connection>> browser_connections_;
  std::unique_ptr<Connection> browser_connection_;
};

// Connects |controls|' catcher to |source|'s |event_iid| events: the one
// browser connection for DWebBrowserEvents2 with |single|, the browser list
// without it, the page list for every other interface.
HRESULT AdviseCatcher(IUnknown* source, REFIID event_iid, bool single, ICatcherControls* controls);

}  // namespace lumetra
