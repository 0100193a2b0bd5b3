#pragma once

// The installed codecs of gdk-pixbuf's loaders that the second decoder path
// uses: BMP, ICO and TIFF. Each is matched by the signature patterns its
// loader registered, and decodes through that loader only, so no other
// installed loader ever sees outside data. A loader decodes a whole frame at
// once; frames larger than kMaxWholeFramePixels are refused from their
// header, before any pixel memory is taken.
//
// Threading: see codec_framework.h.

#include <memory>
#include <vector>

#include "src/core/render/codec_framework.h"

namespace lumetra {

// The codecs of the loaders among "bmp", "ico" and "tiff" that are
// installed, in that order.
std::vector<std::unique_ptr<InstalledCodec>> MakePixbufCodecs();

}  // namespace lumetra
