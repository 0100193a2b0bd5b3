/*
 * Receives events through IDispatch::Invoke, unpacks their arguments with the file-local helpers
 * and passes them to one handler. AdviseCatcher finds the source's connection point and picks
 * which of three holders keeps the connection; Connect does the advising for all three.
 * DisconnectPage, DisconnectBrowserList and Detach each end one holder's connections, so a full
 * teardown needs all three calls. Detach also clears the handler, after which Invoke answers S_OK
 * and drops whatever still arrives.
 */
#include "src/ie/browser_event_catcher.h"

#include <new>

#include "platform/com/bstr.h"

namespace lumetra {
namespace {

// The argument at |index| in the event's declared order, read through one
// level of reference; null when the event carries fewer.
const VARIANT* Arg(const DISPPARAMS* params, UINT index) {
  if (!params || !params->rgvarg || index >= params->cArgs)
    return nullptr;
  // Event arguments are passed last first, so the index counts back from the end: with cArgs 7,
  // index 0 is rgvarg[6] and index 6 is rgvarg[0]. The check above keeps this unsigned subtraction
  // from wrapping.
  const VARIANT* v = &params->rgvarg[params->cArgs - 1 - index];
  // A reference whose pvarVal is null ends the loop with null, which callers see as a missing
  // argument.
  while (v && v->vt == (VT_BYREF | VT_VARIANT))
    v = v->pvarVal;
  return v;
}

// The returned pointer is borrowed: no reference is added, so it is good only as long as the
// event's arguments are. A variant of any other type gives null.
IDispatch* DispatchArg(const VARIANT* v) {
  if (!v)
    return nullptr;
  if (v->vt == VT_DISPATCH)
    return v->pdispVal;
  if (v->vt == (VT_BYREF | VT_DISPATCH) && v->ppdispVal)
    return *v->ppdispVal;
  return nullptr;
}

std::u16string StringArg(const VARIANT* v) {
  if (!v)
    return {};
  if (v->vt == VT_BSTR)
    return ovp::BstrToU16String(v->bstrVal);
  if (v->vt == (VT_BYREF | VT_BSTR) && v->pbstrVal)
    return ovp::BstrToU16String(*v->pbstrVal);
  // Other types are converted into a separate variant, leaving the event's own argument untouched:
  // a VT_I4 of 42 reads as "42". The new string belongs to |text|, so it must be cleared after
  // copying; on failure |text| is still empty and |out| stays "".
  VARIANT text;
  VariantInit(&text);
  std::u16string out;
  if (SUCCEEDED(VariantChangeType(&text, v, 0, VT_BSTR)))
    out = ovp::BstrToU16String(text.bstrVal);
  VariantClear(&text);
  return out;
}

LONG LongArg(const VARIANT* v) {
  if (!v)
    return 0;
  // A missing or unconvertible argument reads as 0. A VT_I4 result owns no memory, so no
  // VariantClear is needed here.
  VARIANT number;
  VariantInit(&number);
  LONG out = 0;
  if (SUCCEEDED(VariantChangeType(&number, v, 0, VT_I4)))
    out = number.lVal;
  return out;
}

// The source element of the event object in the event's one argument.
ovp::ComPtr<IHTMLElement> SourceElement(const DISPPARAMS* params) {
  ovp::ComPtr<IHTMLElement> element;
  IDispatch* event = DispatchArg(Arg(params, 0));
  ovp::ComPtr<IHTMLEventObj> object;
  // |event| is borrowed from the arguments, while |object| and |element| hold references of their
  // own. Invoke tests the returned element, so an event without one reaches no handler.
  if (event && SUCCEEDED(event->QueryInterface(IID_IHTMLEventObj, object.PutVoid())) && object)
    object->get_srcElement(element.Put());
  return element;
}

}  // namespace

HRESULT CBrowserEventCatcher::Create(ICatcherControls** controls, CBrowserEventHandler* handler) {
  if (!controls)
    return E_POINTER;
  *controls = nullptr;
  auto* catcher = new (std::nothrow) CBrowserEventCatcher;
  if (!catcher)
    return E_OUTOFMEMORY;
  // This temporary reference keeps the catcher alive across the query. After the Release below,
  // the caller's interface pointer holds the only reference, or, if the query failed, the catcher
  // is destroyed.
  catcher->AddRef();
  HRESULT hr = catcher->QueryInterface(IID_ICatcherControls, reinterpret_cast<void**>(controls));
  catcher->Release();
  if (SUCCEEDED(hr))
    (*controls)->SetHandler(handler);
  return hr;
}

CBrowserEventCatcher::~CBrowserEventCatcher() = default;

HRESULT CBrowserEventCatcher::GetTypeInfoCount(UINT*) {
  return E_NOTIMPL;
}

HRESULT CBrowserEventCatcher::GetTypeInfo(UINT, LCID, ITypeInfo** out) {
  if (out)
    *out = nullptr;
  return E_NOTIMPL;
}

HRESULT CBrowserEventCatcher::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT CBrowserEventCatcher::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT*) {
  CBrowserEventHandler* handler = handler_;
  // The handler is null after Detach, or when none was given; the event is then accepted without
  // effect.
  if (!handler)
    return S_OK;
  // The handler may release this catcher; keep it for the call.
  ovp::ComPtr<IDispatch> self(static_cast<IDispatch*>(this));
  switch (id) {
    case DISPID_BEFORENAVIGATE2: {
      bool cancel = false;
      handler->BeforeNavigate2(DispatchArg(Arg(params, 0)), StringArg(Arg(params, 1)), &cancel);
      // Cancel is the last of BeforeNavigate2's seven arguments and so sits at rgvarg[0]; with
      // fewer arguments that slot would be a different one. It is written after the handler
      // returns, as VARIANT_TRUE (-1) rather than 1.
      if (params && params->cArgs >= 7) {
        VARIANT& flag = params->rgvarg[0];
        if (flag.vt == (VT_BYREF | VT_BOOL) && flag.pboolVal)
          *flag.pboolVal = cancel ? VARIANT_TRUE : VARIANT_FALSE;
      }
      break;
    }
    case DISPID_ONQUIT:
      handler->OnQuit();
      break;
    case DISPID_DOCUMENTCOMPLETE:
      handler->DocumentComplete(DispatchArg(Arg(params, 0)), StringArg(Arg(params, 1)));
      break;
    case DISPID_WINDOWSTATECHANGED: {
      const LONG state = LongArg(Arg(params, 0));
      const LONG valid = LongArg(Arg(params, 1));
      // The second argument masks which bits of the first carry news. With the visible bit set in
      // |valid| and clear in |state| the handler gets false; with it clear in |valid| it is not
      // called at all.
      if (valid & OLECMDIDF_WINDOWSTATE_USERVISIBLE)
        handler->WindowStateChanged((state & OLECMDIDF_WINDOWSTATE_USERVISIBLE) != 0);
      break;
    }
    case DISPID_HTMLWINDOWEVENTS2_ONBLUR:
      handler->WindowBlur();
      break;
    case DISPID_HTMLWINDOWEVENTS2_ONFOCUS:
      handler->WindowFocus();
      break;
    case DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEOVER:
      if (auto element = SourceElement(params))
        handler->MouseOver(element.Get());
      break;
    case DISPID_HTMLDOCUMENTEVENTS2_ONMOUSEOUT:
      if (auto element = SourceElement(params))
        handler->MouseOut(element.Get());
      break;
    default:
      break;
  }
  return S_OK;
}

