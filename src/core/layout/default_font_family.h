#pragma once

// The layout engine's default font family, for text styles that name none.
// Start-up assigns it once, before any layout runs.

#include <string>

namespace orvella_layout {

extern std::string DefaultFontFamily;

}  // namespace orvella_layout
