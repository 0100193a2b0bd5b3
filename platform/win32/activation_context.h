#pragma once

// Activation contexts: a manifest made active on one thread for a stretch of
// code, so what is created there binds to the assemblies it names. Linux has
// no side-by-side assemblies; we keep the manifests a module carries (as its
// manifest resources would be) and the per-thread stack of active ones, so
// code that activates a context behaves and can be checked as on Windows.

#include <string>

#include "platform/win32/win_types.h"

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

constexpr DWORD ACTCTX_FLAG_RESOURCE_NAME_VALID = 0x8;
constexpr DWORD ACTCTX_FLAG_HMODULE_VALID = 0x80;


struct ACTCTXW {
  ULONG cbSize;
  DWORD dwFlags;
  LPCWSTR lpSource;
  USHORT wProcessorArchitecture;
  WORD wLangId;
  LPCWSTR lpAssemblyDirectory;
  LPCWSTR lpResourceName;
  LPCWSTR lpApplicationName;
  HMODULE hModule;
};

// A context from the manifest resource that |context| names inside its
// module; INVALID_HANDLE_VALUE when there is none.
HANDLE CreateActCtxW(const ACTCTXW* context);
// Makes |context| the calling thread's innermost active context.
BOOL ActivateActCtx(HANDLE context, ULONG_PTR* cookie);
// Ends the activation of |cookie|, which must be the innermost one.
BOOL DeactivateActCtx(DWORD flags, ULONG_PTR cookie);
void ReleaseActCtx(HANDLE context);

namespace ovp {

// Records |manifest| as the manifest resource |id| of |module|.
void RegisterManifestResource(HMODULE module, WORD id, std::string manifest);
// The manifest of the calling thread's innermost active context; empty when
// none is active.
std::string ActiveManifest();

}  // namespace ovp
