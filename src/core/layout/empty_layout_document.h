#pragma once

// The placeholder layout document: a window whose root is one empty box.
// The content layer shows it in layout layers that have no layout of their
// own. Application thread only.

#include "src/core/layout/ov_layout.h"

namespace orvella_layout {

// A new shared reference to the one placeholder, read on first use and kept
// for the life of the process; empty (and tried again on the next call) if
// it could not be read.
OvLayoutPtr EmptyLayoutDocument();

}  // namespace orvella_layout
