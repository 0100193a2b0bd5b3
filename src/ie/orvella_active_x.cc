#include "src/ie/orvella_active_x.h"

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
  return GetClientVersionBstr(version);
}

HRESULT OrvellaActiveX::registerServices() {
  return E_NOTIMPL;
}

}  // namespace lumetra
