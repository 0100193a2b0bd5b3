#pragma once

// The failure panel: an icon, a text and the buttons retry and cancel.
// Retry reloads the current place, cancel goes back in the history; any
// new feed hides the panel. A failure that left the wall as it was (a side
// menu's layout that could not be loaded) shows it with a retry of its own,
// and its cancel only closes the panel.
//
// Threading: the application thread only.

#include <functional>
#include <string>

#include "src/core/app/signals.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/image_layer.h"
#include "src/core/toolkit/text_button.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/sidebar/panel_layer.h"

namespace lumetra {

class UIController;

class FailPanel : public has_slots, public PanelLayer {
 public:
  explicit FailPanel(UIController* controller);
  ~FailPanel() override;

  FocusBehavior* focusBehavior() override { return &focus_group; }
  void layout() override;

  // The text the panel shows (rendered like the status text).
  void SetText(const std::u16string& text);
  const std::u16string& shown_text() const { return shownText; }
  // Shows |reason|; retry runs |retry| instead of reloading the feed, and
  // cancel leaves the wall as it is.
  void ShowFailure(const std::u16string& reason, std::function<void()> retry);
  void FeedChanged(FeedController* feeds, FeedController::FeedEvent event);
  void CancelClicked();
  void RetryClicked();

  UIController* const controller;
  ImageLayer text;
  ImageLayer icon;
  TextButton cancel_button;
  TextButton retry_button;
  ContainerFocusBehavior focus_group;

 private:
  // The retry of the failure on show, when it has its own.
  std::function<void()> retry_action;
  std::u16string shownText;
};

}  // namespace lumetra
