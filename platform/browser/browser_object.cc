/*
 * Answers the COM calls hosted objects make on one tab: what it shows, where to go next, which
 * window it has. The answers come from the Tab behind tab_, which Detach clears, so the methods
 * that need the tab test that pointer first. Event sinks are reached through events_, and
 * QueryService leads back to QueryInterface on this same object.
 */
#include "platform/browser/browser_object.h"

#include "platform/browser/script_bridge.h"
#include "platform/browser/tab.h"
#include "platform/com/bstr.h"

namespace ovp {
namespace {

// A variant argument, read through one level of reference.
const VARIANT* Deref(const VARIANT* v) {
  while (v && v->vt == (VT_BYREF | VT_VARIANT))
    v = v->pvarVal;
  return v;
}

}  // namespace

BrowserObject::BrowserObject(Tab* tab)
    : tab_(tab), events_(static_cast<IWebBrowser2*>(this), {DIID_DWebBrowserEvents2}) {}

BrowserObject::~BrowserObject() = default;

HRESULT BrowserObject::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IConnectionPointContainer)
    return events_.QueryContainer(out);
  // IWebBrowser2 extends IWebBrowserApp, so the same pointer serves both. A null |out| falls
  // through to the base class.
  if (iid == IID_IWebBrowserApp && out) {
    *out = static_cast<IWebBrowser2*>(this);
    AddRef();
    return S_OK;
  }
  return ComObject::QueryInterface(iid, out);
}

void BrowserObject::Detach() {
  // Cleared before the sinks are let go, so a call that comes back during the disconnect already
  // finds no tab.
  tab_ = nullptr;
  events_.DisconnectAll();
}

HRESULT BrowserObject::GetTypeInfoCount(UINT* count) {
  return NoTypeInfoCount(count);
}

HRESULT BrowserObject::GetTypeInfo(UINT, LCID, ITypeInfo** out) {
  return NoTypeInfo(out);
}

HRESULT BrowserObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT BrowserObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                              UINT*) {
  return E_NOTIMPL;
}

HRESULT BrowserObject::get_LocationURL(BSTR* url) {
  if (!url)
    return E_POINTER;
  *url = nullptr;
  if (!tab_)
    return E_UNEXPECTED;
  *url = AllocBstr(ScriptTextToU16(tab_->url().data(), tab_->url().size()));
  return *url ? S_OK : E_OUTOFMEMORY;
}

HRESULT BrowserObject::get_Document(IDispatch** document) {
  if (!document)
    return E_POINTER;
  *document = nullptr;
  if (!tab_)
    return E_UNEXPECTED;
  IDispatch* shown = tab_->document();
  if (!shown)
    return S_OK;  // between pages: no document
  // The caller gets a reference of its own and must release it.
  shown->AddRef();
  *document = shown;
  return S_OK;
}

HRESULT BrowserObject::Navigate2(VARIANT* url, VARIANT* flags, VARIANT*, VARIANT*, VARIANT*) {
  if (!tab_)
    return E_UNEXPECTED;
  const VARIANT* target = Deref(url);
  if (!target || target->vt != VT_BSTR || !target->bstrVal)
    return E_INVALIDARG;
  // Flags that are absent or of another type count as 0, which navigates this tab.
  LONG open = 0;
  if (const VARIANT* f = Deref(flags); f && f->vt == VT_I4)
    open = f->lVal;
  else if (f && f->vt == VT_INT)
    open = f->intVal;
  const std::string address = U16ToScriptText(BstrView(target->bstrVal));
  if (open & (navOpenInNewTab | navOpenInBackgroundTab | navOpenInNewWindow)) {
    // The background flag wins: 0x800 opens a tab in front, 0x1800 one behind. navOpenInNewWindow
    // (0x1) also ends up as a tab, in front.
    const bool foreground = !(open & navOpenInBackgroundTab);
    tab_->QueueOpenInNewTab(address, foreground);
  } else {
    tab_->QueueNavigate(address);
  }
  return S_OK;
}

HRESULT BrowserObject::QueryService(REFGUID service, REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (service == SID_STopLevelBrowser || service == SID_SWebBrowserApp ||
      service == SID_SShellBrowser)
    return QueryInterface(iid, out);
  return E_NOINTERFACE;
}

HRESULT BrowserObject::GetWindow(HWND* window) {
  if (!window)
    return E_POINTER;
  *window = tab_ ? tab_->window() : nullptr;
  return *window ? S_OK : E_FAIL;
}

}  // namespace ovp
