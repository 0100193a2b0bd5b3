/*
 * Declares the interface tables, constants and structures through which a page and an embedded
 * control call each other. The page hands over a site with IOleObject::SetClientSite and asks for
 * activation with DoVerb; the control then calls back into the in-place site to learn whether and
 * where it may appear. A control without a window receives its messages through OnWindowMessage,
 * draws through IViewObject::Draw and asks the windowless site for repaints. Because the tables
 * hold only part of the platform's operations, their slot positions differ from its binary layout,
 * so both sides must be built against these declarations.
 */
#pragma once

// The interfaces through which a page places an embedded control: its
// client site, in-place activation into a window of the page, the control's
// view and persistence faces, and the focus handshake of hosted objects.
// Declared with the operations this system's hosts and controls call; the
// rest of the platform's tables is left out.

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/win32/win_types.h"

// {00000118-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleClientSite = {
    0x00000118, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000112-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleObject = {
    0x00000112, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000114-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleWindow = {
    0x00000114, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000113-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleInPlaceObject = {
    0x00000113, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {1C2056CC-5EF4-101B-8BC8-00AA003E3B29}
inline constexpr IID IID_IOleInPlaceObjectWindowless = {
    0x1c2056cc, 0x5ef4, 0x101b, {0x8b, 0xc8, 0x00, 0xaa, 0x00, 0x3e, 0x3b, 0x29}};
// {00000119-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleInPlaceSite = {
    0x00000119, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {9C2CAD80-3424-11CF-B670-00AA004CD6D8}
inline constexpr IID IID_IOleInPlaceSiteEx = {
    0x9c2cad80, 0x3424, 0x11cf, {0xb6, 0x70, 0x00, 0xaa, 0x00, 0x4c, 0xd6, 0xd8}};
// {922EADA0-3424-11CF-B670-00AA004CD6D8}
inline constexpr IID IID_IOleInPlaceSiteWindowless = {
    0x922eada0, 0x3424, 0x11cf, {0xb6, 0x70, 0x00, 0xaa, 0x00, 0x4c, 0xd6, 0xd8}};
// {00000117-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleInPlaceActiveObject = {
    0x00000117, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {B196B288-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IOleControl = {
    0xb196b288, 0xbab4, 0x101a, {0xb6, 0x9c, 0x00, 0xaa, 0x00, 0x34, 0x1d, 0x07}};
// {0000010D-0000-0000-C000-000000000046}
inline constexpr IID IID_IViewObject = {
    0x0000010d, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000127-0000-0000-C000-000000000046}
inline constexpr IID IID_IViewObject2 = {
    0x00000127, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {3AF24292-0C96-11CE-A0CF-00AA00600AB8}
inline constexpr IID IID_IViewObjectEx = {
    0x3af24292, 0x0c96, 0x11ce, {0xa0, 0xcf, 0x00, 0xaa, 0x00, 0x60, 0x0a, 0xb8}};
// {0000010F-0000-0000-C000-000000000046}
inline constexpr IID IID_IAdviseSink = {
    0x0000010f, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0000010C-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersist = {
    0x0000010c, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0000010A-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersistStorage = {
    0x0000010a, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {68284FAA-6A48-11D0-8C78-00C04FD918B4}
inline constexpr IID IID_IInputObject = {
    0x68284faa, 0x6a48, 0x11d0, {0x8c, 0x78, 0x00, 0xc0, 0x4f, 0xd9, 0x18, 0xb4}};

// Zero and the negative numbers have a meaning shared between objects; positive verbs belong to
// the object itself, so a verb of its own must not take a value below 1.
constexpr LONG OLEIVERB_PRIMARY = 0;
constexpr LONG OLEIVERB_SHOW = -1;
constexpr LONG OLEIVERB_HIDE = -3;
constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;

constexpr DWORD DVASPECT_CONTENT = 1;

// SAVEIFDIRTY is zero and cannot be tested as a bit. Compare the whole option, and note that a
// plain 0 passed to Close asks for saving.
constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
constexpr DWORD OLECLOSE_NOSAVE = 1;

// Separate bits, reported together by GetMiscStatus. For example 0x80 | 0x100 | 0x20000 gives
// 0x20180, so test with & and not with ==.
constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
// A host has to read this bit before it initializes the object, because the bit asks for
// SetClientSite to come ahead of InitNew.
constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;

constexpr DWORD CTRLINFO_EATS_RETURN = 0x1;
constexpr DWORD CTRLINFO_EATS_ESCAPE = 0x2;

constexpr DWORD VIEWSTATUS_OPAQUE = 0x1;
// A whole answer, not a flag: 3 has both low bits set, so testing with & would also accept 1 and
// 2. Compare for equality.
constexpr DWORD HITRESULT_HIT = 3;

constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x8004006B);
// The top bit is set, so the cast yields a negative HRESULT and FAILED() is true for it. The same
// holds for 0x80040104 below.
constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = static_cast<HRESULT>(0x80040100);
constexpr HRESULT OLECMDERR_E_UNKNOWNGROUP = static_cast<HRESULT>(0x80040104);

struct SIZEL {
  LONG cx;
  LONG cy;
};

// Right and bottom lie just outside the area, so left 10 and right 110 make a width of 100. This
// is a distinct type from RECT, and a RECT pointer does not convert to it implicitly.
struct RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct CONTROLINFO {
  // Size of the structure in bytes, set by the caller before GetControlInfo so that the control
  // can tell which layout it was given.
  ULONG cb;
  void* hAccel;  // no accelerator tables here
  USHORT cAccel;
  DWORD dwFlags;
};

// These types stay incomplete here. Code can pass their pointers on or compare them with null, but
// calling a method, even Release, needs a full definition.
struct IMoniker;
struct IOleContainer;

struct IOleClientSite : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IOleClientSite;
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) = 0;
  virtual HRESULT GetContainer(IOleContainer** container) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;

 protected:
  // Protected and not virtual, here and in the interfaces below: deleting through an interface
  // pointer does not compile, so lifetime is governed by Release.
  ~IOleClientSite() = default;
};

struct IOleObject : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IOleObject;
  // A null site detaches the object. Hosts do this at teardown, since object and site usually hold
  // references to each other and neither count would otherwise reach zero.
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
  // As with other COM out parameters, a returned interface pointer carries a reference that the
  // caller must release.
  virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
  virtual HRESULT Close(DWORD save_option) = 0;
  // |parent| is the window the object is placed in, |position| its place
  // there.
  virtual HRESULT DoVerb(LONG verb, MSG* msg, IOleClientSite* active_site, LONG index, HWND parent,
                         const RECT* position) = 0;
  // Extents are in hundredths of a millimetre, not pixels. An inch is 2540 units, so 192 pixels at
  // 96 dpi become 192 * 2540 / 96 = 5080.
  virtual HRESULT SetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;

 protected:
  ~IOleObject() = default;
};

struct IOleWindow : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IOleWindow;
  virtual HRESULT GetWindow(HWND* window) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enter) = 0;

 protected:
  ~IOleWindow() = default;
};

struct IOleInPlaceObject : IOleWindow {
  using Base = IOleWindow;
  static constexpr const IID& kIid = IID_IOleInPlaceObject;
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  // The clip rectangle limits what shows and does not resize the object. With a position 300 wide
  // and a clip 200 wide, the content is still laid out for 300.
  virtual HRESULT SetObjectRects(const RECT* position, const RECT* clip) = 0;
  virtual HRESULT ReactivateAndUndo() = 0;

 protected:
  ~IOleInPlaceObject() = default;
};

struct IOleInPlaceObjectWindowless : IOleInPlaceObject {
  using Base = IOleInPlaceObject;
  static constexpr const IID& kIid = IID_IOleInPlaceObjectWindowless;
  // S_FALSE means the object did not handle the message. It also passes SUCCEEDED(), so the host
  // must compare with S_OK before it uses the result.
  virtual HRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;

 protected:
  ~IOleInPlaceObjectWindowless() = default;
};

struct IOleInPlaceActiveObject : IOleWindow {
  using Base = IOleWindow;
  static constexpr const IID& kIid = IID_IOleInPlaceActiveObject;
  // S_OK means the key was consumed and S_FALSE that the host should go on processing it;
  // SUCCEEDED() cannot tell these apart.
  virtual HRESULT TranslateAccelerator(MSG* msg) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;

 protected:
  ~IOleInPlaceActiveObject() = default;
};

// A windowless site has no frame or document window of its own to offer.
struct IOleInPlaceFrame;
struct IOleInPlaceUIWindow;

struct OLEINPLACEFRAMEINFO {
  // Set by the caller to the structure's size before GetWindowContext fills in the rest.
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  void* haccel;  // no accelerator tables here
  UINT cAccelEntries;
};

// The site through which an object is activated in place inside its
// container's window.
struct IOleInPlaceSite : IOleWindow {
  using Base = IOleWindow;
  static constexpr const IID& kIid = IID_IOleInPlaceSite;
  // The answer is S_OK or S_FALSE, so a refusal is not a failure code. An object asks this before
  // it announces itself with OnInPlaceActivate.
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
  virtual HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                   RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* info) = 0;
  virtual HRESULT Scroll(SIZEL extent) = 0;
  virtual HRESULT OnUIDeactivate(BOOL undoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT DiscardUndoState() = 0;
  virtual HRESULT DeactivateAndUndo() = 0;
  // The object only asks to be moved. The new place takes effect when the site calls
  // IOleInPlaceObject::SetObjectRects in reply.
  virtual HRESULT OnPosRectChange(const RECT* position) = 0;

 protected:
  ~IOleInPlaceSite() = default;
};

struct IOleInPlaceSiteEx : IOleInPlaceSite {
  using Base = IOleInPlaceSite;
  static constexpr const IID& kIid = IID_IOleInPlaceSiteEx;
  // Takes the place of OnInPlaceActivate for a site that offers this interface; an object calls
  // one of the two, not both, and ends with the matching deactivate call.
  virtual HRESULT OnInPlaceActivateEx(BOOL* no_redraw, DWORD flags) = 0;
  virtual HRESULT OnInPlaceDeactivateEx(BOOL no_redraw) = 0;
  virtual HRESULT RequestUIActivate() = 0;

 protected:
  ~IOleInPlaceSiteEx() = default;
};

// The site of an object with no window of its own: it asks the site to
// repaint it, to hold the pointer and the focus for it, and for drawing
// contexts.
struct IOleInPlaceSiteWindowless : IOleInPlaceSiteEx {
  using Base = IOleInPlaceSiteEx;
  static constexpr const IID& kIid = IID_IOleInPlaceSiteWindowless;
  virtual HRESULT CanWindowlessActivate() = 0;
  // Answers whether this object holds the pointer: S_OK for yes, S_FALSE for no. GetFocus below
  // answers in the same way, so compare with S_OK.
  virtual HRESULT GetCapture() = 0;
  virtual HRESULT SetCapture(BOOL capture) = 0;
  virtual HRESULT GetFocus() = 0;
  virtual HRESULT SetFocus(BOOL focus) = 0;
  // A context obtained here must go back through ReleaseDC, and the object must finish drawing
  // before that call.
  virtual HRESULT GetDC(const RECT* rect, DWORD flags, HDC* dc) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  // A null rectangle stands for the object's whole area.
  virtual HRESULT InvalidateRect(const RECT* rect, BOOL erase) = 0;
  virtual HRESULT InvalidateRgn(HRGN region, BOOL erase) = 0;
  virtual HRESULT ScrollRect(INT dx, INT dy, const RECT* scroll, const RECT* clip) = 0;
  virtual HRESULT AdjustRect(RECT* rect) = 0;
  // Takes messages the object leaves to default handling. A site that sent them back to
  // OnWindowMessage would make the two call each other without end.
  virtual HRESULT OnDefWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;

 protected:
  ~IOleInPlaceSiteWindowless() = default;
};

struct IOleControl : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IOleControl;
  virtual HRESULT GetControlInfo(CONTROLINFO* info) = 0;
  virtual HRESULT OnMnemonic(MSG* msg) = 0;
  // DISPID_UNKNOWN as the id means that several properties may have changed, so the control should
  // read again those it depends on.
  virtual HRESULT OnAmbientPropertyChange(DISPID id) = 0;
  // Freezes nest. After two calls with TRUE, one call with FALSE still leaves events frozen, so a
  // control needs a counter and not a flag.
  virtual HRESULT FreezeEvents(BOOL freeze) = 0;

 protected:
  ~IOleControl() = default;
};

struct IAdviseSink : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IAdviseSink;
  // Returns nothing, so a sink has no way to report failure to the view.
  virtual void OnViewChange(DWORD aspect, LONG index) = 0;

 protected:
  ~IAdviseSink() = default;
};

