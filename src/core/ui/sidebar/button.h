#pragma once

// An image button of the tool bars and panels. A first form: it keeps the
// states the bars switch (hidden, enabled, pressed) and runs its click
// action on a press released over it; its images and drawing come with the
// shared controls.
//
// Threading: the application thread only.

#include <functional>

#include "src/core/ui/layer_2d.h"

namespace lumetra {

class Button : public Layer2D {
 public:
  bool mouseDown(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;

  bool pressed = false;
  bool enabled = true;
  std::function<void()> click_action;
};

}  // namespace lumetra
