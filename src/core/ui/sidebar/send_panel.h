#pragma once

// A panel that sends items to contacts as a message. This first form holds
// its position, its grid of attached items and whether it has the keyboard
// focus; the form itself comes with the panels.

#include "src/core/render/matrix4.h"
#include "src/core/ui/sidebar/content_grid_view.h"

namespace lumetra {

class SendPanel {
 public:
  void SetPosition(float x, float y) { position = {x, y}; }
  // Gives the keyboard focus to the panel's first field.
  void TakeFocus() { focused = true; }

  PlanePoint position;
  bool focused = false;
  ContentGridView grid;
  // Size used to keep the panel inside the wall.
  float width = 360;
  float height = 300;
};

}  // namespace lumetra
