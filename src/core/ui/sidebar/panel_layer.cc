/*
 * Restarts the fade on Show, then copies its value into opacity on each update and asks for a
 * redraw until the fade stops.
 */
#include "src/core/ui/sidebar/panel_layer.h"

#include "src/core/app/application_thread.h"
#include "src/core/render/window.h"

namespace lumetra {

void PanelLayer::Show() {
  DCHECK_ON_APPLICATION_THREAD();
  hidden = false;
  fade.SetTarget(0, false, 0);
  fade.SetTarget(1, true, kShowSeconds);
  opacity = 0;
  if (window)
    window->redraw_needed = true;
}

void PanelLayer::update(Window* target) {
  if (!fade.IsRunning())
    return;
  opacity = fade.Value();
  target->redraw_needed = true;
}

}  // namespace lumetra
