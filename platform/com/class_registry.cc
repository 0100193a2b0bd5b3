/*
 * Finds class factories by CLSID and creates objects from them. CoCreateInstance goes through
 * CoGetClassObject, which asks the system's classes, then the objects the host registered, then
 * the library path recorded for the class. One process-wide registry behind a single mutex holds
 * the host objects, paths and loaded entry points. Factories and library entry points are called
 * after the lock is dropped, since they may come back into these functions.
 */
#include "platform/com/class_registry.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/global_interface_table.h"

namespace {

typedef HRESULT (*DllGetClassObjectFn)(REFCLSID, REFIID, LPVOID*);

// Orders by raw bytes, not by a GUID's printed form; the map needs only a consistent order.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const {
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
  }
};

struct HostClass {
  DWORD cookie;
  CLSID clsid;
  DWORD context;
  ovp::ComPtr<IUnknown> object;
};

struct Registry {
  std::mutex lock;
  std::vector<HostClass> host_classes;
  DWORD next_cookie = 1;
  std::map<CLSID, std::string, GuidLess> servers;
  // Loaded libraries stay loaded: their objects may live anywhere.
  std::map<std::string, DllGetClassObjectFn> loaded;
};

// Never deleted, so calls made during process exit still find a live registry.
Registry& GetRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

HRESULT FromInprocServer(const std::string& path, REFCLSID clsid, REFIID iid, void** out) {
  Registry& r = GetRegistry();
  DllGetClassObjectFn entry = nullptr;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.loaded.find(path);
    if (it != r.loaded.end()) {
      entry = it->second;
    } else {
      // A failed load or a missing entry point is not recorded, so the next request tries again.
      void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module)
        return CO_E_DLLNOTFOUND;
      entry = reinterpret_cast<DllGetClassObjectFn>(dlsym(module, "DllGetClassObject"));
      if (!entry)
        return CO_E_ERRORINDLL;
      r.loaded[path] = entry;
    }
  }
  return entry(clsid, iid, out);
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context, DWORD,
                              DWORD* cookie) {
  if (!object || !cookie)
    return E_INVALIDARG;
  if (ovp::ComInitCount() == 0)
    return CO_E_NOTINITIALIZED;
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  *cookie = r.next_cookie++;
  // The entry holds a reference to the object until its cookie is revoked.
  r.host_classes.push_back({*cookie, clsid, context, ovp::ComPtr<IUnknown>(object)});
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  Registry& r = GetRegistry();
  ovp::ComPtr<IUnknown> released;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    for (auto it = r.host_classes.begin(); it != r.host_classes.end(); ++it) {
      if (it->cookie == cookie) {
        // Released outside the lock: the object may call back in.
        released = std::move(it->object);
        r.host_classes.erase(it);
        return S_OK;
      }
    }
  }
  return CO_E_OBJNOTREG;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** out) {
  if (!out)
    return E_INVALIDARG;
  *out = nullptr;
  if (ovp::ComInitCount() == 0)
    return CO_E_NOTINITIALIZED;
  // The system's own classes come before anything registered.
  HRESULT system = ovp::internal::GetSystemClassObject(clsid, iid, out);
  // Any other answer is final, failures included: an E_NOINTERFACE here would not fall through to
  // a host class.
  if (system != REGDB_E_CLASSNOTREG)
    return system;
  Registry& r = GetRegistry();
  ovp::ComPtr<IUnknown> host;
  std::string path;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    for (const HostClass& c : r.host_classes) {
      // One shared context bit is enough, and among duplicates the earliest registration still
      // listed wins.
      if (c.clsid == clsid && (c.context & context)) {
        // This reference keeps the object alive if another thread revokes it before the
        // QueryInterface below.
        host = c.object;
        break;
      }
    }
    if (!host && (context & CLSCTX_INPROC_SERVER)) {
      auto it = r.servers.find(clsid);
      if (it != r.servers.end())
        path = it->second;
    }
  }
  if (host)
    return host->QueryInterface(iid, out);
  // Also taken when a path is recorded but the caller did not ask for CLSCTX_INPROC_SERVER.
  if (path.empty())
    return REGDB_E_CLASSNOTREG;
  return FromInprocServer(path, clsid, iid, out);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  ovp::ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.PutVoid());
  if (FAILED(hr))
    return hr;
  return factory->CreateInstance(outer, iid, out);
}

namespace ovp {

void RegisterInprocServer(REFCLSID clsid, const std::string& library_path) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.servers[clsid] = library_path;
}

void UnregisterInprocServer(REFCLSID clsid) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  // Only later lookups change; a library already loaded stays loaded, and its entry point stays
  // cached by path.
  r.servers.erase(clsid);
}

}  // namespace ovp
