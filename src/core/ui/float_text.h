#pragma once

// The decimal text of a float as the interface writes sizes into system
// properties: nine significant digits, no decimal point for a whole number,
// the same in every locale.

#include <string>

namespace lumetra {

std::u16string FloatToWideString(float value);

}  // namespace lumetra
