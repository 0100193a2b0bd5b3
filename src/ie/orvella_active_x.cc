#include "src/ie/orvella_active_x.h"

#include "platform/com/bstr.h"
#include "src/ie/client_version.h"

namespace lumetra {

OrvellaActiveX::OrvellaActiveX()
    : CDispatchEventObj(IID_IOrvellaObject, CLSID_OrvellaControl, DIID_DOrvellaEvents) {}

HRESULT OrvellaActiveX::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  if (iid == IID_IDispatch || iid == IID_IOrvellaObject) {
    *out = static_cast<IOrvellaObject*>(this);
    AddRef();
    return S_OK;
  }
  return CDispatchEventObj::QueryInterface(iid, out);
}

HRESULT OrvellaActiveX::GetTypeInfoCount(UINT* count) {
  return CDispatchObj::GetTypeInfoCount(count);
}

HRESULT OrvellaActiveX::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) {
  return CDispatchObj::GetTypeInfo(index, lcid, out);
}

HRESULT OrvellaActiveX::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                      DISPID* ids) {
  return CDispatchObj::GetIDsOfNames(iid, names, count, lcid, ids);
}

HRESULT OrvellaActiveX::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* exception, UINT* arg_error) {
  return CDispatchObj::Invoke(id, iid, lcid, flags, params, result, exception, arg_error);
}

HRESULT OrvellaActiveX::get_feed(BSTR*) {
  return E_NOTIMPL;
}

HRESULT OrvellaActiveX::put_feed(BSTR) {
  return E_NOTIMPL;
}

HRESULT OrvellaActiveX::get_feedTitle(BSTR*) {
  return E_NOTIMPL;
}

HRESULT OrvellaActiveX::get_version(BSTR* version) {
  if (!version)
    return E_POINTER;
  *version = SysAllocString(kClientVersionText);
  return *version ? S_OK : E_OUTOFMEMORY;
}

HRESULT OrvellaActiveX::registerServices() {
  return E_NOTIMPL;
}

}  // namespace lumetra
