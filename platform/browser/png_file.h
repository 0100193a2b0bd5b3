#pragma once

// Writes the browser's screenshots: 8-bit RGBA pixels, rows from the top, as
// a PNG file.

#include <cstdint>
#include <string>

namespace ovp {

// False, with |error| saying why, when the file cannot be written.
bool WriteRgbaPng(const std::string& path, const uint8_t* rgba, int width, int height,
                  std::string* error);

}  // namespace ovp
