#pragma once

// How an image or a button sizes its media: the natural size scaled by a
// scale mode between the minimum and the maximum it is offered. Media with a
// natural side of one unit or less give nothing (the result stays zero).

#include "src/core/layout/layout_context.h"
#include "src/core/layout/layout_geometry.h"
#include "src/core/layout/style_values.h"

namespace orvella_layout {

// Writes the minimum, preferred and final size into |result|. |auto_size|
// is the measuring context's mode: along an auto-sized axis the media fills
// the maximum only as far as it can without enlarging.
void ComputeImageSize(const LayoutSize& minimum, const LayoutSize& maximum,
                      const LayoutSize& natural, ScaleMode mode, AutoSizeMode auto_size,
                      MeasureResult& result);

}  // namespace orvella_layout
