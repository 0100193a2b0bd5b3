#include "src/core/app/com_apartment.h"

namespace lumetra {

// The apartment calls go here once platform/com offers CoInitializeEx; until
// then a thread has nothing to enter.
void InitializeThreadApartment() {}

void UninitializeThreadApartment() {}

}  // namespace lumetra
