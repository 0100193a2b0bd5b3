/*
 * Maps the root's layer space to window pixels through the toolkit's transform.
 */
#include "tests/support/pixel_root.h"

#include "src/core/toolkit/drag_pane.h"

namespace ovtest {

void PixelRoot::applyTransform(lumetra::Matrix4& m) {
  lumetra::ApplyWindowPixelTransform(window, m);
}

}  // namespace ovtest
