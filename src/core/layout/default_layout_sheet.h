#pragma once

// The default layout style sheet, built in: what "resource:/default.xslt"
// gives when the installation holds no such file (a folder that was never
// installed, or a damaged one), so that items always get a layout. A
// default.xslt in the installation's folder takes its place.
//
// Threading: any thread; the text never changes.

#include <string_view>

namespace lumetra {

std::string_view BuiltInDefaultLayoutSheet();

}  // namespace lumetra
