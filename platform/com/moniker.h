#pragma once

// URL monikers as a hosted control asks its client site for one: a name
// for the address of what it shows. Only the display name is offered;
// binding goes through the system's own HTTP client, never a moniker.

#include <cstddef>

#include "platform/com/unknown.h"

// {0000000F-0000-0000-C000-000000000046}
inline constexpr IID IID_IMoniker = {
    0x0000000f, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The address is kept as given, not made canonical.
constexpr DWORD URL_MK_LEGACY = 0;
constexpr DWORD URL_MK_UNIFORM = 1;

struct IBindCtx;

struct IMoniker : IUnknown {
  using Base = IUnknown;
  static constexpr const IID& kIid = IID_IMoniker;
  // The name in memory of CoTaskMemAlloc; the caller frees it.
  virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) = 0;

 protected:
  ~IMoniker() = default;
};

// A moniker named by |url| (|context| must be null: relative names are
// not resolved); E_INVALIDARG for a null or empty URL.
HRESULT CreateURLMonikerEx(IMoniker* context, LPCWSTR url, IMoniker** out, DWORD flags);

// The task allocator: memory handed between objects and freed by the
// receiver.
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* memory);
