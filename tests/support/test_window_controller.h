#pragma once

// A window controller for tests: it owns a focus chain and records what the
// window tells the tooltip manager and the controller, in order.

#include <string>
#include <vector>

#include "src/core/render/window_controller.h"
#include "src/core/toolkit/focus_chain.h"

namespace ovtest {

class TestWindowController : public lumetra::WindowController {
 public:
  lumetra::FocusChain* GetFocusChain() override { return &focus_chain; }
  lumetra::Window* GetWindow() override { return window; }
  // Counts, and switches |window| as the UI controller does.
  void ToggleFullScreen() override;
  void CheckTooltipHoverDelay(lumetra::Layer* layer, lumetra::Window* window) override;
  void TooltipHoverChanged(double time, lumetra::Layer* old_layer,
                           lumetra::Layer* new_layer) override;
  bool IsShowingTooltipOf(lumetra::Layer* layer) override { return layer && layer == tooltip_shown_for; }
  void HideTooltip() override;
  bool IsSelectedItemFlash() override { return selected_item_is_flash; }
  void StoreWindowSize(float width, float height) override;
  void MainLayersNeedLayout() override { ++main_layout_requests; }

  lumetra::FocusChain focus_chain;
  lumetra::Window* window = nullptr;
  int full_screen_toggles = 0;
  bool selected_item_is_flash = false;
  lumetra::Layer* tooltip_shown_for = nullptr;
  std::vector<lumetra::Layer*> hover_delay_checks;
  std::vector<std::string> tooltip_trace;
  float stored_width = 0, stored_height = 0;
  int main_layout_requests = 0;
};

}  // namespace ovtest
