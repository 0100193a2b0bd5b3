#pragma once

// The process's global interface table: an interface registered from its
// apartment under a cookie can be fetched by any apartment, as a proxy or
// (in its own apartment) as the object itself, until the cookie is revoked.
// The table itself is free-threaded; CoCreateInstance of
// CLSID_StdGlobalInterfaceTable gives the one table of the process.

#include "platform/com/unknown.h"

// {00000323-0000-0000-C000-000000000046}
inline constexpr CLSID CLSID_StdGlobalInterfaceTable = {
    0x00000323, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000146-0000-0000-C000-000000000046}
inline constexpr IID IID_IGlobalInterfaceTable = {
    0x00000146, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IGlobalInterfaceTable : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IGlobalInterfaceTable;
  virtual HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) = 0;
  virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
  virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** out) = 0;

 protected:
  ~IGlobalInterfaceTable() = default;
};

namespace ovp::internal {
// The class object of CLSID_StdGlobalInterfaceTable, for the class registry.
HRESULT GetSystemClassObject(REFCLSID clsid, REFIID iid, void** out);
}  // namespace ovp::internal
