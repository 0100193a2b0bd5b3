#pragma once

// The wall view a panel belongs to, for the panels the heads-up layer makes
// without one (status and about panels): the controller of the window the
// layer is in.
//
// Threading: the application thread only.

#include <cstdint>

#include "src/core/service/stats_log.h"
#include "src/core/toolkit/layer.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

// Null while the layer is in no window, or in a window no UIController
// drives (test windows).
inline UIController* ControllerOf(const Layer* layer) {
  return layer ? dynamic_cast<UIController*>(layer->GetController()) : nullptr;
}

// Files a click of a panel's button in the view's usage log.
inline void LogPanelClick(UIController* controller, int32_t button) {
  if (StatsLog* log = controller ? controller->GetStatsLog() : nullptr)
    log->LogButtonClick(button);
}

}  // namespace lumetra
