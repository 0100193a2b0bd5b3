/*
 * Records a window's calls as counters, pointers and text lines that a test can inspect; only the
 * full-screen toggle is also passed on, when a window is set.
 */
#include "tests/support/test_window_controller.h"

#include <sstream>

#include "src/core/render/window.h"

namespace ovtest {

void TestWindowController::CheckTooltipHoverDelay(lumetra::Layer* layer, lumetra::Window*) {
  hover_delay_checks.push_back(layer);
}

void TestWindowController::TooltipHoverChanged(double time, lumetra::Layer* old_layer,
                                               lumetra::Layer* new_layer) {
  // The layers are reduced to 1 or 0 for present or null: time 0.5 from no layer to some layer
  // gives "hover 0.5 0 1".
  std::ostringstream s;
  s << "hover " << time << ' ' << (old_layer != nullptr) << ' ' << (new_layer != nullptr);
  tooltip_trace.push_back(s.str());
}

void TestWindowController::HideTooltip() {
  tooltip_trace.push_back("hide");
  tooltip_shown_for = nullptr;
}

void TestWindowController::ToggleFullScreen() {
  ++full_screen_toggles;
  if (window)
    window->ToggleFullScreen();
}

void TestWindowController::StoreWindowSize(float width, float height) {
  stored_width = width;
  stored_height = height;
}

}  // namespace ovtest
