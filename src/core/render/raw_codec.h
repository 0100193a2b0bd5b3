#pragma once

// The camera raw codec of the second decoder path, over LibRaw. A raw file
// is shown by the picture its camera embedded in it (a JPEG or an 8-bit RGB
// preview), turned by the raw's own orientation; the sensor data is never
// developed, so a raw without a preview gives no picture. The frame size
// reported is the sensor image's.
//
// Threading: see codec_framework.h (LibRaw's reentrant form is used).

#include <memory>

#include "src/core/render/codec_framework.h"

namespace lumetra {

std::unique_ptr<InstalledCodec> MakeRawCodec();

}  // namespace lumetra
