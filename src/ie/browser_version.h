#pragma once

// The hosting browser's version.

#include <string>

namespace lumetra {

// The browser's version text ("8.0.6001.18702"); false when unknown.
bool ReadIEVersionString(std::u16string* text);
// 6, 7 or 8 from the first digit of the version text, 0 otherwise.
int GetIEMajorVersion();

}  // namespace lumetra
