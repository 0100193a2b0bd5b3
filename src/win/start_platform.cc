#include "src/win/start_platform.h"

#include "platform/com/apartment.h"
#include "src/win/direct3d9_runtime.h"
#include "src/win/renderer_choice.h"

namespace lumetra {

void StartPlatform() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // GDI+ has no counterpart here: images are decoded by the image libraries,
  // which need no process-wide start.
  // The renderer choice probes the back ends, which needs COM running.
  // Direct3D is the stand-in over the software rasteriser.
  InstallDirect3D9Runtime();
  SelectRenderer();
}

}  // namespace lumetra
