#pragma once

// The notice: a short line with an icon shown near the top of the view for
// a few seconds (message sent, logged in, a feed that cannot be shown,
// server messages), after which it hides itself. A new notice replaces the
// one shown and restarts the timer with its own interval.
//
// Threading: the application thread only; the timer's tick is posted there.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/async_timer.h"
#include "src/core/app/localization_manager.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/matrix4.h"
#include "src/core/render/nine_part_image.h"
#include "src/core/toolkit/image_layer.h"
#include "src/core/views/sidebar/panel_layer.h"

namespace lumetra {

class UIController;

class NotificationPanel : public PanelLayer {
 public:
  static constexpr double kMessageSeconds = 5;
  static constexpr double kLaunchFeedFailedSeconds = 7;
  static constexpr double kShortSeconds = 3;
  static constexpr float kCentredTop = 60;

  explicit NotificationPanel(UIController* controller);
  ~NotificationPanel() override;

  // Stops the timer and deletes the panel in a later task, so a notice
  // whose own timer or link is on the stack is not freed under it.
  static void DestroyLater(std::unique_ptr<NotificationPanel> panel);

  void layout() override;
  void draw(Window* window) override;

  void ShowMessage(const std::u16string& text, const BitmapImage& icon_image);
  void ShowLaunchFeedFailed();
  void ShowMessageSent(PlanePoint point);
  void ShowLoggedIn();

  // One plain run holding |text|; no link syntax is read.
  void SetText(const std::u16string& text);
  // One layer per run; link runs run |action| (their target is not used).
  void SetSegments(const std::vector<TextSegment>& segments, const std::function<void()>& action);
  void TimerFired();
  void OpenSupportedSites();

  UIController* const controller;
  NinePartImage panel_background;
  ImageLayer icon;
  std::vector<std::unique_ptr<Layer2D>> runs;
  std::unique_ptr<AsyncTimer> timer;
  bool fixed_position = false;
  // The text of the notice shown last, runs joined.
  std::u16string notice;

 private:
  // The steps every notice shares: its interval and icon, then showing it
  // with the timer started.
  void Begin(double seconds, const BitmapImage& icon_image);
  void Finish();
  void PlaceAt(PlanePoint point);
};

}  // namespace lumetra
