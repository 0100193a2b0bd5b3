#pragma once

// The embeddable control that shows the wall inside a page or tab: placed
// in the page as an OLE control, it opens the wall as a child of the window
// the host gives it; page script drives it through IOrvellaObject (feed,
// feedTitle, version) and hears DOrvellaEvents through its connection point.
// The control draws nothing itself; the wall lives on the application
// thread.
//
// Threading: every interface is called on the tab thread that made the
// control, and events are raised only there. The wall controller, its
// signals and the view state are touched only on the application thread,
// through tasks that hold the shared ViewState, never the control: a task
// that runs after the control has gone finds nothing to report to. Calls
// that wait for the application thread give up after kCrossThreadWaitMs.

#include <atomic>
#include <memory>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/global_interface_table.h"
#include "platform/com/ole_command_target.h"
#include "platform/com/ole_object.h"
#include "src/core/app/signals.h"
#include "src/ie/browser_event_catcher.h"
#include "src/ie/cross_thread_wait.h"
#include "src/ie/dispatch_event_obj.h"
#include "src/ie/type_library.h"

namespace lumetra {

class ThreadQueueWorker;

class OrvellaActiveX : public DualDispatchObj<CDispatchEventObj, IOrvellaObject>,
                       public CBrowserEventHandler,
                       public IInputObject,
                       public IOleControl,
                       public IOleObject,
                       public IOleCommandTarget,
                       public IOleInPlaceActiveObject,
                       public IOleInPlaceObjectWindowless,
                       public IViewObjectEx,
                       public IPersistStorage {
 public:
  static constexpr LONG kDefaultExtentX = 800;
  static constexpr LONG kDefaultExtentY = 700;
  static constexpr DWORD kMiscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE |
                                       OLEMISC_INSIDEOUT | OLEMISC_RECOMPOSEONRESIZE;
  static constexpr DWORD kCommandStop = 23;
  static constexpr DWORD kCommandEnableInteraction = 36;

  // Made on a tab thread; posts its start-up to the application thread.
  OrvellaActiveX();

  // IUnknown, one count for every part.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return CDispatchObj::AddRef(); }
  ULONG Release() override { return CDispatchObj::Release(); }

  // IOrvellaObject
  HRESULT get_feed(BSTR* feed) override;
  HRESULT put_feed(BSTR feed) override;
  HRESULT get_feedTitle(BSTR* title) override;
  HRESULT get_version(BSTR* version) override;
  HRESULT registerServices() override;

  // IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT Close(DWORD) override { return S_OK; }
  HRESULT DoVerb(LONG verb, MSG* msg, IOleClientSite* active_site, LONG index, HWND parent,
                 const RECT* position) override;
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;

  // IOleControl
  HRESULT GetControlInfo(CONTROLINFO* info) override;
  HRESULT OnMnemonic(MSG*) override { return E_NOTIMPL; }
  HRESULT OnAmbientPropertyChange(DISPID) override { return S_OK; }
  HRESULT FreezeEvents(BOOL) override { return S_OK; }

  // IOleCommandTarget
  HRESULT QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override { return S_OK; }
  HRESULT Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in,
               VARIANT* out) override;

  // IOleWindow, of both in-place parts: the active tab's top-level window.
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IOleInPlaceActiveObject
  HRESULT TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
  HRESULT OnFrameWindowActivate(BOOL) override { return E_NOTIMPL; }
  HRESULT OnDocWindowActivate(BOOL) override { return E_NOTIMPL; }
  HRESULT EnableModeless(BOOL) override { return E_NOTIMPL; }
  // IOleInPlaceObjectWindowless
  HRESULT InPlaceDeactivate() override { return E_NOTIMPL; }
  HRESULT UIDeactivate() override { return E_NOTIMPL; }
  HRESULT SetObjectRects(const RECT*, const RECT*) override { return E_NOTIMPL; }
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return E_NOTIMPL; }

  // IViewObjectEx
  HRESULT Draw(DWORD, LONG, void*, void*, HDC, HDC, const RECTL*, const RECTL*,
               BOOL (*)(ULONG_PTR), ULONG_PTR) override {
    return E_NOTIMPL;
  }
  HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  HRESULT GetViewStatus(DWORD* status) override;
  HRESULT QueryHitPoint(DWORD aspect, const RECT* bounds, POINT point, LONG close_hint,
                        DWORD* result) override;

  // IPersistStorage
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT InitNew(IUnknown*) override { return S_OK; }
  HRESULT HandsOffStorage() override { return S_OK; }

  // IInputObject
  HRESULT UIActivateIO(BOOL, MSG*) override { return S_OK; }
  HRESULT HasFocusIO() override;
  HRESULT TranslateAcceleratorIO(MSG*) override { return S_FALSE; }

  // CBrowserEventHandler: follows the tab page's location fragment.
  void BeforeNavigate2(IDispatch* browser, const std::u16string& url, bool* cancel) override;

  // CDispatchEventObj: off the control's thread the call is posted there.
  void FireEvent(DISPID dispid, DISPPARAMS* arguments) override;

  // The application thread's side, shared with the tasks that reach it.
  struct ViewState;

 protected:
  ~OrvellaActiveX() override;
  HRESULT GetPageUrl() override;
  void OnSiteSet() override {}

 private:
  // Posts |dispid| with |text| to script: the feed and title are stale then.
  void FireStringEvent(DISPID dispid, const std::u16string& text);
  // Runs |fetch| on the application thread and waits for it; false when
  // it did not answer in time.
  bool FetchFromView(void (*fetch)(ViewState& view));
  void ReleaseCatcher();

  std::shared_ptr<ViewState> view_;
  ThreadQueueWorker* tab_queue_ = nullptr;
  SIZEL extent_{kDefaultExtentX, kDefaultExtentY};
  bool view_created_ = false;
  std::u16string feed_;
  bool feed_stale_ = true;
  std::u16string feed_title_;
  bool title_stale_ = true;
  ovp::ComPtr<IGlobalInterfaceTable> git_;
  ovp::ComPtr<IOleClientSite> client_site_;
  ovp::ComPtr<IAdviseSink> view_sink_;
  ovp::ComPtr<ICatcherControls> catcher_;
};

}  // namespace lumetra
