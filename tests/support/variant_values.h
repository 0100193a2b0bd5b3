#pragma once

// Argument values for tests that call through IDispatch.

#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace ovtest {

// A VT_BSTR VARIANT owning a copy of |text|; the caller clears it.
inline VARIANT Text(const char16_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

}  // namespace ovtest
