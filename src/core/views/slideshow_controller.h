#pragma once

// Advances the detail view from item to item on a one-shot timer that the
// detail view re-arms once each shown item lets the slideshow go on. One per
// UI controller.
//
// The interval ("com.orvella.slideshow.speed", seconds) is therefore the
// time an item stays on screen after it has been shown, never a fixed
// beat; at the end of the feed the slideshow wraps to the first item.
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
  // The timer's tick; also the detail view's when an item fails, stalls or
  // finishes playing. Selects the next item, wrapping around.
  void Advance();
  // The detail view arms the timer once the shown item lets the slideshow
  // go on, and holds it while the next item loads.
  void StartTimer();
  void StopTimer();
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
