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

namespace orvella_layout {

// Whether items without a style sheet try the maker's default web sheet
// first (true unless changed). Tests call it with false so that no layout
// asks the maker's service. Any thread.
void UseBuiltInWebStyleSheet(bool use);

}  // namespace orvella_layout
