/*
 * Keeps a process-wide map from cookies to ObjRefs. Registering exports the object from the
 * calling apartment, and the stored reference keeps it exported until the cookie is revoked;
 * fetching imports a copy of that reference into the caller's apartment. The table is reached
 * through a class factory that hands out the same instance each time. The map's mutex is not held
 * while objects are queried, exported or imported.
 */
#include "platform/com/global_interface_table.h"

#include <map>
#include <mutex>

#include "platform/com/com_object.h"
#include "platform/com/marshal.h"

namespace ovp {
namespace {

constexpr HRESULT E_INVALIDCOOKIE = E_INVALIDARG;

// One per process, never destroyed (cookies stay valid for the life of the
// process), so it counts no references and is no live object.
class GlobalInterfaceTable final : public IGlobalInterfaceTable {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IGlobalInterfaceTable)
      return E_NOINTERFACE;
    *out = static_cast<IGlobalInterfaceTable*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) override {
    if (!cookie)
      return E_POINTER;
    *cookie = 0;
    if (!object)
      return E_INVALIDARG;
    ComPtr<IUnknown> face;
    HRESULT hr = object->QueryInterface(iid, face.PutVoid());
    // Asking first makes an unsupported |iid| fail here, not later in the apartment that fetches
    // it.
    if (FAILED(hr))
      return hr;
    ObjRef ref = ObjRef::Export(face.Get());
    if (!ref)
      return CO_E_NOTINITIALIZED;
    std::lock_guard<std::mutex> hold(lock_);
    *cookie = next_cookie_++;
    entries_.emplace(*cookie, Entry{iid, std::move(ref)});
    return S_OK;
  }

  HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override {
    // Declared before the guard, so it is destroyed after the unlock. Dropping the last claim can
    // release the object at once, and its destructor may call back into this table.
    ObjRef dropped;  // given back outside the lock
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(cookie);
    if (it == entries_.end())
      return E_INVALIDCOOKIE;
    dropped = std::move(it->second.ref);
    entries_.erase(it);
    return S_OK;
  }

  HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    ObjRef ref;
    {
      std::lock_guard<std::mutex> hold(lock_);
      auto it = entries_.find(cookie);
      if (it == entries_.end())
        return E_INVALIDCOOKIE;
      // The copy adds a claim of its own, so a revoke on another thread cannot drop the last one
      // before Import has finished.
      ref = it->second.ref;
    }
    return ref.Import(iid, out);
  }

 private:
  struct Entry {
    IID iid;
    ObjRef ref;
  };
  std::mutex lock_;
  // Cookies count up from 256, leaving 0 as the value a failed registration reports.
  DWORD next_cookie_ = 0x100;
  std::map<DWORD, Entry> entries_;
};

class TableFactory final : public ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    if (outer)
      return CLASS_E_NOAGGREGATION;
    // Creates nothing: each caller gets the same table.
    return Table()->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  static IGlobalInterfaceTable* Table() {
    static auto* table = new GlobalInterfaceTable;
    return table;
  }
};

}  // namespace

namespace internal {

HRESULT GetSystemClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (clsid != CLSID_StdGlobalInterfaceTable)
    return REGDB_E_CLASSNOTREG;
  // The query adds the caller's reference before the temporary holder drops its own; if the query
  // fails, the factory is deleted here.
  return MakeComObject<TableFactory>()->QueryInterface(iid, out);
}

}  // namespace internal
}  // namespace ovp
