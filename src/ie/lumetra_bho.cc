#include "src/ie/lumetra_bho.h"

namespace lumetra {

HRESULT CLumetraBho::SetSite(IUnknown* site) {
  site_ = site;
  return S_OK;
}

HRESULT CLumetraBho::GetSite(REFIID, void**) {
  return E_FAIL;
}

}  // namespace lumetra
