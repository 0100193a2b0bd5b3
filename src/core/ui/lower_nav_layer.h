#pragma once

// The tool bar along the bottom of the window: 43 pixels high on the wall,
// 101 in the detail view. A first form: it has the wall's height, publishes
// both heights, keeps the full-screen state its button shows, holds the
// badge tile and the extra buttons that custom-UI layouts put on it; its
// own buttons, the scroller, the thumbstrip and the height change come
// with the bar's own issue.
//
// Threading: the application thread only.

#include <memory>
#include <vector>

#include "src/core/ui/layer_2d.h"
#include "src/core/ui/sidebar/about_panel.h"
#include "src/core/ui/sidebar/button.h"

namespace lumetra {

class UIController;

class LowerNavLayer : public Layer2D {
 public:
  static constexpr float kWallHeight = 43;
  static constexpr float kFullScreenHeight = 101;
  static constexpr float kBadgeWidth = 151;

  explicit LowerNavLayer(UIController* owner);
  ~LowerNavLayer() override;

  void layout() override;

  // The full-screen button shows leaving full screen when |full_screen|.
  void UpdateFullScreenButton(bool full_screen) { showsFullScreen = full_screen; }
  // The extra button at |index|; an index equal to their number appends a
  // new one, any other index past the end (or below 0) gives none.
  Button* GetButton(int32_t index);
  void RemoveAllButtons();

  UIController* const owner;
  bool showsFullScreen = false;
  // The badge tile; not a child of the bar (it joins the tree with the
  // detail view's sponsored strip).
  AdThumbLayer badgeTile;
  std::vector<std::unique_ptr<Button>> extraButtons;
};

}  // namespace lumetra
