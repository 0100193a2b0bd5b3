// The library's two exported COM entries. The browser finds them by name.

#include "platform/com/com_types.h"

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                 REFIID iid,
                                                                 LPVOID* out) {
  (void)clsid;
  (void)iid;
  if (out)
    *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

// The library is never unloaded while the process lives.
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return S_FALSE;
}

}  // extern "C"
