#pragma once

// The geometry of a monitor, read when asked.

#include <memory>

#include "src/core/app/lm_rect.h"

namespace lumetra {

class Screen {
 public:
  // The monitor rectangle in virtual-screen pixels; a monitor left of the
  // primary has a negative x.
  virtual LmRect GetBounds() = 0;
  virtual int GetColorDepth() = 0;
  virtual ~Screen() = default;

  static std::shared_ptr<Screen> GetPrimary();
  // The monitor of the foreground window, the primary when there is none.
  static std::shared_ptr<Screen> GetForForegroundWindow();
};

}  // namespace lumetra
