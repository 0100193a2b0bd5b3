#pragma once

// Text forms of what the layout reader and the layout passes produce, for
// comparing against the expected files under tests/data/layout/.

#include <string>

#include "src/core/layout/ov_layout.h"

namespace orvella_layout {

// The window fields, the node tree (kind, id, flex, properties sorted by
// name, and what each kind carries) and every text root with its text
// nodes, two spaces of indent per level. Text roots are named T0, T1, ...
// in the document's order; nodes by "#id", or by kind when they have none.
std::string DumpLayout(const OvLayout& layout);

// "<?xml...?><xul:window ...>" documents in the tests' namespaces.
std::string LayoutXml(const std::string& window_attributes, const std::string& body);

}  // namespace orvella_layout
