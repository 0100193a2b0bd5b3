/*
 * The mode is switched by call, timeout or key, and listeners are told after |active| has changed,
 * so they read the new state.
 */
#include "src/core/toolkit/interactive_mode_mgr.h"

#include "src/core/app/application_thread.h"
#include "src/core/render/frame_clock.h"

namespace lumetra {

void InteractiveModeMgr::SetInteractive(bool on) {
  DCHECK_ON_APPLICATION_THREAD();
  if (on == active)
    return;
  active = on;
  emit(on);
}

void InteractiveModeMgr::CheckTimeout() {
  DCHECK_ON_APPLICATION_THREAD();
  if (active || selection_time == 0 || GetFrameClock() < selection_time + kTimeout)
    return;
  // Clearing the time lets one selection time out once; Escape afterwards does not bring the mode
  // back by itself.
  selection_time = 0;
  active = true;
  emit(true);
}

bool InteractiveModeMgr::HandleKeyDown(const InputEvent& event) {
  DCHECK_ON_APPLICATION_THREAD();
  const uint16_t key = event.key;
  if (active) {
    if (key == kKeyEscape)
      SetInteractive(false);
    return true;
  }
  if (key == kKeyTab || key == kKeyEscape || (key >= kKeyUpArrow && key <= kKeyRightArrow))
    return false;
  // The key that turns the mode on is reported as unused, so the caller can still pass it on.
  SetInteractive(true);
  return false;
}

}  // namespace lumetra
