#pragma once

// The in-place site of one hosted Flash movie. The control runs windowless:
// it paints only when it asks the site to invalidate, and the site then has
// it draw into an off-screen surface and copies the pixels (transparency
// rebuilt from a draw on black and one on white) into the cell's frame
// bitmap. The control asks the site for the page around it and gets the
// browser, window and timer objects of flash_browser_objects.h.
//
// Threading: the application thread only, where the cell lives and the
// control, an apartment object, was made; its invalidations and timers
// arrive there from the thread's message loop.
//
// Lifetime: the cell holds one reference and calls TearDown before letting
// it go. After TearDown the site calls the control no more, and a control
// that still holds the site finds it draws nothing, serves nothing and opens
// no link.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/object_site.h"
#include "platform/com/ole_object.h"
#include "src/ie/flash_browser_objects.h"
#include "src/ie/flash_control.h"

namespace lumetra {

class FlashMediaCellActiveX;
class NativeBitmap;

// Event ids of the control the site listens to.
constexpr DISPID kFlashReadyStateChange = -609;
constexpr DISPID kFlashFSCommand = 150;
constexpr DISPID kFlashOnProgress = 1958;
// The ready state at which the movie can be activated.
constexpr long kFlashReadyStateComplete = 4;

class FlashCOMObject final : public IServiceProvider,
                             public IOleInPlaceSiteWindowless,
                             public IOleClientSite,
                             public IDispatch {
 public:
  // One reference, the caller's. |host| is not owned and may be null.
  FlashCOMObject(UIController* host, int width, int height, bool transparent, bool new_tab);
  FlashCOMObject(const FlashCOMObject&) = delete;
  FlashCOMObject& operator=(const FlashCOMObject&) = delete;

  // Makes the control and places it windowless with this site: every step
  // of the set-up but loading the movie. False when any step fails; the
  // caller then tears down what was made.
  bool SetUp(std::weak_ptr<FlashMediaCellActiveX> cell);
  // Gives the control its movie and lets it play.
  bool LoadMovie(const std::u16string& movie_url, const std::u16string& flash_vars);
  // Moves the control's rectangles so that its origin is at (x, y) of the
  // window, keeping the movie's size.
  void MoveObjectRects(int x, int y);
  // Hands a window message to the control; S_FALSE when there is none.
  HRESULT SendWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Stops the movie and gives the control up, in the order it expects.
  void TearDown();

  bool content_shown() const { return contentShown; }
  const std::u16string& movie_url() const { return movieUrl; }

  // IUnknown, one count for every face.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IServiceProvider: the page's browser, its window and a timer service.
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override;

  // IOleWindow
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
  // IOleInPlaceSite
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override { return S_OK; }
  HRESULT OnUIActivate() override { return S_OK; }
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                           RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* info) override;
  HRESULT Scroll(SIZEL) override { return S_OK; }
  HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT OnInPlaceDeactivate() override { return S_OK; }
  HRESULT DiscardUndoState() override { return S_OK; }
  HRESULT DeactivateAndUndo() override { return S_OK; }
  HRESULT OnPosRectChange(const RECT*) override { return S_OK; }
  // IOleInPlaceSiteEx
  HRESULT OnInPlaceActivateEx(BOOL*, DWORD) override { return S_OK; }
  HRESULT OnInPlaceDeactivateEx(BOOL) override { return S_OK; }
  HRESULT RequestUIActivate() override { return S_FALSE; }
  // IOleInPlaceSiteWindowless
  HRESULT CanWindowlessActivate() override { return S_OK; }
  HRESULT GetCapture() override { return S_FALSE; }
  HRESULT SetCapture(BOOL) override { return S_FALSE; }
  HRESULT GetFocus() override { return S_OK; }
  HRESULT SetFocus(BOOL) override { return S_OK; }
  HRESULT GetDC(const RECT*, DWORD, HDC* dc) override;
  HRESULT ReleaseDC(HDC) override { return E_NOTIMPL; }
  // Both draw a frame at once.
  HRESULT InvalidateRect(const RECT* rect, BOOL erase) override;
  HRESULT InvalidateRgn(HRGN region, BOOL erase) override;
  HRESULT ScrollRect(INT, INT, const RECT*, const RECT*) override { return S_OK; }
  HRESULT AdjustRect(RECT* rect) override { return rect ? S_OK : E_INVALIDARG; }
  HRESULT OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return S_FALSE; }

  // IOleClientSite
  HRESULT SaveObject() override { return S_OK; }
  HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT GetContainer(IOleContainer** container) override;
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return E_NOTIMPL; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IDispatch, the control's events.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* bad_argument) override;

 private:
  ~FlashCOMObject();

  // Has the control draw into the surface and copies the frame into the
  // cell's bitmap; a failing draw leaves the previous frame.
  void DrawFrame();
  bool DrawControl(IViewObject2* view, HBRUSH background);
  void SetObjectRects(const RECT& position);

  std::atomic<ULONG> refCount{1};
  ovp::LiveComObject live;

  UIController* host;
  std::u16string movieUrl;
  DWORD adviseCookie = 0;
  int width;
  int height;
  bool contentShown = false;
  HWND hostWindow = nullptr;
  std::unique_ptr<NativeBitmap> surface;
  bool transparent;
  // The draw on white of a transparent movie; made on its first frame.
  std::vector<uint32_t> alphaBuffer;
  // The draw on black (or the only draw), before it goes to the cell.
  std::vector<uint32_t> framePixels;
  bool newTab;
  bool tornDown = false;

  ovp::ComPtr<IOleObject> oleObject;
  ovp::ComPtr<IOleInPlaceObjectWindowless> windowless;
  ovp::ComPtr<IShockwaveFlash> flash;
  ovp::ComPtr<IConnectionPoint> connectionPoint;
  ovp::ComPtr<WebBrowserApp> browser;
  ovp::ComPtr<HTMLWindow> window;
  std::weak_ptr<FlashMediaCellActiveX> cell;
};

}  // namespace lumetra
