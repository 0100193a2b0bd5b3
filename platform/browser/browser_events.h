#pragma once

// What the browser says to the objects it hosts: the event interfaces of the
// browser, the document and the window with the dispatch ids it fires, the
// event object handed to page events, the window and shell-browser services,
// and the Navigate2 flags. Only what our objects use is declared.

#include "platform/browser/html_interfaces.h"
#include "platform/com/ole_object.h"
#include "platform/win32/win_types.h"

// {34A715A0-6587-11D0-924A-0020AFC7AC4D}
inline constexpr IID DIID_DWebBrowserEvents2 = {
    0x34a715a0, 0x6587, 0x11d0, {0x92, 0x4a, 0x00, 0x20, 0xaf, 0xc7, 0xac, 0x4d}};
// {3050F613-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID DIID_HTMLDocumentEvents2 = {
    0x3050f613, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// {3050F625-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID DIID_HTMLWindowEvents2 = {
    0x3050f625, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// {3050F32D-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_IHTMLEventObj = {
    0x3050f32d, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// {000214E2-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellBrowser = {
    0x000214e2, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID SID_SShellBrowser = IID_IShellBrowser;
// {3050F69D-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_IDisplayServices = {
    0x3050f69d, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};

// DWebBrowserEvents2.
constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;
constexpr DISPID DISPID_NEWWINDOW2 = 251;
constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;
constexpr DISPID DISPID_ONQUIT = 253;
constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;
constexpr DISPID DISPID_WINDOWSTATECHANGED = 283;
// HTMLDocumentEvents2 and HTMLWindowEvents2.
constexpr DISPID DISPID_HTMLWINDOWEVENTS2_ONBLUR = static_cast<DISPID>(0x80010000);
constexpr DISPID DISPID_HTMLWINDOWEVENTS2_ONFOCUS = static_cast<DISPID>(0x80010001);
constexpr DISPID DISPID_HTMLWINDOWEVENTS2_ONLOAD = static_cast<DISPID>(0x80010003);
constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEOVER = static_cast<DISPID>(0x80010008);
constexpr DISPID DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEOUT = static_cast<DISPID>(0x80010009);

// WindowStateChanged flags.
constexpr DWORD OLECMDIDF_WINDOWSTATE_USERVISIBLE = 0x1;
constexpr DWORD OLECMDIDF_WINDOWSTATE_ENABLED = 0x2;

// Navigate2 flags.
constexpr LONG navOpenInNewWindow = 0x1;
constexpr LONG navNewWindowsManaged = 0x100;
constexpr LONG navOpenInNewTab = 0x800;
constexpr LONG navOpenInBackgroundTab = 0x1000;

struct IHTMLEventObj : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLEventObj;
  virtual HRESULT get_srcElement(IHTMLElement** element) = 0;
  virtual HRESULT get_type(BSTR* type) = 0;

 protected:
  ~IHTMLEventObj() = default;
};

enum COORD_SYSTEM {
  COORD_SYSTEM_GLOBAL = 0,
  COORD_SYSTEM_PARENT = 1,
  COORD_SYSTEM_CONTAINER = 2,
  COORD_SYSTEM_CONTENT = 3,
  COORD_SYSTEM_FRAME = 4,
  COORD_SYSTEM_CLIENT = 5,
};

// Point conversion between the page's coordinate systems.
struct IDisplayServices : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IDisplayServices;
  virtual HRESULT TransformPoint(POINT* point, COORD_SYSTEM from, COORD_SYSTEM to,
                                 IHTMLElement* element) = 0;

 protected:
  ~IDisplayServices() = default;
};

// The tab's frame; our objects only ask it for its window.
struct IShellBrowser : IOleWindow {
  using Base = IOleWindow;
  static constexpr const IID& kIid = IID_IShellBrowser;

 protected:
  ~IShellBrowser() = default;
};
