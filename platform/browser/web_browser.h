#pragma once

// The browser object a page's site offers (service SID_SWebBrowserApp):
// only the members our objects call are declared.

#include "platform/com/dispatch.h"

// {D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}
inline constexpr IID IID_IWebBrowser2 = {
    0xd30c1661, 0xcdaf, 0x11d0, {0x8a, 0x3e, 0x00, 0xc0, 0x4f, 0xc9, 0xe2, 0x6e}};
// {0002DF05-0000-0000-C000-000000000046}
inline constexpr IID IID_IWebBrowserApp = {
    0x0002df05, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID SID_SWebBrowserApp = IID_IWebBrowserApp;
// {4C96BE40-915C-11CF-99D3-00AA004AE837}: the top-level browser's services.
inline constexpr GUID SID_STopLevelBrowser = {
    0x4c96be40, 0x915c, 0x11cf, {0x99, 0xd3, 0x00, 0xaa, 0x00, 0x4a, 0xe8, 0x37}};

// {0F9C5A27-6E1B-4D3E-A8C4-51B7E2D09F31}: the service under which a page
// that no browser shows yet (a hidden page, a page still loading) serves
// its own document to the objects it hosts.
inline constexpr GUID SID_SHostDocument = {
    0x0f9c5a27, 0x6e1b, 0x4d3e, {0xa8, 0xc4, 0x51, 0xb7, 0xe2, 0xd0, 0x9f, 0x31}};

struct IWebBrowser2 : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IWebBrowser2;
  virtual HRESULT get_LocationURL(BSTR* url) = 0;
  // The page document shown (an object answering IHTMLDocument2), or null.
  virtual HRESULT get_Document(IDispatch** document) = 0;
  // Opens |url| (a string) here, or in a new tab or window by |flags|
  // (navOpenInNewTab ...); the navigation happens after the call returns.
  virtual HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* post_data,
                            VARIANT* headers) = 0;

 protected:
  ~IWebBrowser2() = default;
};
