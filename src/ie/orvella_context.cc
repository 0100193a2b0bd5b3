#include "src/ie/orvella_context.h"

#include "platform/com/bstr.h"
#include "src/ie/client_version.h"

namespace lumetra {

OrvellaContext::OrvellaContext() : CDispatchObj(IID_IOrvellaContext) {}

HRESULT OrvellaContext::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  if (iid == IID_IDispatch || iid == IID_IOrvellaContext) {
    *out = static_cast<IOrvellaContext*>(this);
    AddRef();
    return S_OK;
  }
  return CDispatchObj::QueryInterface(iid, out);
}

HRESULT OrvellaContext::GetTypeInfoCount(UINT* count) {
  return CDispatchObj::GetTypeInfoCount(count);
}

HRESULT OrvellaContext::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) {
  return CDispatchObj::GetTypeInfo(index, lcid, out);
}

HRESULT OrvellaContext::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                      DISPID* ids) {
  return CDispatchObj::GetIDsOfNames(iid, names, count, lcid, ids);
}

HRESULT OrvellaContext::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* exception, UINT* arg_error) {
  return CDispatchObj::Invoke(id, iid, lcid, flags, params, result, exception, arg_error);
}

bool OrvellaContext::IsSiteAllowed() {
  return true;
}

HRESULT OrvellaContext::get_version(BSTR* version) {
  if (!version)
    return E_POINTER;
  *version = SysAllocString(kClientVersionText);
  return *version ? S_OK : E_OUTOFMEMORY;
}

HRESULT OrvellaContext::launch(BSTR, BSTR, BSTR) {
  return E_NOTIMPL;
}

HRESULT OrvellaContext::login(BSTR, BSTR, BSTR) {
  return E_NOTIMPL;
}

HRESULT OrvellaContext::getConfigProperty(BSTR, BSTR*) {
  return E_NOTIMPL;
}

HRESULT OrvellaContext::setConfigProperty(BSTR, BSTR) {
  return E_NOTIMPL;
}

HRESULT OrvellaContext::queryService(BSTR, VARIANT*) {
  return E_NOTIMPL;
}

HRESULT OrvellaContext::registerService(BSTR, IDispatch*) {
  return E_NOTIMPL;
}

HRESULT OrvellaContext::invoke(IDispatch*, BSTR, IDispatch*, VARIANT*) {
  return E_NOTIMPL;
}

HRESULT OrvellaContext::invokeAsync(IDispatch*, BSTR, IDispatch*) {
  return E_NOTIMPL;
}

}  // namespace lumetra
