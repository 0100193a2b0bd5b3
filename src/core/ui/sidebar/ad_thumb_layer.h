#pragma once

// The sponsored-thumbnail strip of the lower bar in the detail view. A first
// form: the bar gives it its bounds, tooltip and opacity; the thumbnails it
// shows come with the custom-UI layouts that fill it.
//
// Threading: the application thread only.

#include "src/core/ui/layer_2d.h"

namespace lumetra {

class AdThumbLayer : public Layer2D {};

}  // namespace lumetra
