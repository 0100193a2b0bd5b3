#pragma once

// The shared placeholder layout document that the content area hands to
// the layouts its layout set leaves out. A first form: a document without
// nodes, made in code; reading the placeholder text with the document
// reader comes with the layout passes, which own it.
//
// Threading: the application thread only.

#include "src/core/layout/ov_layout.h"

namespace orvella_layout {

// The same document every time, kept for the life of the process.
OvLayoutPtr EmptyLayoutDocument();

}  // namespace orvella_layout
