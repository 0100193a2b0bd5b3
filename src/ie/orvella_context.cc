#include "src/ie/orvella_context.h"

namespace lumetra {

OrvellaContext::OrvellaContext() : DualDispatchObj(IID_IOrvellaContext) {}

bool OrvellaContext::IsSiteAllowed() {
  return true;
}

HRESULT OrvellaContext::get_version(BSTR* version) {
  return GetClientVersionBstr(version);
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
