/*
 * Gives the factories their shared identity and reference counting, and binds each concrete
 * factory to the class it creates through CreateObject.
 */
#include "src/ie/class_factory.h"

#include "src/ie/launch_button_handler.h"
#include "src/ie/lumetra_bho.h"
#include "src/ie/orvella_active_x.h"
#include "src/ie/orvella_context.h"

namespace lumetra {

HRESULT ClassFactory::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *out = static_cast<IClassFactory*>(this);
    // The count starts at zero, so a successful query supplies the first reference. A failed one
    // adds none and does not destroy the factory, which is left to whoever made it.
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() {
  return static_cast<ULONG>(++refs_);
}

ULONG ClassFactory::Release() {
  // The result is kept in a local because the object, and |refs_| with it, is gone after the
  // delete.
  LONG left = --refs_;
  if (left == 0)
    delete this;
  return static_cast<ULONG>(left);
}

HRESULT ClassFactory::LockServer(BOOL) {
  return E_NOTIMPL;
}

HRESULT CLumetraBhoFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CLumetraBho>(outer, iid, out);
}

HRESULT OrvellaContextFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<OrvellaContext>(outer, iid, out);
}

HRESULT CLaunchButtonHandlerFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<CLaunchButtonHandler>(outer, iid, out);
}

HRESULT OrvellaActiveXFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  return CreateObject<OrvellaActiveX>(outer, iid, out);
}

}  // namespace lumetra
