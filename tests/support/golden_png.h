#pragma once

// Comparing drawn pixels with the golden PNGs under tests/data/golden/.
// Pixels are the program's premultiplied 0xAARRGGBB; goldens are ordinary
// RGBA PNGs (straight alpha), so a channel may differ by one from rounding
// and the tolerance is at least 1. On a mismatch the drawn image and a diff
// (red where channels differ beyond the tolerance) are written to
// <build>/golden-diffs/. With OV_UPDATE_GOLDEN=1 in the environment the
// drawn image replaces the golden instead; look at it before committing.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "src/core/render/bitmap_buffer_base.h"

namespace ovtest {

struct GoldenTolerance {
  // The largest difference of any channel that still counts as equal.
  int channel = 1;
  // How many pixels may differ beyond it.
  int pixels = 0;
};

// |pixels|' width x height against tests/data/golden/<name>.png.
::testing::AssertionResult MatchesGolden(const lumetra::BitmapBufferBase& pixels,
                                         const std::string& name,
                                         GoldenTolerance tolerance = {});

// Writes |pixels| as an RGBA PNG; false when the file cannot be written.
bool WritePng(const lumetra::BitmapBufferBase& pixels, const std::string& path);
// Reads an RGBA (or RGB, gray) PNG into premultiplied pixels; null when the
// file is missing or no PNG.
std::unique_ptr<lumetra::BitmapBufferBase> ReadPng(const std::string& path);

}  // namespace ovtest
