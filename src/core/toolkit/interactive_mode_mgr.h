#pragma once

// The interactive mode of a wall view: while it is on, the selected item (a
// playable or clickable medium) takes the keyboard instead of the wall, and
// the fade layer darkens everything else. It turns on kTimeout seconds after
// an interactive item was selected, or at a key other than Tab, Escape and
// the arrows; Escape, a click on the fade layer or the detail view's
// opening turn it off. The signal carries every new state.
//
// Threading: the application thread only.

#include "src/core/app/signals.h"
#include "src/core/render/input_event.h"

namespace lumetra {

class WindowController;

class InteractiveModeMgr : public signal1<bool> {
 public:
  static constexpr double kTimeout = 15;

  InteractiveModeMgr() = default;
  InteractiveModeMgr(const InteractiveModeMgr&) = delete;
  InteractiveModeMgr& operator=(const InteractiveModeMgr&) = delete;

  // The frame-clock time an interactive item became selected; 0 for none.
  void set_selection_time(double time) { selection_time = time; }
  void SetInteractive(bool on);
  // Turns the mode on once kTimeout has passed since the selection.
  void CheckTimeout();
  // True when the key is used up by the mode.
  bool HandleKeyDown(const InputEvent& event);

  bool active = false;
  double selection_time = 0;
};

// The interactive mode of the wall view that |controller| drives, or null
// for a window that shows none. The views define it, so that the toolkit's
// media cells can ask without knowing the views.
InteractiveModeMgr* InteractiveModeOf(WindowController* controller);

}  // namespace lumetra
