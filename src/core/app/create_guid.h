#pragma once

// New 128-bit identifiers (installation and object ids).

#include "platform/com/com_types.h"

namespace lumetra {

// A new random GUID; all zeros in the unlikely case the generator fails.
GUID CreateGuid();

}  // namespace lumetra
