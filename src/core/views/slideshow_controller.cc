/*
 * Runs the slideshow as a chain of single ticks: Advance selects the next item and, if the
 * slideshow still runs, arms the timer again or stops it according to may_advance. Toggle and Stop
 * change running and emit stateChanged after the change, so a listener reads the new state. A new
 * value of the speed preference replaces the timer, since the interval is given when it is made.
 */
#include "src/core/views/slideshow_controller.h"

#include "src/core/app/application_thread.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

SlideshowController::SlideshowController(UIController* owner) : controller(owner) {
  MakeTimer();
  Preferences::Instance().AddListener(this);
}

SlideshowController::~SlideshowController() {
  if (!destroyed)
    Preferences::Instance().RemoveListener(this);
}

// The delete is queued behind a tick already posted, so that tick still finds a live object and
// returns on the destroyed flag. The flag also tells the destructor that the listener is already
// removed.
void SlideshowController::Destroy(std::unique_ptr<SlideshowController> slideshow) {
  if (!slideshow)
    return;
  slideshow->destroyed = true;
  slideshow->timer.reset();
  Preferences::Instance().RemoveListener(slideshow.get());
  SlideshowController* raw = slideshow.release();
  ApplicationQueue()->Post([raw] { delete raw; });
}

void SlideshowController::MakeTimer() {
  float speed = kDefaultSpeed;
  GetFloatPreference(kPrefSlideshowSpeed, speed);
  timer.reset(AsyncTimer::Create([this] { Advance(); }, speed, false));
}

void SlideshowController::Toggle() {
  DCHECK_ON_APPLICATION_THREAD();
  if (running) {
    running = false;
    timer->Stop();
  } else {
    running = true;
    // With may_advance false the slideshow counts as running but no timer is armed; it then waits
    // for StartTimer.
    if (may_advance)
      timer->Start();
  }
  stateChanged(this);
}

void SlideshowController::Stop() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!running)
    return;
  running = false;
  timer->Stop();
  stateChanged(this);
}

void SlideshowController::Advance() {
  DCHECK_ON_APPLICATION_THREAD();
  // A tick posted before Destroy may still arrive.
  if (destroyed)
    return;
  StatsLog* log = controller->GetStatsLog();
  if (FeedController* feeds = controller->GetFeedController()) {
    LogLeavingSelectedItem(*feeds, *log,
                           UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeAutoAdvance);
    feeds->SelectNextItem(true);
  } else {
    log->SetSlideMode(UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeAutoAdvance);
  }
  // Read after the selection, so a Stop made during it holds. A call while the slideshow is not
  // running moves on one item and arms nothing.
  if (!running)
    return;
  if (may_advance)
    timer->Start();
  else
    timer->Stop();
}

void SlideshowController::StartTimer() {
  if (timer)
    timer->Start();
}

void SlideshowController::StopTimer() {
  if (timer)
    timer->Stop();
}

void SlideshowController::preferenceChanged(const std::u16string& key) {
  if (CompareNoCase(key.c_str(), kPrefSlideshowSpeed) != 0)
    return;
  timer.reset();
  MakeTimer();
}

}  // namespace lumetra
