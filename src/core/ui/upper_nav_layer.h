#pragma once

// The 36-pixel bar at the top of the heads-up layer: the history's back and
// forward buttons (shown only while the window is full screen), the layout
// area that the content layer fills with the feed's "nav-bar" layout, and
// the search field. A first form: the parts exist and are placed by the
// heads-up layer; their layout, the buttons' actions and the statistics
// overlay come with the bar's own issue.
//
// Threading: the application thread only.

#include "src/core/app/signals.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/ui/layer_2d.h"
#include "src/core/ui/sidebar/button.h"
#include "src/core/ui/sidebar/search_layer.h"

namespace lumetra {

class UIController;

class UpperNavLayer : public Layer2D, public has_slots {
 public:
  static constexpr float kHeight = 36;

  explicit UpperNavLayer(UIController* owner);
  ~UpperNavLayer() override;

  void getSize(float* width, float* height) override;
  bool ignoresHits() override { return true; }

  void uiOpenedOrClosed(UIController* controller);
  // Full screen shows the history buttons, the embedded window hides them.
  void SetHistoryButtonsHidden(bool hidden);

  UIController* const owner;
  Button backButton;
  Button forwardButton;
  OvLayoutLayer layoutArea;
  SearchLayer searchLayer;
};

}  // namespace lumetra
