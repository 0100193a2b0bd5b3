/*
 * Builds the button strip and ties it to two sources of state. A click is logged and passed to the
 * feed or slideshow controller, and the click handlers leave the buttons as they are. The enabled
 * state and the play button's look change when those controllers signal back, through feedEvent
 * and slideshowChanged. The constructor connects to the signals but does not read the present
 * state, so the strip starts with the play look until a signal arrives.
 */
#include "src/core/views/detail_controls_layer.h"

#include "src/core/app/localization_manager.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/slideshow_controller.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

struct ButtonLook {
  const char* normal;
  const char* pressed;
  const char* tooltip;
};

constexpr ButtonLook kPrevious{"ln.prev", "ln.prev.dn", "tooltip.previous-image"};
constexpr ButtonLook kNext{"ln.next", "ln.next.dn", "tooltip.next-image"};
constexpr ButtonLook kPlay{"ln.play", "ln.play.dn", "tooltip.play-slideshow"};
constexpr ButtonLook kPause{"ln.pause", "ln.pause.dn", "tooltip.pause"};

void SetLook(Button& button, const ButtonLook& look) {
  const UIParts& parts = UIParts::Instance();
  button.SetImages(parts.GetPart(look.normal), parts.GetPart(look.pressed));
  button.set_tooltip(GetLocalizedString(look.tooltip));
}

}  // namespace

DetailControlsLayer::DetailControlsLayer(UIController* ui) : controller(ui) {
  SetLook(previousButton, kPrevious);
  SetLook(playButton, kPlay);
  SetLook(nextButton, kNext);
  previousButton.position_x = 0;
  previousButton.position_y = 3;
  playButton.position_x = 33;
  playButton.position_y = 0;
  nextButton.position_x = 79;
  nextButton.position_y = 3;
  previousButton.click_action = [this] { previousClicked(); };
  nextButton.click_action = [this] { nextClicked(); };
  playButton.click_action = [this] { playClicked(); };
  AddChild(&previousButton);
  AddChild(&nextButton);
  AddChild(&playButton);
  // The strip ends at the right edge of the next button, so this has to follow that button's
  // placement at x 79.
  const LmRect next = nextButton.GetFrame();
  SetBounds(LmRect{0, 0, next.x + next.width, kHeight});
  if (FeedController* feeds = controller->GetFeedController())
    feeds->changed.connect(this, &DetailControlsLayer::feedEvent);
  if (SlideshowController* slideshow = controller->GetSlideshowController())
    slideshow->stateChanged.connect(this, &DetailControlsLayer::slideshowChanged);
}

DetailControlsLayer::~DetailControlsLayer() = default;

void DetailControlsLayer::previousClicked() {
  StatsLog* log = controller->GetStatsLog();
  FeedController* feeds = controller->GetFeedController();
  // Logged before the selection moves: the call is given the feed controller and no item, so it
  // has to run while the item being left is still selected.
  LogLeavingSelectedItem(*feeds, *log,
                         UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeButtonClick);
  log->LogButtonClick(kButtonDetailArrowBack);
  feeds->SelectPreviousItem();
}

void DetailControlsLayer::nextClicked() {
  StatsLog* log = controller->GetStatsLog();
  FeedController* feeds = controller->GetFeedController();
  LogLeavingSelectedItem(*feeds, *log,
                         UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeButtonClick);
  log->LogButtonClick(kButtonDetailArrowForward);
  feeds->SelectNextItem(false);
}

void DetailControlsLayer::playClicked() {
  SlideshowController* slideshow = controller->GetSlideshowController();
  if (!slideshow)
    return;
  // The state is read before Toggle changes it, so the log names what the click asks for: a
  // running slideshow logs a stop.
  controller->GetStatsLog()->LogButtonClick(slideshow->running ? kButtonDetailSlideshowStop
                                                               : kButtonDetailSlideshowStart);
  slideshow->Toggle();
}

void DetailControlsLayer::feedEvent(FeedController* feeds, FeedController::FeedEvent event) {
  if (event != FeedController::kSelectionChanged)
    return;
  previousButton.enabled = feeds->HasPreviousItem();
  nextButton.enabled = feeds->HasNextItem();
}

void DetailControlsLayer::slideshowChanged(SlideshowController* slideshow) {
  // Toggles from the keyboard arrive here too, which keeps the button right without the click
  // handler setting it.
  SetLook(playButton, slideshow->running ? kPause : kPlay);
}

}  // namespace lumetra
