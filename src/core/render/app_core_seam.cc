/*
 * Reads one integer preference and writes the resulting edge to both outputs, so the limit is
 * square.
 */
#include "src/core/render/app_core_seam.h"

#include <algorithm>
#include <string>

#include "src/core/app/application_thread.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/preferences.h"

namespace lumetra {
namespace app_core_seam {

void GetMaxThumbnailSize(float* width, float* height) {
  DCHECK_ON_APPLICATION_THREAD();
  constexpr float kDefaultEdge = 256;
  float edge = kDefaultEdge;
  int32_t value = 0;
  // A failed read, or a stored 1, 0 or negative, keeps 256; 512 gives 512 by 512.
  if (GetIntPreference(kPrefGfxMaxThumbnailSize, value) && value > 1)
    edge = static_cast<float>(value);
  *width = edge;
  *height = edge;
}

}  // namespace app_core_seam
}  // namespace lumetra
