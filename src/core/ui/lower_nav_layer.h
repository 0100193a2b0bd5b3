#pragma once

// The tool bar along the bottom of the window: 43 pixels high on the wall,
// 101 in the detail view. A first form: it has the wall's height, publishes
// both heights and keeps the full-screen state its button shows; its
// buttons, the scroller, the thumbstrip and the height change come with the
// bar's own issue.
//
// Threading: the application thread only.

#include "src/core/ui/layer_2d.h"

namespace lumetra {

class UIController;

class LowerNavLayer : public Layer2D {
 public:
  static constexpr float kWallHeight = 43;
  static constexpr float kFullScreenHeight = 101;

  explicit LowerNavLayer(UIController* owner);

  // The full-screen button shows leaving full screen when |full_screen|.
  void UpdateFullScreenButton(bool full_screen) { showsFullScreen = full_screen; }

  UIController* const owner;
  bool showsFullScreen = false;
};

}  // namespace lumetra
