/*
 * Compares two COM pointers by asking both for IUnknown, the one interface whose pointer COM
 * requires to be the same on each request to an object.
 */
#include "src/win/com_identity.h"

#include "platform/com/unknown.h"

namespace lumetra {

bool IsSameComObject(IUnknown* a, IUnknown* b) {
  if (!a || !b)
    return false;
  if (a == b)
    return true;
  IUnknown* ua = nullptr;
  IUnknown* ub = nullptr;
  bool same = false;
  if (SUCCEEDED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua))) &&
      SUCCEEDED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub))))
    same = ua == ub;
  if (ua)
    ua->Release();
  if (ub)
    ub->Release();
  return same;
}

}  // namespace lumetra
