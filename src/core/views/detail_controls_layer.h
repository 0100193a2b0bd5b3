#pragma once

// The three buttons at the left end of the lower bar in the detail view:
// previous item, play/pause slideshow, next item. The previous and next
// buttons are enabled exactly when there is an item that way (they never
// wrap around); the play button shows pause while the slideshow runs. The
// detail view presses them (without their action) when its keys do their
// work.
//
// Threading: the application thread only.

#include "src/core/app/signals.h"
#include "src/core/toolkit/button.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/views/feed_controller.h"

namespace lumetra {

class SlideshowController;
class UIController;

class DetailControlsLayer : public Layer2D, public has_slots {
 public:
  static constexpr float kHeight = 44;

  explicit DetailControlsLayer(UIController* controller);
  ~DetailControlsLayer() override;

  void previousClicked();
  void nextClicked();
  void playClicked();
  void feedEvent(FeedController* feeds, FeedController::FeedEvent event);
  void slideshowChanged(SlideshowController* slideshow);

  UIController* const controller;
  Button previousButton;
  Button nextButton;
  Button playButton;
};

}  // namespace lumetra
