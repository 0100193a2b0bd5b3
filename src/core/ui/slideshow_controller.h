#pragma once

// Advances the detail view from item to item on a one-shot timer that the
// detail view re-arms once each shown item lets the slideshow go on. One per
// UI controller.
//
// A first form: it keeps the running and may-advance flags, the timer at
// the "com.orvella.slideshow.speed" interval and the state signal, toggles
// and stops; choosing the next item on a tick comes with the feed
// controller's next-item step.
//
// Threading: the application thread only; the timer only posts its tick
// there.

#include <memory>

#include "src/core/app/async_timer.h"
#include "src/core/app/preferences.h"
#include "src/core/app/signals.h"

namespace lumetra {

class UIController;

class SlideshowController : public Preferences::Listener {
 public:
  static constexpr float kDefaultSpeed = 2.618f;

  explicit SlideshowController(UIController* controller);
  ~SlideshowController() override;
  SlideshowController(const SlideshowController&) = delete;
  SlideshowController& operator=(const SlideshowController&) = delete;

  // Stops the timer and leaves the preferences at once; the object goes
  // later on the application thread, after a tick already posted.
  static void Destroy(std::unique_ptr<SlideshowController> slideshow);

  void Toggle();
  // A return to the wall while running: running cleared, the timer
  // stopped, the state signal emitted.
  void Stop();
  // The timer's tick.
  void Advance();
  void preferenceChanged(const std::u16string& key) override;

  bool timer_running() const { return timer && timer->IsRunning(); }
  double interval() const { return timer ? timer->GetInterval() : 0; }

  signal1<SlideshowController*> stateChanged;
  UIController* const controller;
  bool running = false;
  bool may_advance = true;

 private:
  void MakeTimer();

  std::unique_ptr<AsyncTimer> timer;
  bool destroyed = false;
};

}  // namespace lumetra
