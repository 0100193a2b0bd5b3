#include "src/win/start_platform.h"

#include "platform/com/apartment.h"
#include "src/win/renderer_choice.h"

namespace lumetra {

void StartPlatform() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // GDI+ has no counterpart here: images are decoded by the image libraries,
  // which need no process-wide start.
  // The renderer choice probes the back ends, which needs COM running.
  SelectRenderer();
}

}  // namespace lumetra
