#include "src/ie/orvella_active_x.h"

#include "platform/com/bstr.h"
#include "src/ie/client_version.h"

namespace lumetra {

OrvellaActiveX::OrvellaActiveX()
    : DualDispatchObj(IID_IOrvellaObject, CLSID_OrvellaControl, DIID_DOrvellaEvents) {}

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
