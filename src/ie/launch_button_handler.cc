#include "src/ie/launch_button_handler.h"

#include <utility>

namespace lumetra {

CLaunchButtonHandler::~CLaunchButtonHandler() {
  if (site_)
    site_->Release();
}

HRESULT CLaunchButtonHandler::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IObjectWithSite) {
    *out = static_cast<IObjectWithSite*>(this);
  } else if (iid == IID_IOleCommandTarget) {
    *out = static_cast<IOleCommandTarget*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CLaunchButtonHandler::AddRef() {
  return static_cast<ULONG>(++refs_);
}

ULONG CLaunchButtonHandler::Release() {
  LONG left = --refs_;
  if (left == 0)
    delete this;
  return static_cast<ULONG>(left);
}

HRESULT CLaunchButtonHandler::QueryStatus(const GUID*, ULONG count, OLECMD* commands,
                                          OLECMDTEXT*) {
  if (count && !commands)
    return E_POINTER;
  for (ULONG i = 0; i < count; ++i)
    commands[i].cmdf = OLECMDF_SUPPORTED | OLECMDF_ENABLED;
  return S_OK;
}

HRESULT CLaunchButtonHandler::Exec(const GUID*, DWORD, DWORD, VARIANT*, VARIANT*) {
  return E_NOTIMPL;
}

HRESULT CLaunchButtonHandler::SetSite(IUnknown* site) {
  if (site == site_)
    return S_OK;
  if (site)
    site->AddRef();
  if (IUnknown* old = std::exchange(site_, site))
    old->Release();
  return S_OK;
}

HRESULT CLaunchButtonHandler::GetSite(REFIID, void**) {
  return E_FAIL;
}

}  // namespace lumetra
