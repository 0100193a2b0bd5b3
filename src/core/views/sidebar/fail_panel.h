#pragma once

// The failure panel: an icon, a text and the buttons retry and cancel.
// Retry reloads the current place, cancel goes back in the history; any
// new feed hides the panel. Nothing shows it yet: the container makes it
// hidden and it waits for a failure worth a panel of its own.
//
// Threading: the application thread only.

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
  void FeedChanged(FeedController* feeds, FeedController::FeedEvent event);
  void CancelClicked();
  void RetryClicked();

  UIController* const controller;
  ImageLayer text;
  ImageLayer icon;
  TextButton cancel_button;
  TextButton retry_button;
  ContainerFocusBehavior focus_group;
};

}  // namespace lumetra
