#pragma once

// The wall view a panel belongs to, for the panels the heads-up layer makes
// without one (status and about panels): the controller of the window the
// layer is in.
//
// Threading: the application thread only.

#include "src/core/ui/layer.h"
#include "src/core/ui/ui_controller.h"

namespace lumetra {

// Null while the layer is in no window, or in a window no UIController
// drives (test windows).
inline UIController* ControllerOf(const Layer* layer) {
  return layer ? dynamic_cast<UIController*>(layer->GetController()) : nullptr;
}

}  // namespace lumetra
