/*
 * Gives the default font family its single, program-wide definition.
 */
#include "src/core/layout/default_font_family.h"

namespace orvella_layout {

std::string DefaultFontFamily;

}  // namespace orvella_layout
