#pragma once

// The class registry behind CoGetClassObject and CoCreateInstance. A class
// is looked up first among the class objects the host registered
// (CoRegisterClassObject), then among the in-process servers registered
// with ovp::RegisterInprocServer, whose library is loaded once with dlopen
// and asked through its exported DllGetClassObject. Safe from any thread;
// the calling thread must have initialised COM.

#include <string>

#include "platform/com/unknown.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER;

constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context, DWORD flags,
                              DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info, REFIID iid,
                         void** out);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

namespace ovp {

// Serves |clsid| from the shared library at |library_path|, as an
// InprocServer32 registration would. Replaces an earlier registration.
void RegisterInprocServer(REFCLSID clsid, const std::string& library_path);
void UnregisterInprocServer(REFCLSID clsid);

}  // namespace ovp