HRESULT CBrowserEventCatcher::SetHandler(CBrowserEventHandler* handler) {
  // A later handler is ignored without an error, since S_OK is returned either way. Detach empties
  // the slot, so a new handler can be set after it.
  if (!handler_)
    handler_ = handler;
  return S_OK;
}

HRESULT CBrowserEventCatcher::Connect(IConnectionPoint* point, std::unique_ptr<Connection>* out) {
  if (!point)
    return E_FAIL;
  DWORD cookie = 0;
  // The connection point holds a reference to its sink, so the catcher stays alive until Unadvise
  // is called with this cookie. |out| is written only on success.
  HRESULT hr = point->Advise(static_cast<IDispatch*>(this), &cookie);
  if (FAILED(hr))
    return hr;
  *out = std::make_unique<Connection>(point, cookie);
  return S_OK;
}

HRESULT CBrowserEventCatcher::AddBrowserConnection(IConnectionPoint* point) {
  std::unique_ptr<Connection> connection;
  HRESULT hr = Connect(point, &connection);
  if (SUCCEEDED(hr))
    browser_connections_.push_back(std::move(connection));
  return hr;
}

HRESULT CBrowserEventCatcher::SetBrowserConnection(IConnectionPoint* point) {
  std::unique_ptr<Connection> connection;
  HRESULT hr = Connect(point, &connection);
  // The new connection is advised before the old one is ended, so a failure leaves the old one
  // working.
  if (SUCCEEDED(hr)) {
    // A connection already held is given up properly before it is replaced.
    if (browser_connection_)
      browser_connection_->point->Unadvise(browser_connection_->cookie);
    browser_connection_ = std::move(connection);
  }
  return hr;
}

HRESULT CBrowserEventCatcher::AddPageConnection(IConnectionPoint* point) {
  std::unique_ptr<Connection> connection;
  HRESULT hr = Connect(point, &connection);
  if (SUCCEEDED(hr))
    page_connections_.push_back(std::move(connection));
  return hr;
}

void CBrowserEventCatcher::DisconnectList(std::vector<std::shared_ptr<Connection>>& list) {
  while (!list.empty()) {
    // Each connection leaves the list before its Unadvise, newest first, so a call that re-enters
    // during Unadvise cannot end the same one twice.
    std::shared_ptr<Connection> last = std::move(list.back());
    list.pop_back();
    last->point->Unadvise(last->cookie);
  }
}

HRESULT CBrowserEventCatcher::DisconnectPage() {
  DisconnectList(page_connections_);
  return S_OK;
}

HRESULT CBrowserEventCatcher::DisconnectBrowserList() {
  DisconnectList(browser_connections_);
  return S_OK;
}

HRESULT CBrowserEventCatcher::Detach() {
  // Moving the connection out first empties the member, so a second Detach finds nothing to
  // unadvise. The page and browser lists are not touched here.
  if (std::unique_ptr<Connection> connection = std::move(browser_connection_))
    connection->point->Unadvise(connection->cookie);
  handler_ = nullptr;
  return S_OK;
}

HRESULT AdviseCatcher(IUnknown* source, REFIID event_iid, bool single, ICatcherControls* controls) {
  if (!source || !controls)
    return E_POINTER;
  ovp::ComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
  if (FAILED(hr))
    return hr;
  ovp::ComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(event_iid, point.Put());
  if (FAILED(hr))
    return hr;
  // |single| matters only for DWebBrowserEvents2. Repeated single calls replace the held
  // connection, while the list calls add another one each time, even for the same point.
  if (event_iid == DIID_DWebBrowserEvents2)
    return single ? controls->SetBrowserConnection(point.Get())
                  : controls->AddBrowserConnection(point.Get());
  return controls->AddPageConnection(point.Get());
}

}  // namespace lumetra
