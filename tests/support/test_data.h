#pragma once

// The fixture files under tests/data/, read whole.

#include <string>

namespace ovtest {

// The bytes of tests/data/<path>; empty when the file cannot be read.
std::string ReadTestData(const std::string& path);

}  // namespace ovtest