struct IViewObject : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IViewObject;
  // Draws |aspect| into |dc| within |bounds|; the device description,
  // aspect details and continue callback are never used here (null).
  virtual HRESULT Draw(DWORD aspect, LONG index, void* aspect_info, void* target_device,
                       HDC target_dc, HDC dc, const RECTL* bounds, const RECTL* window_bounds,
                       BOOL (*should_continue)(ULONG_PTR), ULONG_PTR continue_argument) = 0;
  // A view keeps one sink at a time: a new one replaces the old, and null ends the notifications.
  virtual HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) = 0;
  virtual HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) = 0;

 protected:
  ~IViewObject() = default;
};

// Adds no operation here, so its table equals that of IViewObject; it exists to answer to its own
// IID and to be the base of IViewObjectEx.
struct IViewObject2 : IViewObject {
  using Base = IViewObject;
  static constexpr const IID& kIid = IID_IViewObject2;

 protected:
  ~IViewObject2() = default;
};

struct IViewObjectEx : IViewObject2 {
  using Base = IViewObject2;
  static constexpr const IID& kIid = IID_IViewObjectEx;
  virtual HRESULT GetViewStatus(DWORD* status) = 0;
  virtual HRESULT QueryHitPoint(DWORD aspect, const RECT* bounds, POINT point, LONG close_hint,
                                DWORD* result) = 0;

 protected:
  ~IViewObjectEx() = default;
};

struct IPersist : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IPersist;
  virtual HRESULT GetClassID(CLSID* clsid) = 0;

 protected:
  ~IPersist() = default;
};

// Storage objects are opaque here: nothing this system embeds keeps state.
struct IPersistStorage : IPersist {
  using Base = IPersist;
  static constexpr const IID& kIid = IID_IPersistStorage;
  // S_OK means changed and S_FALSE unchanged. Both are success codes, so SUCCEEDED() would report
  // an unchanged object as dirty.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT InitNew(IUnknown* storage) = 0;
  virtual HRESULT HandsOffStorage() = 0;

 protected:
  ~IPersistStorage() = default;
};

struct IInputObject : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IInputObject;
  virtual HRESULT UIActivateIO(BOOL activate, MSG* msg) = 0;
  // S_OK when the object has the focus, S_FALSE when not; test for S_OK itself.
  virtual HRESULT HasFocusIO() = 0;
  virtual HRESULT TranslateAcceleratorIO(MSG* msg) = 0;

 protected:
  ~IInputObject() = default;
};
