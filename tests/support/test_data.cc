/*
 * Reads fixtures in binary mode from the source tree, so the bytes arrive unchanged from any
 * working directory.
 */
#include "tests/support/test_data.h"

#include <fstream>
#include <sstream>

namespace ovtest {

std::string ReadTestData(const std::string& path) {
  std::ifstream in(std::string(OV_SOURCE_DIR) + "/tests/data/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace ovtest
