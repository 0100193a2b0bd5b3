#pragma once

// A root for layers placed in window pixels from the top-left corner, as
// the heads-up layer places its own, that also groups the controls below
// it in the controller's focus chain (so a click or Tab can focus them).

#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/layer_2d.h"

namespace ovtest {

class PixelRoot : public lumetra::Layer2D {
 public:
  explicit PixelRoot(lumetra::WindowController* controller) : group(this, controller) {}
  void applyTransform(lumetra::Matrix4& m) override;
  lumetra::FocusBehavior* focusBehavior() override { return &group; }

  lumetra::ContainerFocusBehavior group;
};

}  // namespace ovtest
