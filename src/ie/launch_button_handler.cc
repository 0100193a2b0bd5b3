#include "src/ie/launch_button_handler.h"

namespace lumetra {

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
  site_ = site;
  return S_OK;
}

HRESULT CLaunchButtonHandler::GetSite(REFIID, void**) {
  return E_FAIL;
}

}  // namespace lumetra
