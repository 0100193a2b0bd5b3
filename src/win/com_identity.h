#pragma once

// COM identity: two interface pointers are one object when they give the
// same IUnknown. On the thread that may use both pointers.

struct IUnknown;

namespace lumetra {

// True when both point into one COM object.
bool IsSameComObject(IUnknown* a, IUnknown* b);

}  // namespace lumetra
