/*
 * Lets a script host discover an object's event interface, subscribe to it and receive its events.
 * The object is its own connection point: FindConnectionPoint returns this same object, Advise
 * stores the caller's IDispatch in sinks_, and FireEvent calls what is stored there. sinks_ has no
 * lock, so advising, unadvising and firing must stay on one thread. Each entry owns one reference,
 * which Unadvise or the destructor releases.
 */
#include "src/ie/dispatch_event_obj.h"

#include <algorithm>

#include "platform/com/com_ptr.h"

namespace lumetra {

CDispatchEventObj::CDispatchEventObj(REFIID dual_iid, REFCLSID coclass_id, REFIID events_iid)
    : CDispatchObj(dual_iid),
      coclass_id_(coclass_id),
      events_iid_(events_iid),
      creating_thread_(std::this_thread::get_id()) {}

// Sinks still advised hold a reference each, given back here.
CDispatchEventObj::~CDispatchEventObj() {
  // The list is moved out first, so a sink whose Release calls back into this object finds no
  // entries that are already being released.
  std::vector<Sink> sinks = std::move(sinks_);
  for (Sink& s : sinks)
    s.sink->Release();
}

HRESULT CDispatchEventObj::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  if (iid == IID_IConnectionPointContainer) {
    *out = static_cast<IConnectionPointContainer*>(this);
  } else if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2) {
    *out = static_cast<IProvideClassInfo2*>(this);
  } else {
    // The base sets *out to null when it does not know the interface either.
    return CDispatchObj::QueryInterface(iid, out);
  }
  AddRef();
  return S_OK;
}

// Hosts ask about the event interface as well as the dispatch ones, so it has to pass here or the
// safety queries would answer E_NOINTERFACE for it.
bool CDispatchEventObj::IsSafetyInterface(REFIID iid) const {
  return iid == events_iid_ || CDispatchObj::IsSafetyInterface(iid);
}

HRESULT CDispatchEventObj::GetClassInfo(ITypeInfo** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  // The coclass description is looked up afresh on each call; the cache in the base holds the dual
  // interface's description, which is a different one.
  ovp::ComPtr<ITypeLib> lib;
  HRESULT hr = LoadModuleTypeLib(lib.Put());
  if (FAILED(hr))
    return hr;
  return lib->GetTypeInfoOfGuid(coclass_id_, out);
}

HRESULT CDispatchEventObj::GetGUID(DWORD kind, GUID* out) {
  // The default source interface is the one kind of GUID known here; it tells a host which
  // interface to pass to FindConnectionPoint.
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID || !out)
    return E_INVALIDARG;
  *out = events_iid_;
  return S_OK;
}

HRESULT CDispatchEventObj::EnumConnectionPoints(IEnumConnectionPoints** out) {
  if (out)
    *out = nullptr;
  return E_NOTIMPL;
}

HRESULT CDispatchEventObj::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  if (!out)
    return E_POINTER;
  // IDispatch is accepted too, for callers that know the sink is a dispatch object but not the
  // event interface's own id.
  if (iid != events_iid_ && iid != IID_IDispatch) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  *out = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

HRESULT CDispatchEventObj::GetConnectionInterface(IID* iid) {
  if (!iid)
    return E_POINTER;
  *iid = events_iid_;
  return S_OK;
}

HRESULT CDispatchEventObj::GetConnectionPointContainer(IConnectionPointContainer** out) {
  // QueryInterface handles a null |out| and adds the reference the caller must release.
  return QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(out));
}

// A cookie stays with its sink until it is unadvised, and the smallest
// cookie no sink holds is given next, so unadvising the latest sink and
// advising again gives its cookie back.
HRESULT CDispatchEventObj::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie)
    return E_POINTER;
  // The reference this query adds is the one the list keeps, so there is no AddRef before the push
  // and a failed query leaves nothing to undo.
  IDispatch* dispatch = nullptr;
  HRESULT hr = sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  if (FAILED(hr))
    return hr;
  // With cookies 1 and 3 held, the search stops at 2. Counting from 1 keeps 0 free to mean no
  // connection.
  DWORD next = 1;
  while (std::any_of(sinks_.begin(), sinks_.end(),
                     [next](const Sink& s) { return s.cookie == next; }))
    ++next;
  sinks_.push_back({next, dispatch});
  *cookie = next;
  return S_OK;
}

HRESULT CDispatchEventObj::Unadvise(DWORD cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->cookie == cookie) {
      IDispatch* sink = it->sink;
      // The entry leaves the list before Release, which may run foreign code that advises or
      // unadvises here and would invalidate the iterator.
      sinks_.erase(it);
      sink->Release();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT CDispatchEventObj::EnumConnections(IEnumConnections** out) {
  if (out)
    *out = nullptr;
  return E_NOTIMPL;
}

void CDispatchEventObj::FireEvent(DISPID dispid, DISPPARAMS* arguments) {
  // A sink may unadvise (itself or others) while it handles the event; the
  // ones advised when the event was raised are each called once.
  std::vector<ovp::ComPtr<IDispatch>> sinks;
  // A sink advised by a handler during this event is not in the copy and first hears the next
  // event.
  for (const Sink& s : sinks_)
    sinks.emplace_back(s.sink);
  // Stands in for null |arguments|, so a sink is handed a valid, empty parameter block.
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  for (const auto& sink : sinks) {
    sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                 arguments ? arguments : &none, nullptr, nullptr, nullptr);
  }
}

}  // namespace lumetra
