#include <cstddef>
#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

// Script hands the plug-in text of any shape; every conversion of it must
// end in a value or an error code.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(data),
                                       static_cast<UINT>(size & ~size_t{1}));
  const VARTYPE targets[] = {VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2, VT_UI4,
                             VT_UI8, VT_R4, VT_R8, VT_BOOL, VT_BSTR, VT_DISPATCH};
  for (VARTYPE t : targets) {
    VARIANT out;
    VariantInit(&out);
    if (SUCCEEDED(VariantChangeType(&out, &text, VARIANT_ALPHABOOL, t))) {
      VARIANT back;
      VariantInit(&back);
      VariantChangeType(&back, &out, 0, VT_BSTR);
      VariantClear(&back);
    }
    VariantClear(&out);
  }
  ovp::ParseGuid(ovp::BstrView(text.bstrVal));
  VariantClear(&text);
  return 0;
}
