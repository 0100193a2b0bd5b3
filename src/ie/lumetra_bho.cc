#include "src/ie/lumetra_bho.h"

#include <utility>

namespace lumetra {

CLumetraBho::~CLumetraBho() {
  if (site_)
    site_->Release();
}

HRESULT CLumetraBho::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IObjectWithSite) {
    *out = static_cast<IObjectWithSite*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG CLumetraBho::AddRef() {
  return static_cast<ULONG>(++refs_);
}

ULONG CLumetraBho::Release() {
  LONG left = --refs_;
  if (left == 0)
    delete this;
  return static_cast<ULONG>(left);
}

HRESULT CLumetraBho::SetSite(IUnknown* site) {
  if (site == site_)
    return S_OK;
  if (site)
    site->AddRef();
  if (IUnknown* old = std::exchange(site_, site))
    old->Release();
  return S_OK;
}

HRESULT CLumetraBho::GetSite(REFIID, void**) {
  return E_FAIL;
}

}  // namespace lumetra
