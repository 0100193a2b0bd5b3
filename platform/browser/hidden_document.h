#pragma once

// A windowless document: a page that is never shown, for off-screen pages of
// the plug-in. It loads http and https addresses only and fetches the page
// and its scripts, nothing else (this engine fetches no images, frames or
// style sheets for any page). Its client site answers the ambient properties
// through IDispatch (the download-control flags: with DLCTL_NO_SCRIPTS no
// script of the page runs) and services through IServiceProvider, which the
// loaded document passes on. Its IConnectionPointContainer offers the
// window's events (HTMLWindowEvents2: onload once the page has loaded). The
// document exists (GetDocument) from before the page's first script runs, so
// a host asked by that script finds it.
//
// Threading: made, loaded and released on one thread that runs a message
// loop (the plug-in's application thread). The page's own fetch runs on a
// thread of its own, so that thread keeps serving its messages meanwhile;
// parsing, script, events and the page's timers happen on the owning thread.
// A load still being fetched when the document goes is forgotten: its
// thread ends with the fetch (PageFetcher's time-out) and touches nothing.

#include "platform/browser/html_interfaces.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"

// Ambient properties a document asks its site for.
constexpr DISPID DISPID_AMBIENT_USERMODE = -709;
constexpr DISPID DISPID_AMBIENT_DLCONTROL = -5512;

// Download-control flags (the ambient's value).
constexpr LONG DLCTL_DLIMAGES = 0x10;
constexpr LONG DLCTL_VIDEOS = 0x20;
constexpr LONG DLCTL_BGSOUNDS = 0x40;
constexpr LONG DLCTL_NO_SCRIPTS = 0x80;
constexpr LONG DLCTL_NO_JAVA = 0x100;
constexpr LONG DLCTL_NO_DLACTIVEXCTLS = 0x400;
constexpr LONG DLCTL_SILENT = 0x40000000;

namespace ovp {

// {5B0E3C61-2A7D-4F18-9C3E-7D41A6B2E805}
inline constexpr IID IID_IOvpHiddenDocument = {
    0x5b0e3c61, 0x2a7d, 0x4f18, {0x9c, 0x3e, 0x7d, 0x41, 0xa6, 0xb2, 0xe8, 0x05}};

struct IOvpHiddenDocument : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IOvpHiddenDocument;
  // The site (held counted; null lets it go, and the loaded document's
  // service queries with it).
  virtual HRESULT SetClientSite(IUnknown* site) = 0;
  // The site's ambient |id| changed; the document asks for it again.
  virtual HRESULT OnAmbientPropertyChange(DISPID id) = 0;
  // Starts loading |url|: E_INVALIDARG unless it is http or https, E_FAIL
  // while a load is under way. A page that cannot be fetched (an HTTP error,
  // no answer, a redirect off the web) leaves no document, and its load
  // event comes all the same.
  virtual HRESULT LoadUrl(BSTR url) = 0;
  // The page's document (one reference); E_UNEXPECTED before it exists.
  virtual HRESULT GetDocument(IHTMLDocument2** document) = 0;

 protected:
  ~IOvpHiddenDocument() = default;
};

// A new windowless document with one reference.
HRESULT CreateHiddenDocument(IOvpHiddenDocument** out);

}  // namespace ovp
