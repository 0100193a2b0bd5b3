#include "src/ie/dll_module.h"

#include "common/class_ids.h"
#include "platform/com/type_description.h"
#include "platform/win32/module.h"
#include "src/ie/activation_context_scope.h"
#include "src/ie/class_factory.h"
#include "src/ie/type_library.h"

namespace {

HINSTANCE g_module = nullptr;
std::recursive_mutex* g_module_lock = nullptr;

// Linux has no loader call into the library; a constructor stands in for
// the process-attach call.
__attribute__((constructor(101))) void AttachProcess() {
  DllMain(ovp::ModuleFromAddress(reinterpret_cast<const void*>(&AttachProcess)),
          DLL_PROCESS_ATTACH, nullptr);
}

template <typename Factory>
HRESULT ServeFactory(REFIID iid, LPVOID* out) {
  Factory* factory = new (std::nothrow) Factory;
  if (!factory)
    return E_OUTOFMEMORY;
  // The factory starts at zero references; a failed query destroys it.
  HRESULT hr = factory->QueryInterface(iid, out);
  if (FAILED(hr))
    delete factory;
  return hr;
}

}  // namespace

BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = module;
    g_module_lock = new std::recursive_mutex;
    // The type library and the manifest travel with the module, as its
    // resources would.
    ovp::RegisterTypeLibrary(module, &lumetra::LumetraTypeLibrary());
    lumetra::RegisterLibraryManifest(module);
  }
  return TRUE;
}

extern "C" {

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (clsid == lumetra::CLSID_LumetraBho)
    return ServeFactory<lumetra::CLumetraBhoFactory>(iid, out);
  if (clsid == lumetra::CLSID_OrvellaContext)
    return ServeFactory<lumetra::OrvellaContextFactory>(iid, out);
  if (clsid == lumetra::CLSID_LaunchButtonHandler)
    return ServeFactory<lumetra::CLaunchButtonHandlerFactory>(iid, out);
  if (clsid == lumetra::CLSID_OrvellaActiveX)
    return ServeFactory<lumetra::OrvellaActiveXFactory>(iid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// The library is never unloaded while the process lives.
HRESULT DllCanUnloadNow() {
  return S_FALSE;
}

}  // extern "C"

namespace lumetra {

std::recursive_mutex& ModuleLock() {
  return *g_module_lock;
}

HINSTANCE GetModuleInstance() {
  return g_module;
}

}  // namespace lumetra
