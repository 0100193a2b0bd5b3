#pragma once

// The process-wide UI-parts atlas. A first form: it loads nothing and every
// lookup is empty, which is also what a missing atlas file gives.

#include <string>

#include "src/core/render/bitmap_image.h"

namespace lumetra {

class UIParts {
 public:
  static UIParts& Instance();
  // Reads the atlas; a missing or unreadable file leaves it empty.
  void Load();
  bool IsEmpty() const { return true; }
  // The named part; an empty image while the atlas holds none.
  BitmapImage GetPart(const std::u16string& /*name*/) const { return BitmapImage(); }

 private:
  UIParts() = default;
};

}  // namespace lumetra
