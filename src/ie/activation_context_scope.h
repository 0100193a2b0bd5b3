#pragma once

// Activates the library's own manifest (resource 2 of its module) on the
// calling thread for the scope's lifetime, so a dialog shown inside it gets
// the common controls the manifest asks for. When the context cannot be
// created nothing is activated and the scope does nothing.

#include "platform/win32/win_types.h"

namespace lumetra {

class ActivationContextScope {
 public:
  ActivationContextScope();
  // The manifest of |module| instead of the library's.
  explicit ActivationContextScope(HMODULE module);
  ActivationContextScope(const ActivationContextScope&) = delete;
  ActivationContextScope& operator=(const ActivationContextScope&) = delete;
  ~ActivationContextScope();

  bool active() const;

 private:
  HANDLE context_;
  ULONG_PTR cookie_ = 0;
};

// Carries the library's manifest with |module|, as its resource would be.
void RegisterLibraryManifest(HMODULE module);

}  // namespace lumetra
